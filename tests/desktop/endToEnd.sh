#!/usr/bin/env bash
# The whole program in a real X server, driven like a person would: opens a view of a
# generated tree from the command line and waits until it reads "Ready"; types a filter and
# presses Enter; hovers an element and tags it with Ctrl+2; double-clicks into a folder and
# goes back with Backspace; opens the start window with Ctrl+N and starts a second path;
# exports "Summary" through the export dialog; quits with Ctrl+Q. It checks the exported file
# against the headless export, that each screenshot differs from the one before where the
# screen should change, that the treemap is drawn, and that the program exits 0 without a
# core dump. The screenshots stay in the given folder.
# Usage: endToEnd.sh <voluscope executable> <folder for screenshots>
set -euo pipefail
PROGRAM="$1"
OUT="$2"
mkdir -p "$OUT"
rm -f "$OUT"/*.png

for tool in Xvfb xdotool import convert compare; do
    command -v "$tool" > /dev/null || { echo "missing $tool (scripts/test installs it)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
XVFB_PID=""
PROGRAM_PID=""
cleanup() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2> /dev/null || true
    if [ -n "$XVFB_PID" ]; then
        # Waited for, so that a run right after this one never meets a server still closing.
        kill "$XVFB_PID" 2> /dev/null && wait "$XVFB_PID" 2> /dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    [ -f "$WORK/program.log" ] && grep -v '^QStandardPaths' "$WORK/program.log" | sed 's/^/  program: /' >&2
    [ -s "$WORK/xvfb.log" ] && sed 's/^/  Xvfb: /' "$WORK/xvfb.log" >&2
    exit 1
}

# waitFor SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds.
waitFor() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" > /dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# shot NAME: photographs the screen into $OUT/NAME.png.
shot() {
    sleep 0.6 # a repaint tick or two
    import -window root "$OUT/$1.png"
}

# changed BEFORE AFTER: the two screenshots differ in more than a hundred pixels.
changed() {
    local pixels
    pixels=$(compare -metric AE "$OUT/$1.png" "$OUT/$2.png" null: 2>&1 || true)
    pixels=${pixels%% *}
    [ "${pixels%.*}" -gt 100 ] || fail "$2 looks like $1 ($pixels pixels differ)"
    echo "$2: $pixels pixels differ from $1"
}

# geometryOf NAME: "X Y WIDTH HEIGHT" of the visible window whose title matches NAME.
geometryOf() {
    local window
    window=$(xdotool search --onlyvisible --name "$1" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "$X $Y $WIDTH $HEIGHT"
}

# Two trees: several kinds of files in folders of their own, sizes varied for many shades.
for kind in music:mp3 photos:jpg docs:txt "music/live:mp3" "src/lib:cpp"; do
    folder=${kind%%:*}
    mkdir -p "$WORK/tree/$folder"
    for i in $(seq 1 30); do
        head -c $(((i * 7919 + ${#folder} * 104729) % 300000 + 100)) /dev/zero > "$WORK/tree/$folder/item$i.${kind##*:}"
    done
done
mkdir -p "$WORK/second/data"
for i in $(seq 1 12); do head -c $((i * 40000)) /dev/zero > "$WORK/second/data/part$i.bin"; done

# Xvfb picks a free display itself and writes its number once it accepts clients: a
# number chosen here from lock files can still be held by a server that is closing.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$WORK/display" > "$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
waitFor 20 test -s "$WORK/display" || fail "Xvfb did not start"
DISPLAY_NUMBER=$(head -n 1 "$WORK/display")
export DISPLAY=":$DISPLAY_NUMBER"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
waitFor 20 xdotool getdisplaygeometry || fail "Xvfb did not start"

export XDG_CONFIG_HOME="$WORK/config"
ulimit -c unlimited 2> /dev/null || true
cd "$WORK"
"$PROGRAM" scan "$WORK/tree" > "$WORK/program.log" 2>&1 &
PROGRAM_PID=$!

# 1. One maximised view puts its caption into the main window's title: "... [<path> - Ready]".
waitFor 60 xdotool search --onlyvisible --name "$WORK/tree - Ready" || fail "the view never read Ready"
MAIN="$(xdotool search --onlyvisible --name "$WORK/tree - Ready" | head -1)"
xdotool windowsize "$MAIN" 1200 760
xdotool windowmove "$MAIN" 0 0
shot ready
COLOURS="$(convert "$OUT/ready.png" -crop 1150x600+20+120 -format %k info:)"
echo "distinct colours in the treemap area: $COLOURS"
[ "$COLOURS" -ge 20 ] || fail "the treemap area shows only $COLOURS colours"

# 2. A filter typed into the view's filter box and applied with Enter.
xdotool mousemove 300 78 click 1
xdotool type --delay 20 '*.mp3'
xdotool key Return
waitFor 30 xdotool search --onlyvisible --name "$WORK/tree - Ready" || fail "the filtered view never read Ready"
shot filtered-view
changed ready filtered-view

# 3. An element hovered and tagged yellow.
xdotool mousemove 300 420
sleep 0.3
xdotool key ctrl+2
shot tagged
changed filtered-view tagged

# 4. A double click zooms into the folder of the file under the pointer; Backspace comes back.
xdotool click --repeat 2 --delay 80 1
sleep 1 # the zoom animation
shot zoomed
changed tagged zoomed
xdotool key BackSpace
sleep 1
shot back
changed zoomed back

# 5. Ctrl+N opens the start window; a second path typed there opens a second view beside it.
xdotool key ctrl+n
waitFor 10 xdotool search --onlyvisible --name "Choose drives or type paths" || fail "no start window"
shot start-window
changed back start-window
read -r SX SY SW SH < <(geometryOf "Choose drives or type paths")
xdotool mousemove $((SX + SW / 2)) $((SY + SH - 16)) click 1
xdotool type --delay 20 "$WORK/second"
xdotool key Return
waitFor 10 bash -c "! xdotool search --onlyvisible --name 'Choose drives or type paths'" || fail "the start window stayed"
sleep 2 # the second scan of a dozen files
shot two-views
changed start-window two-views

# 6. "Summary" of the active (second) view exported through the export dialog.
xdotool mousemove 19 8 click 1
sleep 0.5
# New, Open scan..., Save scan..., then (past a separator) Export to file.
xdotool key Down Down Down Down Return
waitFor 10 xdotool search --onlyvisible --name "Export current view focus" || fail "no export dialog"
read -r EX EY _ _ < <(geometryOf "Export current view focus")
xdotool mousemove $((EX + 405)) $((EY + 54)) click 1
sleep 0.5
xdotool type --delay 30 'Su'
xdotool key Return
shot export-dialog
changed two-views export-dialog
xdotool mousemove $((EX + 40)) $((EY + 19)) click 1
waitFor 10 xdotool search --onlyvisible --name "^Export to file" || fail "no save dialog"
sleep 0.3
xdotool type --delay 10 "$WORK/summary.txt"
xdotool key Return
waitFor 20 test -s "$WORK/summary.txt" || fail "the export wrote nothing"
sleep 0.5
"$PROGRAM" scan "$WORK/second" export Summary "$WORK/headless.txt" > /dev/null 2>&1 || fail "headless export"
cmp "$WORK/summary.txt" "$WORK/headless.txt" || fail "the dialog's export differs from the headless one"
echo "the dialog's export equals the headless export"
xdotool key Escape
waitFor 10 bash -c "! xdotool search --onlyvisible --name 'Export current view focus'" || fail "the export dialog stayed"

# 7. Ctrl+Q quits with exit code 0 and no core dump.
xdotool windowfocus "$MAIN"
xdotool key ctrl+q
STATUS=0
waitFor 30 bash -c "! kill -0 $PROGRAM_PID" || fail "the program did not end after Ctrl+Q"
wait "$PROGRAM_PID" || STATUS=$?
PROGRAM_PID=""
[ "$STATUS" -eq 0 ] || fail "the program exited with $STATUS"
if compgen -G "$WORK/core*" > /dev/null; then
    fail "the program left a core dump"
fi
echo "end-to-end run passed"
