#!/usr/bin/env bash
# The program under a window manager (openbox), where stacking, activation, placement and the
# real order of X events decide what a user meets: double clicks one after the other; hover,
# tooltip and tag keys after Up lays the picture out again; tag keys right after the element
# menu; the Windows menu naming two views; Ctrl+W with one maximised view and with tiled
# views; the command line help over an always-on-top help window; the log console beside the
# main window; the start window centred on the main window at launch; one "Voluscope" per
# title. A failure names its step. The screenshots stay in the given folder.
# Usage: interactions.sh <voluscope executable> <folder for screenshots>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xSession.sh" "$@"
requireTools Xvfb openbox xdotool xprop xwininfo import convert compare

# A tree with a few folders of a few files each, so that elements are large enough to aim at.
makeFiles pics/2024 6 400000 jpg
makeFiles pics 3 150000 png
makeFiles docs 8 120000 txt
makeFiles media 3 500000 mp4
mkdir -p "$WORK/second/data"
for i in $(seq 1 8); do head -c $((i * 60000)) /dev/zero > "$WORK/second/data/part$i.bin"; done

startX 1280x800
startWindowManager

export XDG_CONFIG_HOME="$WORK/config"
hideTreeList # the positions below were measured on the map alone
export XDG_DATA_HOME="$WORK/data"
ulimit -c unlimited 2> /dev/null || true
cd "$WORK"

# startProgram ARGS...: runs the program with ARGS in the background.
startProgram() {
    "$PROGRAM" "$@" >> "$WORK/program.log" 2>&1 &
    PROGRAM_PID=$!
}

# quitProgram: Ctrl+Q on the main window; exit code 0 and no core dump.
quitProgram() {
    xdotool windowactivate --sync "$MAIN" 2> /dev/null || true
    xdotool key ctrl+q
    local status=0
    waitFor 30 bash -c "! kill -0 $PROGRAM_PID" || fail "the program did not end after Ctrl+Q"
    wait "$PROGRAM_PID" || status=$?
    PROGRAM_PID=""
    [ "$status" -eq 0 ] || fail "the program exited with $status"
    if compgen -G "$WORK/core*" > /dev/null; then fail "the program left a core dump"; fi
}

# Positions inside the main window's client area (client origin at MX, MY), for its size of
# 700 x 540: the menus, the header of "pics" and points of the treemap.
WINDOWS_MENU_X=125
HELP_MENU_X=180
TAGGING_HELP_KEYS="Down Down Down Return"        # User manual, Filtering help, Tagging help
COMMAND_LINE_HELP_KEYS="Down Down Down Down Return"
PICS_HEADER_X=40
PICS_HEADER_Y=131
PHOTO_X=200 # in pics/2024 when pics is the focus
PHOTO_Y=272
ROOT_PHOTO_X=105 # in pics/2024 when the root is the focus
ROOT_PHOTO_Y=202
POINT2_X=600 # over item2.jpg of pics/2024, then over item2.png of pics after Up
POINT2_Y=322
POINT7_X=500
POINT7_Y=222
at() { xdotool mousemove $((MX + $1)) $((MY + $2)); }
park() { # the pointer away from the treemap, over the menu bar's empty end
    xdotool mousemove $((MX + MW - 20)) $((MY + 10))
    sleep 1 # hover glows fade
}

step "the view of the tree reads Ready, titled with one Voluscope"
startProgram scan "$WORK/tree"
waitForReady "$WORK/tree"
xdotool windowsize --sync "$MAIN" 700 540
xdotool windowmove --sync "$MAIN" 1 20 # the client, so that the frame's title shows
sleep 0.5
read -r MX MY MW MH < <(geometryOf "$WORK/tree - Ready")
echo "main window client area: ${MW}x${MH} at $MX,$MY"
TITLE="$(xdotool getwindowname "$MAIN")"
[ "$(grep -o Voluscope <<< "$TITLE" | wc -l)" -eq 1 ] || fail "title \"$TITLE\" does not name Voluscope once"
echo "title: $TITLE"
# The treemap's area and the toolbar's, in screenshot coordinates.
TREEMAP="$((MW - 30))x$((MH - 172))+$((MX + 20))+$((MY + 132))"
TOOLBAR="$((MW - 10))x36+$MX+$((MY + 28))"
park
shot f1-root

