# Shared by the end-to-end scripts, sourced with their arguments (<voluscope executable>
# <folder for screenshots>): an X server of their own (Xvfb) and a window manager, waiting,
# screenshots and their comparison, and failures that say at which step they happened.
# Sets PROGRAM, OUT (emptied of old screenshots) and WORK (a scratch folder removed at exit).
PROGRAM="$1"
OUT="$2"
mkdir -p "$OUT"
rm -f "$OUT"/*.png
WORK="$(mktemp -d)"

XVFB_PID=""
WM_PID=""
PROGRAM_PID=""
STEP="setting up"

cleanupSession() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2> /dev/null || true
    [ -n "$WM_PID" ] && kill "$WM_PID" 2> /dev/null || true
    if [ -n "$XVFB_PID" ]; then
        # Waited for, so that a run right after this one never meets a server still closing.
        kill "$XVFB_PID" 2> /dev/null && wait "$XVFB_PID" 2> /dev/null || true
    fi
    rm -rf "$WORK"
}

trap cleanupSession EXIT

# Any command that fails unexpectedly (set -e) still says at which step.
trap 'fail "a command failed at line $LINENO of ${BASH_SOURCE[0]##*/}"' ERR

# step TEXT: names what the script does next; a failure says so.
step() {
    STEP="$*"
    echo "--- $STEP"
}

fail() {
    echo "FAILED at step \"$STEP\": $*" >&2
    [ -f "$WORK/program.log" ] && grep -v '^QStandardPaths' "$WORK/program.log" | sed 's/^/  program: /' >&2
    [ -s "$WORK/xvfb.log" ] && sed 's/^/  Xvfb: /' "$WORK/xvfb.log" >&2
    exit 1
}

requireTools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null || { echo "missing $tool (scripts/test installs it)" >&2; exit 1; }
    done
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

# startX WIDTHxHEIGHT: an Xvfb of that size; DISPLAY points at it afterwards.
startX() {
    # Xvfb picks a free display itself and writes its number once it accepts clients: a
    # number chosen here from lock files can still be held by a server that is closing.
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3> "$WORK/display" > "$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    waitFor 20 test -s "$WORK/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    waitFor 20 xdotool getdisplaygeometry || fail "Xvfb did not start"
}

# startWindowManager: openbox on the X server, once it manages windows.
startWindowManager() {
    openbox --sm-disable > "$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    waitFor 20 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "openbox did not start"
}

# makeFiles FOLDER COUNT BASE-SIZE EXTENSION: COUNT files of growing sizes in $WORK/tree/FOLDER.
makeFiles() {
    mkdir -p "$WORK/tree/$1"
    for i in $(seq 1 "$2"); do head -c $(($3 + i * 9173)) /dev/zero > "$WORK/tree/$1/item$i.$4"; done
}

# hideTreeList: settings in $XDG_CONFIG_HOME that hide the tree list beside the map, for the
# runs whose pointer positions were measured on the map alone.
hideTreeList() {
    mkdir -p "$XDG_CONFIG_HOME/voluscope"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<VoluscopeConfig>\n  <treeListShown>false</treeListShown>\n</VoluscopeConfig>\n' \
        > "$XDG_CONFIG_HOME/voluscope/VoluscopeConfig.xml"
}

# shot NAME: photographs the screen into $OUT/NAME.png.
shot() {
    sleep 0.6 # a repaint tick or two
    import -window root "$OUT/$1.png"
}

# differingPixels BEFORE AFTER [CROP]: how many pixels of the two screenshots differ (within
# CROP, an ImageMagick geometry such as 80x40+200+30, when given).
differingPixels() {
    local before="$OUT/$1.png" after="$OUT/$2.png" pixels
    if [ -n "${3:-}" ]; then
        convert "$before" -crop "$3" +repage "$WORK/crop-before.png"
        convert "$after" -crop "$3" +repage "$WORK/crop-after.png"
        before="$WORK/crop-before.png"
        after="$WORK/crop-after.png"
    fi
    pixels=$(compare -metric AE "$before" "$after" null: 2>&1 || true)
    pixels=${pixels%% *}
    echo "${pixels%.*}"
}

# changed BEFORE AFTER [CROP]: the two screenshots differ in more than a hundred pixels.
changed() {
    local pixels
    pixels=$(differingPixels "$@")
    [ "$pixels" -gt 100 ] || fail "$2 looks like $1 ($pixels pixels differ${3:+ in $3})"
    echo "$2: $pixels pixels differ from $1${3:+ in $3}"
}

# settledShot NAME CHECK BEFORE [CROP]: takes screenshot NAME again until `CHECK BEFORE NAME
# [CROP]` (changed or same) holds, for up to ten seconds: under load a menu may take a moment
# to open or close, or a repaint to come. The last check's verdict stands.
settledShot() {
    local name="$1" check="$2" before="$3" deadline=$((SECONDS + 10))
    shift 3
    while true; do
        shot "$name"
        if [ $SECONDS -ge $deadline ] || ("$check" "$before" "$name" "$@") > /dev/null 2>&1; then
            "$check" "$before" "$name" "$@"
            return
        fi
    done
}

