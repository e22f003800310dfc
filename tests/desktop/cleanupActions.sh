#!/usr/bin/env bash
# A cleanup action from start to end under a window manager, by the keyboard: the
# configuration dialog's Actions page defines "Gzip it" (gzip -- %p, rescan the folder
# afterwards), OK saves it; the arrows pick the biggest file of the map, the menu key opens
# its element menu, the action runs from there, the file becomes its small .gz and the map
# shows it gone. A failure names its step. The screenshots stay in the given folder.
# Usage: cleanupActions.sh <voluscope executable> <folder for screenshots>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xSession.sh" "$@"
requireTools Xvfb openbox xdotool xprop xwininfo import convert compare gzip

# One big file first in the map (zeros: its .gz is tiny), smaller files beside it.
mkdir -p "$WORK/tree"
head -c 4000000 /dev/zero > "$WORK/tree/big.bin"
makeFiles docs 8 120000 txt
makeFiles media 3 300000 mp4

startX 1280x800
startWindowManager
export XDG_CONFIG_HOME="$WORK/config"
hideTreeList
export XDG_DATA_HOME="$WORK/data"
cd "$WORK"

step "the view of the tree reads Ready"
startViewOf "$WORK/tree" 800 600
read -r MX MY MW MH < <(geometryOf "$WORK/tree - Ready")
xdotool mousemove $((MX + MW - 20)) $((MY + 10)) # the pointer stays off the map
TREEMAP="$((MW - 30))x$((MH - 160))+$((MX + 20))+$((MY + 120))"
shot c1-ready

step "Edit, Configure opens the configuration dialog; Ctrl+Tab five times shows the Actions page"
xdotool key alt+e
sleep 0.5
xdotool key c
waitFor 20 xdotool search --onlyvisible --name "Voluscope Configuration" || fail "the configuration dialog did not open"
sleep 0.5
xdotool key ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab
sleep 0.5
shot c2-actions-page

step "Add action, typed title and command, rescan afterwards, no question, OK"
xdotool key alt+n
sleep 0.3
xdotool type --delay 20 "Gzip it"
xdotool key alt+c
xdotool type --delay 20 "gzip -- %p"
xdotool key alt+f
xdotool key Up # "Rescan the element's folder"
xdotool key alt+k # "Ask before running" off
sleep 0.3
shot c3-defined
xdotool key Return # OK, the default button
waitFor 20 bash -c "! xdotool search --onlyvisible --name 'Voluscope Configuration'" || fail "the dialog stayed open"
grep -q "<title>Gzip it</title>" "$XDG_CONFIG_HOME/voluscope/VoluscopeConfig.xml" || fail "OK did not save the action"
grep -q "<refresh>rescanFolder</refresh>" "$XDG_CONFIG_HOME/voluscope/VoluscopeConfig.xml" ||
    fail "the action was saved without its rescan"

step "the arrows pick the biggest file; the menu key opens its menu; the action is its last entry"
xdotool windowactivate --sync "$MAIN"
sleep 0.3
xdotool key Right
settledShot c4-picked changed c1-ready "$TREEMAP"
xdotool key Menu
sleep 0.8
shot c5-menu
xdotool key Up Return
waitFor 20 test -f "$WORK/tree/big.bin.gz" || fail "the action made no big.bin.gz"
waitFor 20 bash -c "! test -e '$WORK/tree/big.bin'" || fail "big.bin is still there"

step "the map shows the file gone"
settledShot c6-after changed c4-picked "$TREEMAP"
PIXELS="$(differingPixels c4-picked c6-after "$TREEMAP")"
[ "$PIXELS" -gt 20000 ] || fail "the map barely changed ($PIXELS pixels): the file still shows"
xdotool search --onlyvisible --name "^Error$" > /dev/null 2>&1 && fail "an error message is open"

step "Ctrl+Q ends the program"
xdotool windowactivate --sync "$MAIN" 2> /dev/null || true
xdotool key ctrl+q
waitFor 30 bash -c "! kill -0 $PROGRAM_PID" || fail "the program did not end after Ctrl+Q"
status=0
wait "$PROGRAM_PID" || status=$?
PROGRAM_PID=""
[ "$status" -eq 0 ] || fail "the program exited with $status"
echo "cleanup action run passed"