step "1. two double clicks in a row: a folder's header, then a file two levels below it"
at $PICS_HEADER_X $PICS_HEADER_Y
xdotool click --repeat 2 --delay 80 1
sleep 1.2 # the zoom animation
park
shot f1-folder
changed f1-root f1-folder "$TREEMAP"
at $PHOTO_X $PHOTO_Y
xdotool click --repeat 2 --delay 80 1
sleep 1.2
park
shot f1-file
changed f1-folder f1-file "$TREEMAP"
# At the root the master-scan button is enabled and the zoomed-scan button not; below it the
# other way round. The file's folder is below the root, like the folder before it.
same f1-folder f1-file "$TOOLBAR"

step "2. after Up, the hover, the tooltip and a tag key follow what is under the pointer"
# From the root into pics/2024 by a double click on a photo (after a click of its own, so
# that this step does not depend on the one before).
xdotool key ctrl+Home
sleep 1.2
at $ROOT_PHOTO_X $ROOT_PHOTO_Y
xdotool click 1
sleep 0.5
xdotool click --repeat 2 --delay 80 1
sleep 1.2
at $POINT2_X $POINT2_Y
sleep 0.3
xdotool key Up
sleep 1.2
xdotool key 3
park
shot f2-tagged-after-up
xdotool key 0 # clears every tag below the focus
park
shot f2-cleared
MARKS="$(newMarks f2-cleared f2-tagged-after-up "$TREEMAP" green)"
[ "$MARKS" -gt 20 ] || fail "key 3 after Up drew no green mark ($MARKS pixels)"
at $((POINT2_X + 40)) $((POINT2_Y + 40))
at $POINT2_X $POINT2_Y
sleep 0.3
xdotool key 3
park
shot f2-tagged-after-move
# The same element carries the mark: the one under the pointer, whether it got there by
# moving or by the layout moving under it.
sameMarkPlace f2-cleared f2-tagged-after-up f2-tagged-after-move "$TREEMAP" green

step "7. tag keys work right after the element menu closes with Escape"
xdotool key 0
at $POINT7_X $POINT7_Y
xdotool click 1 # a click of its own, so that this step does not depend on the one before
sleep 0.5
xdotool click 3
sleep 0.8
shot f7-menu
xdotool key Escape
sleep 0.5
at $POINT7_X $POINT7_Y
shot f7-before-key
xdotool key 1
shot f7-after-key
MARKS="$(newMarks f7-before-key f7-after-key "$TREEMAP" red)"
[ "$MARKS" -gt 12 ] || fail "key 1 after the menu drew no red mark ($MARKS pixels)"

step "4a. Ctrl+W closes the one maximised view"
xdotool key ctrl+w
waitFor 10 bash -c "! xdotool search --onlyvisible --name '$WORK/tree - Ready'" || fail "Ctrl+W left the view open"
grep -q 'Ambiguous shortcut' "$WORK/program.log" && fail "Qt reports an ambiguous shortcut"

step "the Windows menu with two views"
xdotool key ctrl+n
waitFor 10 xdotool search --onlyvisible --name "Choose drives or type paths" || fail "no start window"
read -r SX SY SW SH < <(geometryOf "Choose drives or type paths")
xdotool mousemove $((SX + SW / 2)) $((SY + SH - 16)) click 1
xdotool type --delay 10 "$WORK/tree;$WORK/second"
xdotool key Return
waitFor 10 bash -c "! xdotool search --onlyvisible --name 'Choose drives or type paths'" || fail "the start window stayed"
sleep 2 # both scans, then tiled
park
shot two-views
xdotool mousemove $((MX + WINDOWS_MENU_X)) $((MY + 10)) click 1
sleep 0.8
shot windows-menu
# 3. The two entries after the window commands carry their views' names: text, not blanks.
TEXT="$(convert "$OUT/windows-menu.png" -crop "200x44+$((MX + 105))+$((MY + 199))" +repage \
    -fx "(r + g + b) / 3 < 0.5 ? 1 : 0" -format "%[fx:round(mean * w * h)]" info:)"
echo "text pixels of the view entries: $TEXT"
[ "$TEXT" -gt 200 ] || fail "the Windows menu lists its views without names"
xdotool key Escape
sleep 0.3

step "4b. Ctrl+W closes tiled views one after the other"
xdotool key ctrl+w
sleep 1
park
shot f4-one-left
changed two-views f4-one-left "$TREEMAP"
xdotool key ctrl+w
sleep 1
park
shot f4-none-left
COLOURS="$(convert "$OUT/f4-none-left.png" -crop "$TREEMAP" +repage -format %k info:)"
[ "$COLOURS" -le 4 ] || fail "the document area still shows $COLOURS colours: a view stayed"
grep -q 'Ambiguous shortcut' "$WORK/program.log" && fail "Qt reports an ambiguous shortcut"

