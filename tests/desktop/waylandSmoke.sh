#!/usr/bin/env bash
# The program as a native Wayland client: under a headless Wayland compositor (sway, with no
# screen and no input devices) it opens a view of a small tree, its window title reaches
# "Ready", Ctrl+Q typed through the compositor's virtual keyboard quits it, and it exits 0.
# sway refuses to run as root, so as root the compositor and the program run as "nobody"
# from a copy of the program in a folder of their own. Where the compositor cannot start,
# the run is skipped with one line saying why (ctest reads exit code 77 as skipped).
# Usage: waylandSmoke.sh <voluscope executable>
set -euo pipefail
PROGRAM="$1"
SKIP=77

skip() {
    echo "SKIPPED: $*"
    exit $SKIP
}
for tool in sway swaymsg wtype; do
    command -v "$tool" > /dev/null || skip "$tool is not installed (scripts/test installs it)"
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so > /dev/null 2>&1 ||
    skip "Qt's wayland platform is not installed (package qt6-wayland)"

WORK="$(mktemp -d)"
COMPOSITOR_PID=""
PROGRAM_PID=""
cleanup() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2> /dev/null || true
    [ -n "$COMPOSITOR_PID" ] && kill "$COMPOSITOR_PID" 2> /dev/null || true
    wait 2> /dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    [ -f "$WORK/program.log" ] && sed 's/^/  program: /' "$WORK/program.log" >&2
    [ -f "$WORK/sway.log" ] && grep -i error "$WORK/sway.log" | sed 's/^/  sway: /' >&2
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

# The program and its desktop module, where the user that runs them can read them.
mkdir -p "$WORK/bin" "$WORK/tree/docs" "$WORK/run" "$WORK/config"
cp "$PROGRAM" "$(dirname "$PROGRAM")"/libvoluscope-desktop.so "$WORK/bin/"
for i in $(seq 1 20); do head -c $((i * 5000)) /dev/zero > "$WORK/tree/docs/item$i.txt"; done
printf 'output HEADLESS-1 resolution 1280x800\n' > "$WORK/sway.cfg"
chmod 755 "$WORK"
chmod 700 "$WORK/run"
AS=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody "$WORK/run" "$WORK/config"
    AS=(runuser -u nobody --)
fi
ENVIRONMENT=(env -i PATH="$PATH" HOME="$WORK/run" XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config")

"${AS[@]}" "${ENVIRONMENT[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$WORK/sway.cfg" > "$WORK/sway.log" 2>&1 &
COMPOSITOR_PID=$!
waitFor 20 sh -c "ls '$WORK/run'/wayland-* && ls '$WORK/run'/sway-ipc.*" ||
    skip "the headless Wayland compositor did not start: $(grep -m1 -i error "$WORK/sway.log" || echo 'no reason given')"
SOCKET="$(basename "$(ls "$WORK/run"/wayland-* | grep -v lock | head -1)")"
SWAYSOCK="$(ls "$WORK/run"/sway-ipc.* | head -1)"
CLIENT=("${AS[@]}" "${ENVIRONMENT[@]}" WAYLAND_DISPLAY="$SOCKET" SWAYSOCK="$SWAYSOCK")

"${CLIENT[@]}" QT_QPA_PLATFORM=wayland "$WORK/bin/voluscope" scan "$WORK/tree" > "$WORK/program.log" 2>&1 &
PROGRAM_PID=$!

titles() { "${CLIENT[@]}" swaymsg -t get_tree | grep '"name"'; }
# swaymsg writes "/" as "\/" in its JSON.
isReady() { titles | grep -q "tree - Ready"; }
waitFor 60 isReady ||
    fail "the view never read Ready; windows: $(titles | tr -s ' ' | tr '\n' ' ')"
echo "window title: $(titles | grep -o '"Voluscope[^"]*"' | head -1)"

# The compositor may give the new window its keyboard focus a moment after its title, and
# a new virtual keyboard's keymap reaches the client just before its first key: the keys are
# paced, and a second Ctrl+Q follows when the first found no window to go to.
for _ in 1 2; do
    "${CLIENT[@]}" wtype -s 200 -M ctrl -s 100 -k q -s 100 -m ctrl || fail "Ctrl+Q could not be typed"
    for _ in $(seq 1 50); do
        kill -0 "$PROGRAM_PID" 2> /dev/null || break 2
        sleep 0.1
    done
done
kill -0 "$PROGRAM_PID" 2> /dev/null && fail "Ctrl+Q did not quit the program"
STATUS=0
wait "$PROGRAM_PID" || STATUS=$?
PROGRAM_PID=""
[ "$STATUS" -eq 0 ] || fail "the program exited with $STATUS"
grep -qi "could not connect to display\|failed to create wl_display" "$WORK/program.log" &&
    fail "the program did not reach the compositor"
echo "the program ran as a Wayland client, read Ready and quit with Ctrl+Q"
