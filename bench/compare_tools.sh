#!/usr/bin/env bash
# Whole-program comparison on generated trees: `voluscope scan T export Summary /dev/null`
# against `ncdu -0 -o /dev/null T`, `gdu -n -p T` and `du -s T`, and against the floor of
# this machine (bench_floor_walker: getdents64 and fstatat on two threads, keeping nothing),
# on a warm cache (a walk of the tree before every run), in interleaved rounds (each round
# runs every tool once). Per tree it prints each tool's median wall time, voluscope's ratio
# to each (the median of the rounds' ratios, with their spread), and the peak resident
# memory per element net of each program's baseline on an empty folder: voluscope's (one
# view) next to ncdu's interactive browser (ncdu run in a terminal that answers "q" once the
# scan is done).
# SHAPES lists the trees (bench_make_bench_tree makes each once):
#   sized:N          N files in folders of 45, sizes 0..1 MB
#   varied:N         N files of varied names and sizes in folders of varied width and depth
#   flat:N           N files of varied names and sizes in one folder
#   chain:LEVELS:N   about N elements in a chain of LEVELS folders
#   bench            the benchmark tree with one folder of 100,000 files
#   SHAPES="sized:1000000 chain:2000:100000" RUNS=5 bench/compare_tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${PACKAGES[@]}" ncdu gdu time bc bsdutils
configure_and_build "$BUILD_DIR"

RUNS="${RUNS:-3}"
SHAPES="${SHAPES:-sized:100000 sized:1000000 varied:1000000 flat:100000 chain:100:100000 chain:2000:100000 chain:20000:40000 bench}"
VOLUSCOPE="${VOLUSCOPE:-$BUILD_DIR/voluscope}" # another build to compare: VOLUSCOPE=path
MAKE_TREE="$BUILD_DIR/bench/bench_make_bench_tree"
FLOOR="$BUILD_DIR/bench/bench_floor_walker"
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


spread_of_ratios() { # spread_of_ratios A B: "median (min-max)" of the rounds' A/B ratios
    paste -d' ' "$WORK/$1" "$WORK/$2" | awk '{ printf "%.3f\n", $1 / $2 }' | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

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
    : > "$WORK/voluscope" ; : > "$WORK/ncdu" ; : > "$WORK/gdu" ; : > "$WORK/du" ; : > "$WORK/floor"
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
        du -s "$tree" > /dev/null
        seconds_of "$FLOOR" "$tree" >> "$WORK/floor"
    done
    local v n g d f
    v=$(median < "$WORK/voluscope"); n=$(median < "$WORK/ncdu"); g=$(median < "$WORK/gdu"); d=$(median < "$WORK/du")
    f=$(median < "$WORK/floor")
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
    printf '  %-44s %8s s\n' "floor (bench_floor_walker T)" "$f"
    echo "  voluscope time ratio (median of rounds, spread): to ncdu $(spread_of_ratios voluscope ncdu)," \
        "to the floor $(spread_of_ratios voluscope floor), to gdu $(spread_of_ratios voluscope gdu)," \
        "to du $(spread_of_ratios voluscope du); ncdu to the floor $(spread_of_ratios ncdu floor)"
    echo "  net peak RSS per element: voluscope $(per_element "$peak" "$VOLUSCOPE_BASE" "$elements") B," \
        "ncdu interactive $(per_element "$ncdu_peak" "$NCDU_BASE" "$elements") B"
}

for shape in $SHAPES; do
    IFS=: read -r kind first second <<< "$shape"
    case "$kind" in
    sized) compare_on "$("$MAKE_TREE" "$first")" "$first files in folders of 45" ;;
    varied) compare_on "$("$MAKE_TREE" varied "$first")" "$first files of varied names, sizes and folders" ;;
    flat) compare_on "$("$MAKE_TREE" flat "$first")" "$first files of varied names and sizes in one folder" ;;
    chain) compare_on "$("$MAKE_TREE" chain "$first" "$second")" "about $second elements in a chain of $first folders" ;;
    bench) compare_on "$("$MAKE_TREE")" "benchmark tree with one folder of 100,000 files" ;;
    *) echo "unknown shape $shape" >&2; exit 2 ;;
    esac
done
