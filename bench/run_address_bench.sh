#!/usr/bin/env bash
# run_address_bench.sh: the address step against a width conversion of the same generated file,
# through quillon-batch, with one thread and with JOBS threads; and the levels its addresses
# reach.
#
#   bench/run_address_bench.sh BUILD_DIR
#
# Environment: RECORDS (default 1000000), RUNS (timed runs per command, the median is shown;
# default 5), JOBS (the threads of the second round, default: the processors), WORK (scratch
# folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in its subfolder address/ and
# removes it at the end unless KEEP=1).
# Targets: the address step takes at most 2 x the width conversion's time and at most 64 MB of
# peak memory above it. Builds nothing: BUILD_DIR must hold quillon-batch, quillon-gen and the
# postal table data/Postal.txt (scripts/install-deps.sh fetches what it is built from).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] || {
    echo "usage: $0 BUILD_DIR" >&2
    exit 64
}
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")
batch=$build/src/cli/quillon-batch
gen=$build/bench/quillon-gen
postal=$build/data/Postal.txt
for file in "$batch" "$gen" "$postal"; do
    [ -e "$file" ] || {
        echo "$0: $file is missing (build it first; Postal.txt needs scripts/install-deps.sh)" >&2
        exit 2
    }
done

records=${RECORDS:-1000000}
runs=${RUNS:-5}
jobs=${JOBS:-$(nproc)}
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/address
mkdir -p "$work"
if [ "${KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"
# The steps find their tables in the working directory first.
cp "$postal" "$source_dir/data/Itaiji.txt" .

"$gen" "$records" data.csv
file_mb=$(awk -v b="$(stat -c %s data.csv)" 'BEGIN { printf "%.1f", b / 1e6 }')
cat data.csv >/dev/null

# Fields of the generated records: 4 postal code, 5 address, 8 company (the level goes there in
# the levels run, which keeps its output apart).
printf '1,0,0,All,,,\r\n' >width.def
printf '7,0,0,5,4,,\r\n' >address.def
printf '7,2,0,5,4,8,\r\n' >levels.def

# measure DEF JOBS: median wall seconds in M_SECONDS, the largest peak resident set (KB) in M_KB.
measure() {
    local times=() peaks=() start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        /usr/bin/time -o run.time -f '%M' "$batch" --def "$1.def" --jobs "$2" --output "$1.out" \
            data.csv
        end=$(date +%s%N)
        times+=("$(((end - start) / 1000000))")
        peaks+=("$(tail -n 1 run.time)")
    done
    M_SECONDS=$(printf '%s\n' "${times[@]}" | bench_median 1000 %.3f)
    M_KB=$(printf '%s\n' "${peaks[@]}" | bench_max)
}

misses=0
echo "address step against a width conversion: $records records, $file_mb MB, median of $runs runs"
printf '%-6s %10s %10s %7s %10s %10s %9s  %s\n' jobs "width s" "address s" ratio "width MB" \
    "address MB" "above MB" "target (<= 2x, <= 64 MB above)"
for j in 1 "$jobs"; do
    measure width "$j"
    width_s=$M_SECONDS
    width_kb=$M_KB
    measure address "$j"
    line=$(awk -v j="$j" -v ws="$width_s" -v as="$M_SECONDS" -v wk="$width_kb" -v ak="$M_KB" \
        'BEGIN {
            r = as / ws; above = (ak - wk) / 1024
            printf "%-6s %10.3f %10.3f %7.2f %10.1f %10.1f %9.1f  %s", j, ws, as, r, wk / 1024,
                ak / 1024, above, (r <= 2 && above <= 64) ? "met" : "MISSED"
        }')
    echo "$line"
    case $line in *MISSED) misses=$((misses + 1)) ;; esac
done

# The levels of the generated addresses (the last field of every record of the levels run).
"$batch" --def levels.def --output levels.out data.csv
echo "levels of the generated addresses (records per level; a contradicting code marks its level):"
awk -F, '{ print $NF }' levels.out | tr -d '\r' | LC_ALL=C sort | uniq -c |
    iconv -f cp932 -t utf-8 | sed 's/^/    /'
[ "$misses" -eq 0 ]
