# Shared set-up for scripts/run and scripts/test: installs missing Debian packages,
# then configures and builds Voluscope incrementally. Sourced, not executed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VOLUSCOPE_BUILD_DIR:-$ROOT/build}"

# Everything the build, the tests and the benchmarks need, by Debian package name.
PACKAGES=(
    cmake ninja-build g++ pkg-config
    # The formatting gate (scripts/format-check) over the files git knows.
    clang-format git
    qt6-base-dev libqt6svg6 libpugixml-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core
    # The whole program in a real X server, driven and photographed like a person would, also
    # under a window manager (stacking, focus and placement as on a desktop).
    xvfb xdotool imagemagick openbox x11-utils
    # The same as a Wayland client: a headless compositor, its virtual keyboard, Qt's platform.
    sway wtype qt6-wayland
    # The Debian package: its library dependencies, and checking its desktop entry.
    dpkg-dev desktop-file-utils
    # The built-in cleanup action that compresses a folder runs tar --zstd; its test does too.
    zstd
)

ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Voluscope needs these packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# configure_and_build BUILD_DIR [build arguments...] [-- cmake arguments...]
# Configures BUILD_DIR the first time (a Release build unless the cmake arguments say
# otherwise), then builds it incrementally: everything, or what the build arguments name
# ("--target test_view"). Warnings are errors (VOLUSCOPE_WARNINGS_AS_ERRORS, on by default).
# Says nothing when it succeeds: what CMake and Ninja print goes to BUILD_DIR/build-output.log,
# which is shown on standard error only when configuring or building fails.
configure_and_build() {
    local dir="$1"
    shift
    local build_args=() cmake_args=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        build_args+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    cmake_args=("$@")
    mkdir -p "$dir"
    local log="$dir/build-output.log"
    : > "$log"
    if [ ! -f "$dir/build.ninja" ]; then
        if ! cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cmake_args[@]}" >> "$log" 2>&1; then
            cat "$log" >&2
            echo "Configuring Voluscope failed (the output above is in $log)" >&2
            exit 1
        fi
    fi
    if ! cmake --build "$dir" "${build_args[@]}" -- -j"$(nproc)" >> "$log" 2>&1; then
        cat "$log" >&2
        echo "Building Voluscope failed (the output above is in $log)" >&2
        exit 1
    fi
}
