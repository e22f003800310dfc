#!/usr/bin/env bash
# Whole-program comparison on generated trees: `voluscope scan T export Summary /dev/null`
# against `ncdu -0 -o /dev/null T`, `gdu -n -p T` and `du -s T`, on a warm cache (a walk of
# the tree before every run), in interleaved rounds (each round runs every tool once),
# medians per tool. Trees: files in
# folders of 45 at each size of SIZES, and the benchmark tree with one folder of 100,000
# files. Per tree it prints the wall times, voluscope's ratio to each other tool, and the
# peak resident memory per element net of each program's baseline on an empty folder:
# voluscope's (one view) next to ncdu's interactive browser (ncdu run in a terminal that
# answers "q" once the scan is done).
#   SIZES="100000 1000000 3000000" RUNS=3 bench/compare_tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${PACKAGES[@]}" ncdu gdu time bc bsdutils
configure_and_build "$BUILD_DIR"

RUNS="${RUNS:-3}"
SIZES="${SIZES:-100000 1000000 3000000}"
VOLUSCOPE="${VOLUSCOPE:-$BUILD_DIR/voluscope}" # another build to compare: VOLUSCOPE=path
MAKE_TREE="$BUILD_DIR/bench/bench_make_bench_tree"
EMPTY="$(mktemp -d)"
WORK="$(mktemp -d)"
trap 'rm -rf "$EMPTY" "$WORK"' EXIT

seconds_of() { # wall time of a command, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median() { # median of the numbers on stdin
    sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'
}

ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }

peak_kb() { # peak resident set of a command, in KB
    /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1
}

ncdu_interactive_peak_kb() { # ncdu's browser holding the scanned tree, quit at once
    printf 'q' | script -qec "/usr/bin/time -f %M -o '$WORK/ncdu.kb' ncdu -0 '$1'" /dev/null > /dev/null
    cat "$WORK/ncdu.kb"
}

per_element() { echo "($1 - $2) * 1024 / $3" | bc -l | xargs printf '%.1f'; }

VOLUSCOPE_BASE=$(peak_kb "$VOLUSCOPE" scan "$EMPTY" export Summary /dev/null)
NCDU_BASE=$(ncdu_interactive_peak_kb "$EMPTY")

compare_on() { # compare_on TREE CAPTION
    local tree="$1" caption="$2" round tool elements
    elements=$(find "$tree" | wc -l)
    : > "$WORK/voluscope" ; : > "$WORK/ncdu" ; : > "$WORK/gdu" ; : > "$WORK/du"
    # Each run follows a walk of the tree: the kernel reclaims idle directory and inode
    # caches between runs (a run after another tree's was seen taking twice as long), and
    # whichever tool came first in a round would pay for it.
    for ((round = 0; round < RUNS; round++)); do
        du -s "$tree" > /dev/null
        seconds_of "$VOLUSCOPE" scan "$tree" export Summary /dev/null >> "$WORK/voluscope"
        du -s "$tree" > /dev/null
        seconds_of ncdu -0 -o /dev/null "$tree" >> "$WORK/ncdu"
        du -s "$tree" > /dev/null
        seconds_of gdu -n -p "$tree" >> "$WORK/gdu"
        du -s "$tree" > /dev/null
        seconds_of du -s "$tree" >> "$WORK/du"
    done
    local v n g d
    v=$(median < "$WORK/voluscope"); n=$(median < "$WORK/ncdu"); g=$(median < "$WORK/gdu"); d=$(median < "$WORK/du")
    local peak ncdu_peak
    du -s "$tree" > /dev/null
    peak=$(peak_kb "$VOLUSCOPE" scan "$tree" export Summary /dev/null)
    du -s "$tree" > /dev/null
    ncdu_peak=$(ncdu_interactive_peak_kb "$tree")
    echo "== $caption: $tree ($elements elements), median of $RUNS interleaved rounds, warm cache"
    printf '  %-44s %8s s\n' "voluscope scan T export Summary /dev/null" "$v"
    printf '  %-44s %8s s\n' "ncdu -0 -o /dev/null T" "$n"
    printf '  %-44s %8s s\n' "gdu -n -p T" "$g"
    printf '  %-44s %8s s\n' "du -s T" "$d"
    echo "  voluscope time ratio: to ncdu $(ratio "$v" "$n"), to gdu $(ratio "$v" "$g"), to du $(ratio "$v" "$d")"
    echo "  net peak RSS per element: voluscope $(per_element "$peak" "$VOLUSCOPE_BASE" "$elements") B," \
        "ncdu interactive $(per_element "$ncdu_peak" "$NCDU_BASE" "$elements") B"
}

for size in $SIZES; do
    compare_on "$("$MAKE_TREE" "$size")" "$size files in folders of 45"
done
compare_on "$("$MAKE_TREE")" "benchmark tree with one folder of 100,000 files"
