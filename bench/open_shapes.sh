#!/usr/bin/env bash
# Opening saved scans of different shapes, as a whole program: `voluscope open F export
# Summary /dev/null` and the same with "Simple file list" (a path per file). Shapes, made
# here as ncdu JSON: COUNT files in one folder (flat) against the same files in 1,000
# folders (spread); a chain of 2,000 folders of 50 files (chain); a chain of LONG folders
# with 30,000-byte names and one file each (long names: the paths are long, so the list's
# output grows with the square of the depth, the summary's does not). Prints the median
# wall time and the median CPU time (user + system) of RUNS runs per shape and export; the
# CPU time is the figure to compare on a busy machine. Siblings and depth must cost each
# element the same: flat about as fast as spread, chain's summary as fast as spread's.
#   COUNT=1000000 LONG=1000 RUNS=3 bench/open_shapes.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${PACKAGES[@]}" time
configure_and_build "$BUILD_DIR"

RUNS="${RUNS:-3}"
COUNT="${COUNT:-1000000}"
LONG="${LONG:-1000}"
VOLUSCOPE="${VOLUSCOPE:-$BUILD_DIR/voluscope}" # another build to compare: VOLUSCOPE=path
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

HEADER='[1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},'

# flat|spread COUNT: files with random sizes in one folder or in 1,000 folders.
make_files() {
    awk -v shape="$1" -v count="$2" -v header="$HEADER" 'BEGIN {
        srand(1); print header; printf "[{\"name\":\"/bench\"}"
        folders = shape == "flat" ? 1 : 1000; per = int(count / folders)
        for (d = 0; d < folders; ++d) {
            if (shape != "flat") printf ",\n[{\"name\":\"d%d\"}", d
            for (i = 0; i < per; ++i)
                printf ",\n{\"name\":\"f%d\",\"asize\":%d,\"dsize\":%d}", i, int(rand() * 1048576), 4096 * (1 + int(rand() * 255))
            if (shape != "flat") printf "]"
        }
        print "]]"
    }'
}

# chain LEVELS FILES NAMELENGTH: a chain of folders, FILES files in each.
make_chain() {
    awk -v levels="$1" -v files="$2" -v namelen="$3" -v header="$HEADER" 'BEGIN {
        print header; printf "[{\"name\":\"/chain\"}"
        pad = ""; for (i = 0; i < namelen; ++i) pad = pad "x"
        for (d = 0; d < levels; ++d) {
            printf ",\n[{\"name\":\"%d%s\"}", d, pad
            for (i = 0; i < files; ++i) printf ",{\"name\":\"f%d.txt\",\"asize\":%d,\"dsize\":4096}", i, i * 10 + 1
        }
        for (d = 0; d < levels; ++d) printf "]"
        print "]]"
    }'
}

make_files flat "$COUNT" > "$WORK/flat.json"
make_files spread "$COUNT" > "$WORK/spread.json"
make_chain 2000 50 5 > "$WORK/chain.json"
make_chain "$LONG" 1 30000 > "$WORK/long.json"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-8s %-18s %10s %10s\n' shape export "wall s" "cpu s"
for shape in flat spread chain long; do
    for export in "Summary" "Simple file list"; do
        walls=() cpus=()
        for ((run = 0; run < RUNS; ++run)); do
            /usr/bin/time -f '%e %U %S' -o "$WORK/time" "$VOLUSCOPE" open "$WORK/$shape.json" \
                export "$export" /dev/null > /dev/null 2>&1
            read -r wall user system < "$WORK/time"
            walls+=("$wall")
            cpus+=("$(awk -v user="$user" -v sys="$system" 'BEGIN { printf "%.2f", user + sys }')")
        done
        printf '%-8s %-18s %10s %10s\n' "$shape" "$export" \
            "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)"
    done
done
