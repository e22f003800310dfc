#!/usr/bin/env bash
# The whole program in a real X server, driven like a person would: opens a view of a
# generated tree from the command line, waits until it reads "Ready", photographs the
# window and checks that the treemap is drawn, then quits with Ctrl+Q and expects exit 0
# without a core dump. Usage: endToEnd.sh <voluscope executable> <folder for screenshots>
set -euo pipefail
PROGRAM="$1"
OUT="$2"
mkdir -p "$OUT"
rm -f "$OUT"/*.png

for tool in Xvfb xdotool import convert; do
    command -v "$tool" > /dev/null || { echo "missing $tool (scripts/test installs it)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
XVFB_PID=""
PROGRAM_PID=""
cleanup() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2> /dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2> /dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    [ -f "$WORK/program.log" ] && sed 's/^/  program: /' "$WORK/program.log" >&2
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

# A tree of a few hundred files in nested folders, sizes varied so the treemap has many shades.
for folder in photos music "music/live" docs "docs/old" src "src/lib"; do
    mkdir -p "$WORK/tree/$folder"
    for i in $(seq 1 40); do
        head -c $(((i * 7919 + ${#folder} * 104729) % 300000 + 100)) /dev/zero > "$WORK/tree/$folder/item$i.dat"
    done
done

# A display number nobody uses.
DISPLAY_NUMBER=""
for n in $(seq 60 99); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        DISPLAY_NUMBER=$n
        break
    fi
done
[ -n "$DISPLAY_NUMBER" ] || fail "no free display number"
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
waitFor 20 xdotool getdisplaygeometry || fail "Xvfb did not start"

export XDG_CONFIG_HOME="$WORK/config"
ulimit -c unlimited 2> /dev/null || true
cd "$WORK"
"$PROGRAM" scan "$WORK/tree" > "$WORK/program.log" 2>&1 &
PROGRAM_PID=$!

# One maximised view puts its caption into the main window's title: "... - [<path> - Ready]".
waitFor 60 xdotool search --onlyvisible --name "$WORK/tree - Ready" || fail "the view never read Ready"
WINDOW="$(xdotool search --onlyvisible --name "$WORK/tree - Ready" | head -1)"
xdotool windowsize "$WINDOW" 1200 760
xdotool windowmove "$WINDOW" 0 0
sleep 1 # one repaint tick after the resize
import -window root "$OUT/main-window.png"

# The treemap is drawn: many distinct colours in the window (a blank or failed paint has a handful).
COLOURS="$(convert "$OUT/main-window.png" -crop 1200x600+0+120 -format %k info:)"
echo "distinct colours in the treemap area: $COLOURS"
[ "$COLOURS" -ge 20 ] || fail "the treemap area shows only $COLOURS colours"

xdotool windowfocus "$WINDOW"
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