# same BEFORE AFTER [CROP]: the two screenshots differ in at most a hundred pixels.
same() {
    local pixels
    pixels=$(differingPixels "$@")
    [ "$pixels" -le 100 ] || fail "$2 should look like $1 but $pixels pixels differ${3:+ in $3}"
    echo "$2: like $1 ($pixels pixels differ${3:+ in $3})"
}

# markMask NAME CROP COLOUR: a black and white picture $WORK/NAME-COLOUR.png of where the
# screenshot shows a tag mark of COLOUR (green or red) within CROP; prints how many pixels.
markMask() {
    local test
    case "$3" in
    green) test="g > 0.5 && r < 0.35 && b < 0.35" ;;
    red) test="r > 0.45 && g < 0.4 && b < 0.4" ;;
    *) fail "no mark colour $3" ;;
    esac
    convert "$OUT/$1.png" -crop "$2" +repage -fx "($test) ? 1 : 0" "$WORK/$1-$3.png"
    convert "$WORK/$1-$3.png" -format "%[fx:round(mean * w * h)]" info:
}

# newMarks BEFORE AFTER CROP COLOUR: how many pixels within CROP show a tag mark of COLOUR in
# AFTER but not in BEFORE (text edges tinted alike in both do not count).
newMarks() {
    markMask "$1" "$3" "$4" > /dev/null
    markMask "$2" "$3" "$4" > /dev/null
    convert "$WORK/$2-$4.png" "$WORK/$1-$4.png" -compose minus_src -composite \
        -format "%[fx:round(mean * w * h)]" info:
}

# markPlace BEFORE AFTER CROP COLOUR: "X Y" of the top-left corner of the marks of COLOUR
# that AFTER shows and BEFORE does not, within CROP.
markPlace() {
    markMask "$1" "$3" "$4" > /dev/null
    markMask "$2" "$3" "$4" > /dev/null
    convert "$WORK/$2-$4.png" "$WORK/$1-$4.png" -compose minus_src -composite -format "%@" info: |
        sed 's/.*+\([0-9]*\)+\([0-9]*\)$/\1 \2/'
}

# sameMarkPlace REFERENCE FIRST SECOND CROP COLOUR: FIRST and SECOND show their new marks
# (against REFERENCE) at the same place, give or take 3 pixels.
sameMarkPlace() {
    local x1 y1 x2 y2
    read -r x1 y1 <<< "$(markPlace "$1" "$2" "$4" "$5")"
    read -r x2 y2 <<< "$(markPlace "$1" "$3" "$4" "$5")"
    local dx=$((x1 - x2)) dy=$((y1 - y2))
    [ "${dx#-}" -le 3 ] && [ "${dy#-}" -le 3 ] ||
        fail "the $5 mark of $2 is at $x1,$y1 but that of $3 at $x2,$y2"
    echo "$3: the $5 mark where $2 has it ($x1,$y1 and $x2,$y2)"
}

# windowOf NAME: the first visible window whose title matches NAME.
windowOf() {
    xdotool search --onlyvisible --name "$1" | head -1
}

# waitForReady FOLDER: waits until the view of FOLDER reads Ready and sets MAIN to its window.
# A view that reads Ready and then leaves it again (a scan that had not started when the
# title first read Ready) is a failure of its own, named with the titles shown then.
waitForReady() {
    waitFor 60 xdotool search --onlyvisible --name "$1 - Ready" || fail "the view never read Ready"
    MAIN="$(xdotool search --onlyvisible --name "$1 - Ready" 2> /dev/null | head -1)" || MAIN=""
    [ -n "$MAIN" ] || fail "the view read Ready, then left it; titles now: $(xdotool search --onlyvisible \
        --name "$1" getwindowname %@ 2> /dev/null | tr '\n' ';')"
}

# startViewOf FOLDER WIDTH HEIGHT: the program scanning FOLDER; once its view reads Ready the
# window is sized, placed at the top left and active. Sets PROGRAM_PID and MAIN.
startViewOf() {
    "$PROGRAM" scan "$1" >> "$WORK/program.log" 2>&1 &
    PROGRAM_PID=$!
    waitForReady "$1"
    xdotool windowsize --sync "$MAIN" "$2" "$3"
    xdotool windowmove --sync "$MAIN" 1 20
    xdotool windowactivate --sync "$MAIN"
    sleep 0.5
}

# clientGeometry WINDOW: "X Y WIDTH HEIGHT" of the window's client area on the screen
# (xwininfo: xdotool adds the window manager's frame offsets to the position once more).
clientGeometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                            /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}

# geometryOf NAME: "X Y WIDTH HEIGHT" of the visible window whose title matches NAME.
geometryOf() {
    local window
    window=$(windowOf "$1")
    [ -n "$window" ] || return 1
    clientGeometry "$window"
}
