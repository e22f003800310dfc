#!/usr/bin/env bash
# The desktop program under Xvfb, measured from outside like a person would see it:
#  - time from process start to the main window shown (no scan requested);
#  - the generated 200,000-file tree scanned in a view window (until the caption reads
#    "Ready") against the headless scan of the same tree (`scan T export Summary /dev/null`),
#    as a ratio: repainting while the scan runs should cost at most 20%;
#  - peak resident memory per element of the window run against the headless run, each net
#    of the same program's baseline on an empty folder.
# Medians of RUNS runs (default 5), warm cache.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${PACKAGES[@]}" time bc
configure_and_build "$BUILD_DIR"

RUNS="${RUNS:-5}"
VOLUSCOPE="$BUILD_DIR/voluscope"
TREE="$("$BUILD_DIR/bench/bench_make_bench_tree")"
WORK="$(mktemp -d)"
mkdir -p "$WORK/empty" "$WORK/config"
export XDG_CONFIG_HOME="$WORK/config"
XVFB_PID=""
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2> /dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

for n in $(seq 70 99); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        DISPLAY_NUMBER=$n
        break
    fi
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
until xdotool getdisplaygeometry > /dev/null 2>&1; do sleep 0.1; done

now() { date +%s.%N; }

# windowRun BUSY TITLE ARGS...: starts the program; when BUSY is not empty, waits until a
# visible window's title holds BUSY (the scan has started: the time to it is start-up); then
# waits until one holds TITLE, prints "seconds peakKB secondsSinceBusy", and quits it with Ctrl+Q.
windowRun() {
    local busy="$1" title="$2" start pid window elapsed peak busyAt
    busyAt=""
    shift 2
    start=$(now)
    "$VOLUSCOPE" "$@" > /dev/null 2>&1 &
    pid=$!
    if [ -n "$busy" ]; then
        until xdotool search --onlyvisible --name "$busy" > /dev/null 2>&1; do
            kill -0 "$pid" 2> /dev/null || { echo "the program ended before its scan" >&2; exit 1; }
            sleep 0.02
        done
        busyAt=$(now)
    fi
    until window=$(xdotool search --onlyvisible --name "$title" 2> /dev/null | head -1) && [ -n "$window" ]; do
        if ! kill -0 "$pid" 2> /dev/null; then
            echo "the program ended before a window read \"$title\"" >&2
            exit 1
        fi
        # Polling costs a process and an X connection each time: often enough for a 2%
        # resolution, rarely enough not to slow the program being measured.
        sleep 0.05
    done
    local end
    end=$(now)
    elapsed=$(echo "$end - $start" | bc -l)
    peak=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
    local sinceBusy=0
    [ -n "$busyAt" ] && sinceBusy=$(echo "$end - $busyAt" | bc -l)
    xdotool windowfocus "$window" key ctrl+q > /dev/null 2>&1 || kill "$pid"
    wait "$pid" 2> /dev/null || true
    echo "$elapsed $peak $sinceBusy"
}

# headlessRun FOLDER: prints "seconds peakKB" of a headless scan and export.
headlessRun() {
    local start elapsed peak
    start=$(now)
    peak=$(/usr/bin/time -f %M "$VOLUSCOPE" scan "$1" export Summary /dev/null 2>&1 > /dev/null | tail -1)
    elapsed=$(echo "$(now) - $start" | bc -l)
    echo "$elapsed $peak"
}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }

ELEMENTS=$(find "$TREE" | wc -l)
startTimes=() windowScans=() windowScanAlone=() windowPeaks=() headlessScans=() headlessPeaks=()
for ((i = 0; i < RUNS; i++)); do
    read -r t _ _ < <(windowRun "" "^Voluscope")
    startTimes+=("$t")
    read -r t p a < <(windowRun "$TREE - full scan" "$TREE - Ready" scan "$TREE")
    windowScans+=("$t")
    windowScanAlone+=("$a")
    windowPeaks+=("$p")
    read -r t p < <(headlessRun "$TREE")
    headlessScans+=("$t")
    headlessPeaks+=("$p")
done
read -r _ windowBase _ < <(windowRun "" "$WORK/empty - Ready" scan "$WORK/empty")
read -r headlessStart headlessBase < <(headlessRun "$WORK/empty")

START=$(printf '%s\n' "${startTimes[@]}" | median)
WINDOW=$(printf '%s\n' "${windowScans[@]}" | median)
WINDOW_ALONE=$(printf '%s\n' "${windowScanAlone[@]}" | median)
HEADLESS=$(printf '%s\n' "${headlessScans[@]}" | median)
WINDOW_PEAK=$(printf '%s\n' "${windowPeaks[@]}" | median)
HEADLESS_PEAK=$(printf '%s\n' "${headlessPeaks[@]}" | median)
echo "tree: $TREE ($ELEMENTS elements), median of $RUNS runs, warm cache, Xvfb 1920x1080"
echo "process start to main window shown:       $START s"
echo "scan in a view window until Ready:        $WINDOW s"
echo "headless scan T export Summary /dev/null: $HEADLESS s"
echo "window / headless, start-up included:     $(echo "$WINDOW / $HEADLESS" | bc -l | xargs printf '%.2f')"
echo "scan alone in the window (caption 'full scan' to 'Ready'): $WINDOW_ALONE s"
echo "scan alone headless (minus the run on an empty folder, $headlessStart s): $(echo "$HEADLESS - $headlessStart" | bc -l | xargs printf '%.3f') s"
echo "scan alone, window / headless:             $(echo "$WINDOW_ALONE / ($HEADLESS - $headlessStart)" | bc -l | xargs printf '%.2f') (target <= 1.20)"
echo "peak RSS per element, window:   $(echo "($WINDOW_PEAK - $windowBase) * 1024 / $ELEMENTS" | bc -l | xargs printf '%.1f') bytes (baseline ${windowBase} KB)"
echo "peak RSS per element, headless: $(echo "($HEADLESS_PEAK - $headlessBase) * 1024 / $ELEMENTS" | bc -l | xargs printf '%.1f') bytes (baseline ${headlessBase} KB)"
