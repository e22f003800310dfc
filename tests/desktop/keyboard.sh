#!/usr/bin/env bash
# The program driven by the keyboard alone under a window manager: F10 and Alt+F open the
# menu bar, the map has the keys once the view is ready, the arrows pick a folder (framed),
# Enter zooms into it (the path bar names it), the arrows pick a file there and 2 tags it
# yellow while the pointer is away from the map, and the export dialog exports the view
# through the keyboard. A failure names its step. The screenshots
# stay in the given folder.
# Usage: keyboard.sh <voluscope executable> <folder for screenshots>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xSession.sh" "$@"
requireTools Xvfb openbox xdotool xprop xwininfo import convert compare

# One big folder first in the map, a few smaller ones beside it.
makeFiles pics 6 400000 jpg
makeFiles docs 8 120000 txt
makeFiles media 3 300000 mp4

startX 1280x800
startWindowManager
export XDG_CONFIG_HOME="$WORK/config"
hideTreeList # the positions below were measured on the map alone
export XDG_DATA_HOME="$WORK/data"
cd "$WORK"

step "the view of the tree reads Ready"
startViewOf "$WORK/tree" 800 600
read -r MX MY MW MH < <(geometryOf "$WORK/tree - Ready")
# The pointer stays away from the map (over the menu bar's empty end) all along.
xdotool mousemove $((MX + MW - 20)) $((MY + 10))
MENUS="$((MW / 2))x200+$MX+$((MY + 20))"
TREEMAP="$((MW - 30))x$((MH - 160))+$((MX + 20))+$((MY + 120))"
shot k1-ready

step "F10 opens the first menu, Escape closes it"
xdotool key F10
settledShot k2-f10 changed k1-ready "$MENUS"
xdotool key Escape Escape
settledShot k3-closed same k1-ready "$MENUS"

step "Alt+F opens the File menu"
xdotool key alt+f
settledShot k4-altf changed k1-ready "$MENUS"
xdotool key Escape Escape
sleep 0.3

step "the arrows pick the biggest folder, framed"
xdotool key Right
settledShot k5-picked changed k3-closed "$TREEMAP"

step "Enter zooms into it; the path bar names it"
xdotool key Return
sleep 1.5 # the zoom animation
settledShot k6-zoomed changed k5-picked "$TREEMAP"

step "the arrows pick a file there and 2 tags it yellow"
xdotool key Right Right
shot k7-file
xdotool key 2
settledShot k8-tagged changed k7-file "$TREEMAP"

step "Alt+F then E opens the export dialog; Alt+E exports, the file dialog answered by typing"
xdotool key alt+f
sleep 0.5
xdotool key e
waitFor 20 xdotool search --onlyvisible --name "Export current view focus" || fail "the export dialog did not open"
sleep 0.5
xdotool key alt+e
waitFor 20 xdotool search --onlyvisible --name "^Export to file$" || fail "the file dialog did not open"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "$WORK/by-keyboard.txt"
xdotool key Return
waitFor 30 test -s "$WORK/by-keyboard.txt" || fail "the export wrote no file"
xdotool key Escape
sleep 0.5

step "Ctrl+Q ends the program"
xdotool key ctrl+q
waitFor 30 bash -c "! kill -0 $PROGRAM_PID" || fail "the program did not end after Ctrl+Q"
status=0
wait "$PROGRAM_PID" || status=$?
PROGRAM_PID=""
[ "$status" -eq 0 ] || fail "the program exited with $status"
echo "keyboard run passed"
