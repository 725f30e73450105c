#!/usr/bin/env bash
# run_prepared_bench.sh: the steps that read the table file and the list file, through
# quillon-batch over one generated file in small chunks and in the default ones: the time of
# each, and (when strace is installed) how often each data file is opened.
#
#   bench/run_prepared_bench.sh BUILD_DIR
#   bench/run_prepared_bench.sh QUILLON_BATCH QUILLON_GEN
#
# Environment: RECORDS (default 195000, about 27 MB), RUNS (timed runs per row, the median is
# shown; default 5), CHUNK (the small chunk's bytes, default 4096), JOBS (default 4), WORK
# (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in its subfolder
# prepared/ and removes it at the end unless KEEP=1). Builds nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

case $# in
1)
    batch=$1/src/cli/quillon-batch
    gen=$1/bench/quillon-gen
    ;;
2)
    batch=$1
    gen=$2
    ;;
*)
    echo "usage: $0 BUILD_DIR | $0 QUILLON_BATCH QUILLON_GEN" >&2
    exit 64
    ;;
esac
for tool in "$batch" "$gen"; do
    [ -x "$tool" ] || {
        echo "$0: $tool is missing or not executable (build it first)" >&2
        exit 2
    }
done
batch=$(realpath "$batch")
gen=$(realpath "$gen")
data=$(realpath "$(dirname "$0")/../data")

records=${RECORDS:-195000}
runs=${RUNS:-5}
chunk=${CHUNK:-4096}
jobs=${JOBS:-4}
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/prepared
mkdir -p "$work"
if [ "${KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

"$gen" "$records" in.csv
cp "$data/Itaiji.txt" "$data/SpKanji.txt" .
# Symbols to half width and variants (the table file), then the list file.
printf '1,1,0,All,,,\r\n2,0,0,All,,,\r\n3,0,0,All,SpKanji.txt,,\r\n' >files.def
cat in.csv >/dev/null
echo "$records records, $(stat -c %s in.csv) bytes, $jobs threads"

# The median of `runs` wall times of one command, in seconds.
median() {
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')")
    done
    printf '%s\n' "${times[@]}" | bench_median 1 %.3f
}

for bytes in "$chunk" 1048576; do
    run=("$batch" --def files.def --jobs "$jobs" --chunk-bytes "$bytes" --output out.csv in.csv)
    line="chunks of $bytes bytes: $(median "${run[@]}") s"
    if command -v strace >/dev/null 2>&1; then
        strace -f -e trace=openat -o opens.txt "${run[@]}" >/dev/null
        line+=", Itaiji.txt opened $(grep -c 'Itaiji.txt' opens.txt) times"
        line+=", SpKanji.txt $(grep -c 'SpKanji.txt' opens.txt) times"
    fi
    echo "$line"
done
