#!/usr/bin/env bash
# CPU per element against the depth of the tree: about ELEMENTS elements hung in chains of
# 100, 500 and 2,000 folders (and LEVELS to choose others), scanned by
# `voluscope scan T export Summary /dev/null` and `ncdu -0 -o /dev/null T` on a warm cache,
# in interleaved rounds, medians of user+system CPU. Prints nanoseconds per element and
# each depth's ratio to the shallowest; the per-element cost should not grow with depth.
#   LEVELS="100 500 2000" ELEMENTS=100000 RUNS=5 bench/depth_cost.sh
#   VOLUSCOPE=/path/to/other/voluscope bench/depth_cost.sh   (to compare a build)
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${PACKAGES[@]}" ncdu time bc
configure_and_build "$BUILD_DIR"

RUNS="${RUNS:-5}"
LEVELS="${LEVELS:-100 500 2000}"
ELEMENTS="${ELEMENTS:-100000}"
VOLUSCOPE="${VOLUSCOPE:-$BUILD_DIR/voluscope}"
MAKE_TREE="$BUILD_DIR/bench/bench_make_bench_tree"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

cpu_of() { # user+system seconds of a command, output discarded
    /usr/bin/time -f '%U %S' "$@" 2>&1 > /dev/null | tail -n 1 | awk '{ printf "%.3f", $1 + $2 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
per_element_ns() { echo "$1 * 1000000000 / $2" | bc -l | xargs printf '%.0f'; }

printf '%-8s %10s %14s %14s %12s %12s\n' levels elements "voluscope s" "ncdu s" "ns/elem" "vs shallow"
first=""
for levels in $LEVELS; do
    tree=$("$MAKE_TREE" chain "$levels" "$ELEMENTS")
    elements=$(find "$tree" | wc -l)
    : > "$WORK/v"; : > "$WORK/n"
    for ((round = 0; round < RUNS; round++)); do
        du -s "$tree" > /dev/null
        cpu_of "$VOLUSCOPE" scan "$tree" export Summary /dev/null >> "$WORK/v"; echo >> "$WORK/v"
        cpu_of ncdu -0 -o /dev/null "$tree" >> "$WORK/n"; echo >> "$WORK/n"
    done
    v=$(grep . "$WORK/v" | median)
    n=$(grep . "$WORK/n" | median)
    ns=$(per_element_ns "$v" "$elements")
    first="${first:-$ns}"
    printf '%-8s %10s %14s %14s %12s %12s\n' "$levels" "$elements" "$v" "$n" "$ns" \
        "$(echo "$ns / $first" | bc -l | xargs printf '%.2f')"
done
