#!/usr/bin/env bash
# A saved scan of 1,000,000 files (bench_ncdu_load's file) opened by whole programs, in
# processor time (user + system), which other programs on a busy machine stretch less than
# wall time:
#  - `voluscope open F export Summary /dev/null`: load, the view's treemap, the export;
#  - ncdu's import into its browser (`ncdu -f F` under a pseudo-terminal, quit with q once
#    loaded): the same work of a program that keeps the tree;
#  - `ncdu -f F -o /dev/null`: ncdu streaming the file through, keeping no tree.
# Interleaved rounds; medians, the spread (lowest..highest) and the ratios against ncdu.
#   RUNS=5 bench/open_whole.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${PACKAGES[@]}" time ncdu bsdutils bc
configure_and_build "$BUILD_DIR"

RUNS="${RUNS:-5}"
VOLUSCOPE="${VOLUSCOPE:-$BUILD_DIR/voluscope}"
FILE="${VOLUSCOPE_BENCH_DIR:-/tmp}/voluscope-bench-million.json"
[ -f "$FILE" ] || "$BUILD_DIR/bench/bench_ncdu_load" 1 > /dev/null # makes the file
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# cpuOf COMMAND...: prints the user + system seconds of COMMAND.
cpuOf() {
    /usr/bin/time -f '%U %S' -o "$WORK/time" "$@" > /dev/null 2>&1 < /dev/null
    awk '{ printf "%.2f\n", $1 + $2 }' "$WORK/time"
}

# ncdu's browser quits on q; the key arrives well after the load (a late key costs no CPU).
ncduBrowse() {
    /usr/bin/time -f '%U %S' -o "$WORK/time" script -qfc "ncdu -f '$FILE'" /dev/null \
        < <(sleep "${NCDU_LOAD_SECONDS:-4}"; printf q) > /dev/null 2>&1
    awk '{ printf "%.2f\n", $1 + $2 }' "$WORK/time"
}

ours=() browse=() stream=()
for ((run = 0; run < RUNS; ++run)); do
    ours+=("$(QT_QPA_PLATFORM=offscreen cpuOf "$VOLUSCOPE" open "$FILE" export Summary /dev/null)")
    browse+=("$(ncduBrowse)")
    stream+=("$(cpuOf ncdu -f "$FILE" -o /dev/null)")
done

stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f s (%.2f..%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
OURS=$(printf '%s\n' "${ours[@]}" | median)
BROWSE=$(printf '%s\n' "${browse[@]}" | median)
STREAM=$(printf '%s\n' "${stream[@]}" | median)
echo "saved scan $FILE, processor time, median of $RUNS interleaved rounds (spread), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "voluscope open F export Summary /dev/null: $(printf '%s\n' "${ours[@]}" | stats)"
echo "ncdu -f F (browser, loaded, then q):       $(printf '%s\n' "${browse[@]}" | stats)"
echo "ncdu -f F -o /dev/null (streams, no tree):  $(printf '%s\n' "${stream[@]}" | stats)"
echo "against ncdu keeping the tree:   $(echo "$OURS / $BROWSE" | bc -l | xargs printf '%.2f') (target <= 1.20)"
echo "against ncdu streaming the file: $(echo "$OURS / $STREAM" | bc -l | xargs printf '%.2f')"
