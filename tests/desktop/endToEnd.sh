#!/usr/bin/env bash
# The whole program in a real X server, driven like a person would: opens a view of a
# generated tree from the command line and waits until it reads "Ready"; types a filter and
# presses Enter; hovers an element and tags it with Ctrl+2; double-clicks into a folder and
# goes back with Backspace; chooses a row of the tree list (the map shows it selected) and
# double-clicks in the map (the list follows the zoom); opens the start window with Ctrl+N and starts a second path;
# exports "Summary" through the export dialog; quits with Ctrl+Q. It checks the exported file
# against the headless export, that each screenshot differs from the one before where the
# screen should change, that the treemap is drawn, and that the program exits 0 without a
# core dump. A failure names the step it happened at. The screenshots stay in the given folder.
# Usage: endToEnd.sh <voluscope executable> <folder for screenshots>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xSession.sh" "$@"
requireTools Xvfb xdotool xwininfo import convert compare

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

startX 1280x800

export XDG_CONFIG_HOME="$WORK/config"
ulimit -c unlimited 2> /dev/null || true
cd "$WORK"
"$PROGRAM" scan "$WORK/tree" > "$WORK/program.log" 2>&1 &
PROGRAM_PID=$!

step "1. the view reads Ready"
# 1. One maximised view puts its caption into the main window's title: "... [<path> - Ready]".
waitForReady "$WORK/tree"
xdotool windowsize "$MAIN" 1200 760
xdotool windowmove "$MAIN" 0 0
shot ready
COLOURS="$(convert "$OUT/ready.png" -crop 1150x600+20+120 -format %k info:)"
echo "distinct colours in the treemap area: $COLOURS"
[ "$COLOURS" -ge 20 ] || fail "the treemap area shows only $COLOURS colours"

step "2. a filter applied with Enter"
# 2. A filter typed into the view's filter box and applied with Enter.
xdotool mousemove 300 78 click 1
xdotool type --delay 20 '*.mp3'
xdotool key Return
waitFor 30 xdotool search --onlyvisible --name "$WORK/tree - Ready" || fail "the filtered view never read Ready"
shot filtered-view
changed ready filtered-view

step "3. Ctrl+2 tags the hovered element"
# 3. An element hovered and tagged yellow.
xdotool mousemove 300 420
sleep 0.3
xdotool key ctrl+2
shot tagged
changed filtered-view tagged

step "4. double click zooms, Backspace goes back"
# 4. A double click zooms into the folder of the file under the pointer; Backspace comes back.
xdotool click --repeat 2 --delay 80 1
sleep 1 # the zoom animation
shot zoomed
changed tagged zoomed
xdotool key BackSpace
sleep 1
shot back
changed zoomed back

step "4b. a row of the tree list selects in the map, a double click in the map moves the list"
# 4b. The tree list stands at the right of the map (about 420 pixels wide): its first row is
# chosen with a click, which selects that folder in the map; a double click in the map zooms,
# and the list's rows follow the new focus.
MAP="700x560+20+130"
LIST="380x560+800+130"
xdotool mousemove 1000 140 click 1
shot list-row
changed back list-row "$MAP"
xdotool mousemove 300 420
xdotool click --repeat 2 --delay 80 1
sleep 1 # the zoom animation
shot map-zoomed
changed list-row map-zoomed "$LIST"
xdotool key BackSpace
sleep 1
shot back-again

step "5. Ctrl+N and a second path"
# 5. Ctrl+N opens the start window; a second path typed there opens a second view beside it.
xdotool key ctrl+n
waitFor 10 xdotool search --onlyvisible --name "Choose drives or type paths" || fail "no start window"
shot start-window
changed back-again start-window
read -r SX SY SW SH < <(geometryOf "Choose drives or type paths")
xdotool mousemove $((SX + SW / 2)) $((SY + SH - 16)) click 1
xdotool type --delay 20 "$WORK/second"
xdotool key Return
waitFor 10 bash -c "! xdotool search --onlyvisible --name 'Choose drives or type paths'" || fail "the start window stayed"
sleep 2 # the second scan of a dozen files
shot two-views
changed start-window two-views

step "6. export through the dialog"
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

step "7. Ctrl+Q quits"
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
