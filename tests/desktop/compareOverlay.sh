#!/usr/bin/env bash
# A view held against a saved scan, end to end: a scan of a tree is saved, the tree changes
# (a file grows, one shrinks, one goes, a folder comes), the program shows the tree and
# "File" > "Compare with saved scan..." picks the saved scan through the file dialog; the
# map turns to the change colours with their legend, the folder that lost two files shows
# what went as a deleted-since element, and the tree list shows the change column. The
# screenshots stay in the given folder (compare-overlay.png is the manual's).
# Usage: compareOverlay.sh <voluscope executable> <folder for screenshots>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xSession.sh" "$@"
requireTools Xvfb openbox xdotool xprop xwininfo import convert compare

makeFiles pics 6 400000 jpg
makeFiles docs 8 120000 txt
makeFiles media 3 300000 mp4

startX 1280x800
startWindowManager
export XDG_CONFIG_HOME="$WORK/config"
export XDG_DATA_HOME="$WORK/data"
cd "$WORK"

step "the earlier scan is saved"
QT_QPA_PLATFORM=offscreen "$PROGRAM" scan "$WORK/tree" save "$WORK/before.json" >> "$WORK/program.log" 2>&1

step "the tree changes"
head -c 2400000 /dev/zero > "$WORK/tree/pics/item2.jpg"  # grown
head -c 150000 /dev/zero > "$WORK/tree/media/item3.mp4"  # shrunk
rm "$WORK/tree/docs/item8.txt" "$WORK/tree/docs/item7.txt" # deleted
makeFiles videos 2 900000 mkv                             # new

step "the view of the tree reads Ready"
startViewOf "$WORK/tree" 1270 740
read -r MX MY MW MH < <(clientGeometry "$MAIN")
xdotool mousemove $((MX + MW - 20)) $((MY + 10))
shot compare-before

step "File > Compare with saved scan... picks the saved scan"
xdotool key alt+f
sleep 0.5
xdotool key c
waitFor 20 xdotool search --onlyvisible --name "^Open scan$" || fail "the file dialog did not open"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "$WORK/before.json"
xdotool key Return
settledShot compare-after changed compare-before

step "the pointer rests on the shrunk file"
# Found by its colour: the only blue rectangle of the map (the erosion drops the legend's
# swatch and the outlines of the same hue).
read -r BW BH BX BY <<< "$(convert "$OUT/compare-after.png" \
    -fx "(b > 0.6 && b < 0.76 && r < 0.25 && g > 0.35 && g < 0.5) ? 1 : 0" -morphology Erode Square:6 \
    -format "%@" info: | tr 'x+' '  ')"
[ "${BW:-0}" -gt 10 ] || fail "no shrunk (blue) file in the map"
xdotool mousemove $((BX + BW / 2)) $((BY + BH / 2))
sleep 2
shot compare-shrunk

step "the pointer rests on what went from docs"
# The deleted-since element, found by its violet (the legend's swatch is too small to
# survive the erosion).
read -r DW DH DX DY <<< "$(convert "$OUT/compare-after.png" \
    -fx "(r > 0.45 && r < 0.8 && g > 0.2 && g < 0.45 && b > 0.55 && b < 0.9) ? 1 : 0" \
    -morphology Erode Square:14 -format "%@" info: | tr 'x+' '  ')"
[ "${DW:-0}" -gt 10 ] || fail "no deleted-since (violet) element in the map"
xdotool mousemove $((DX + DW / 2)) $((DY + DH / 3))
sleep 2
shot compare-overlay
xdotool key ctrl+q
wait "$PROGRAM_PID" || true
PROGRAM_PID=""
echo "screenshots in $OUT"
