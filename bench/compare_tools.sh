#!/usr/bin/env bash
# Whole-program comparison on the generated 200,000-file tree (one folder of 100,000 files):
# `voluscope scan T export Summary /dev/null` against `du -s T`, `ncdu -0 -o /dev/null T`
# and `gdu -n -p T`, in one run on a warm cache. Prints median wall times, the ratios
# against ncdu, and voluscope's peak resident memory per element net of its baseline (the
# same command on an empty folder).
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${PACKAGES[@]}" ncdu gdu time bc
configure_and_build "$BUILD_DIR"

RUNS="${RUNS:-5}"
VOLUSCOPE="$BUILD_DIR/voluscope"
TREE="$("$BUILD_DIR/bench/bench_make_bench_tree")"
EMPTY="$(mktemp -d)"
trap 'rm -rf "$EMPTY"' EXIT

seconds_of() { # wall time of a command, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median_of() { # median wall time over RUNS runs
    local times=() i
    for ((i = 0; i < RUNS; i++)); do
        times+=("$(seconds_of "$@")")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'
}

peak_kb() { # peak resident set of a command, in KB
    /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1
}

du -s "$TREE" > /dev/null # warm the cache
ELEMENTS=$(find "$TREE" | wc -l)

VOLUSCOPE_S=$(median_of "$VOLUSCOPE" scan "$TREE" export Summary /dev/null)
DU_S=$(median_of du -s "$TREE")
NCDU_S=$(median_of ncdu -0 -o /dev/null "$TREE")
GDU_S=$(median_of gdu -n -p "$TREE")

PEAK=$(peak_kb "$VOLUSCOPE" scan "$TREE" export Summary /dev/null)
BASELINE=$(peak_kb "$VOLUSCOPE" scan "$EMPTY" export Summary /dev/null)

echo "tree: $TREE ($ELEMENTS elements), median of $RUNS runs, warm cache"
printf '%-42s %8s s   ratio to ncdu %s\n' "voluscope scan T export Summary /dev/null" "$VOLUSCOPE_S" \
    "$(echo "$VOLUSCOPE_S / $NCDU_S" | bc -l | xargs printf '%.2f')"
printf '%-42s %8s s   ratio to ncdu %s\n' "du -s T" "$DU_S" "$(echo "$DU_S / $NCDU_S" | bc -l | xargs printf '%.2f')"
printf '%-42s %8s s   ratio to ncdu %s\n' "ncdu -0 -o /dev/null T" "$NCDU_S" "1.00"
printf '%-42s %8s s   ratio to ncdu %s\n' "gdu -n -p T" "$GDU_S" "$(echo "$GDU_S / $NCDU_S" | bc -l | xargs printf '%.2f')"
echo "voluscope peak RSS: ${PEAK} KB, baseline on an empty folder ${BASELINE} KB"
echo "net peak RSS per element: $(echo "($PEAK - $BASELINE) * 1024 / $ELEMENTS" | bc -l | xargs printf '%.1f') bytes (target <= 300)"
