#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it, and checks what a desktop gets
# from it: the program runs from the unpacked tree, the desktop entry validates, and the
# icon, AppStream metadata and manual page are in place; the program finds its desktop module
# where it is installed (a picture is drawn) and loads no Qt for an export; the package names
# its libraries.
# Usage: packageTest.sh <build folder>
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/out" > "$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; fail "cpack"; }
DEB="$(ls "$WORK"/out/voluscope_*.deb)"
echo "package: $(basename "$DEB")"
dpkg-deb -x "$DEB" "$WORK/root"

ROOT="$WORK/root/usr"
for file in bin/voluscope share/applications/org.voluscope.Voluscope.desktop \
    share/metainfo/org.voluscope.Voluscope.metainfo.xml share/icons/hicolor/scalable/apps/voluscope.svg \
    share/man/man1/voluscope.1; do
    [ -f "$ROOT/$file" ] || fail "missing $file"
done
desktop-file-validate "$ROOT/share/applications/org.voluscope.Voluscope.desktop" || fail "desktop entry"
grep -q '^Exec=voluscope scan %f$' "$ROOT/share/applications/org.voluscope.Voluscope.desktop" || fail "Exec line"

HELP="$("$ROOT/bin/voluscope" help)" || fail "voluscope help exited with $?"
[[ "$HELP" == help* ]] || fail "unexpected help text: $HELP"

MODULE="$(find "$ROOT/lib" -name libvoluscope-desktop.so)"
[ -n "$MODULE" ] || fail "missing the desktop module libvoluscope-desktop.so"
echo "desktop module: ${MODULE#"$WORK/root"}"
mkdir -p "$WORK/tree"
head -c 5000 /dev/zero > "$WORK/tree/file.bin"
"$ROOT/bin/voluscope" scan "$WORK/tree" render "$WORK/picture.png" size 200x100 ||
    fail "rendering through the installed module exited with $?"
[ -s "$WORK/picture.png" ] || fail "no picture drawn"
! ldd "$ROOT/bin/voluscope" | grep -q libQt6 || fail "the program itself links Qt"

DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "depends: $DEPENDS"
for library in libqt6widgets6 libqt6gui6 libpugixml1v5 libqt6svg6; do
    [[ "$DEPENDS" == *"$library"* ]] || fail "Depends lacks $library"
done
echo "package test passed"
