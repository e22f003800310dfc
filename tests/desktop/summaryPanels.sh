#!/bin/bash
# The Types and Largest files panels beside the map in a real X server: a view coloured by
# file class with both panels shown, then a type chosen (the rest of the map dims). Takes
# the screenshots summary-panels.png and summary-type-chosen.png and checks that choosing the
# type changed the map.
# Usage: summaryPanels.sh <voluscope executable> <folder for screenshots>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xSession.sh" "$@"
requireTools Xvfb xdotool xwininfo import convert compare

for kind in videos:mp4 photos:jpg music:mp3 docs:txt backups:zip "photos/raw:nef" "src:cpp"; do
    folder=${kind%%:*}
    mkdir -p "$WORK/tree/$folder"
    for i in $(seq 1 25); do
        head -c $(((i * 7919 + ${#folder} * 104729) % 400000 + 100)) /dev/zero > "$WORK/tree/$folder/item$i.${kind##*:}"
    done
done
head -c 2500000 /dev/zero > "$WORK/tree/videos/holiday.mkv"
head -c 300000 /dev/zero > "$WORK/tree/docs/README"

startX 1280x800
startWindowManager

# Both panels shown, the map coloured by file class (what the Types swatches are the legend of).
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/voluscope"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<VoluscopeConfig>\n  <initialStyle>1</initialStyle>\n  <treeListShown>false</treeListShown>\n  <typesShown>true</typesShown>\n  <largestFilesShown>true</largestFilesShown>\n  <summaryPanelsWidth>420</summaryPanelsWidth>\n</VoluscopeConfig>\n' \
    > "$XDG_CONFIG_HOME/voluscope/VoluscopeConfig.xml"
cd "$WORK"
"$PROGRAM" scan "$WORK/tree" > "$WORK/program.log" 2>&1 &
PROGRAM_PID=$!

step "the view reads Ready with both panels"
waitForReady "$WORK/tree"
xdotool windowsize "$MAIN" 1280 800
xdotool windowmove "$MAIN" 0 0
sleep 1.5 # the worker's first summary and a repaint or two
shot summary-panels

step "a chosen type dims the rest of the map"
read -r X Y W H <<< "$(clientGeometry "$MAIN")"
# The first row of the Types table (the largest type), at the left of the right-hand column.
xdotool mousemove $((X + W - 360)) $((Y + 167)) click 1
settledShot summary-type-chosen changed summary-panels 700x600+20+120