step "6. the command line help opens above the always-on-top tagging help"
xdotool mousemove $((MX + HELP_MENU_X)) $((MY + 10)) click 1
sleep 0.5
xdotool key $TAGGING_HELP_KEYS
waitFor 10 xdotool search --onlyvisible --name "File/Folder tagging help" || fail "no tagging help window"
sleep 0.5
# Aside, so that the picture shows one window over the other.
xdotool windowmove --sync "$(windowOf "File/Folder tagging help")" 420 330
xdotool windowactivate --sync "$MAIN"
xdotool mousemove $((MX + HELP_MENU_X)) $((MY + 10)) click 1
sleep 0.5
xdotool key $COMMAND_LINE_HELP_KEYS
waitFor 10 xdotool search --onlyvisible --name "Voluscope - Command line help" || fail "no command line help window"
sleep 1
shot command-line-help
HELP_WINDOW="$(windowOf "Voluscope - Command line help")"
TOP="$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | tail -1)"
[ "$((TOP))" -eq "$HELP_WINDOW" ] || fail "the topmost window is $TOP, not the command line help ($HELP_WINDOW)"
ACTIVE="$(xdotool getactivewindow)"
[ "$ACTIVE" -eq "$HELP_WINDOW" ] || fail "the command line help is not the active window"
# The main window is not blocked: Ctrl+N still opens the start window.
xdotool windowactivate --sync "$MAIN"
xdotool key ctrl+n
waitFor 10 xdotool search --onlyvisible --name "Choose drives or type paths" || fail "the main window takes no input"
xdotool key Escape
for name in "Voluscope - Command line help" "File/Folder tagging help"; do
    xdotool windowactivate --sync "$(windowOf "$name")"
    xdotool key alt+F4
    waitFor 10 bash -c "! xdotool search --onlyvisible --name '$name'" || fail "$name did not close"
done

step "10. the log console opens beside the main window"
xdotool windowactivate --sync "$MAIN"
xdotool mousemove $((MX + WINDOWS_MENU_X)) $((MY + 10)) click 1
sleep 0.5
xdotool key Down Return # Show Log Console, the menu's first item
waitFor 10 xdotool search --onlyvisible --name "^Log Console" || fail "no log console"
sleep 0.5
read -r CX CY CW CH < <(geometryOf "^Log Console")
echo "log console ${CW}x${CH} at $CX,$CY"
# Frames included: left, right, top and bottom extents.
frameExtents() { echo $(xprop -id "$1" _NET_FRAME_EXTENTS | grep -o '[0-9]*'); }
read -r ML MR MT MB < <(frameExtents "$MAIN")
read -r CL CR CT CB < <(frameExtents "$(windowOf "^Log Console")")
echo "frames: main $ML $MR $MT $MB, console $CL $CR $CT $CB"
[ $((CX - CL)) -ge $((MX + MW + MR)) ] || [ $((CY - CT)) -ge $((MY + MH + MB)) ] ||
    fail "the console covers the main window"
[ $((CX - CL)) -ge 0 ] && [ $((CY - CT)) -ge 0 ] && [ $((CX + CW + CR)) -le 1280 ] && [ $((CY + CH + CB)) -le 800 ] ||
    fail "the console's frame leaves the screen"
shot console-beside-main
if xdotool search --name "Voluscope.*Voluscope" > /dev/null 2>&1; then
    fail "a title names Voluscope twice"
fi
quitProgram

step "9. the start window opens centred on the main window at launch"
startProgram
waitFor 30 xdotool search --onlyvisible --name "Choose drives or type paths" || fail "no start window at launch"
MAIN="$(xdotool search --onlyvisible --name "^Voluscope" | head -1)"
sleep 1
read -r SX SY SW SH < <(geometryOf "Choose drives or type paths")
read -r X Y WIDTH HEIGHT < <(clientGeometry "$MAIN")
DX=$(((SX + SW / 2) - (X + WIDTH / 2)))
DY=$(((SY + SH / 2) - (Y + HEIGHT / 2)))
echo "start window centre is off the main window's by $DX,$DY"
[ "${DX#-}" -le 30 ] && [ "${DY#-}" -le 30 ] || fail "the start window is not centred on the main window"
shot start-at-launch
quitProgram
echo "interactions under a window manager passed"
