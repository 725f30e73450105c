#!/usr/bin/env bash
# run_scale_bench.sh: quillon-batch at scale, on one thread and on every core, beside the tool a
# user would reach for instead, in the same run on the same bytes; then the cluster driver on a
# local Dask cluster of 1, 2 and 4 workers.
#
#   bench/run_scale_bench.sh BUILD_DIR
#
# Environment: SIZES (records per file, default "1000000 10000000"), RUNS (timed runs, the median
# is shown; default 3), DASK_SIZE (records for the cluster rows, default 1000000; 0 leaves them
# out), WORK (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in its
# subfolder scale/ and removes it at the end unless KEEP=1). Peers that are missing are left out.
# Builds nothing. The machine's load is printed with the table: compare ratios of one run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 64; }
batch=$(realpath "$1/src/cli/quillon-batch")
gen=$(realpath "$1/bench/quillon-gen")
driver=$(realpath "$(dirname "$0")/../contrib/dask/quillon_dask.py")
data_dir=$(realpath "$(dirname "$0")/../data")
sizes=${SIZES:-"1000000 10000000"}
runs=${RUNS:-3}
dask_size=${DASK_SIZE:-1000000}
cores=$(nproc)
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/scale
mkdir -p "$work"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$data_dir/Itaiji.txt" "$data_dir/SpKanji.txt" "$data_dir/Default.def" .
have() { command -v "$1" >/dev/null 2>&1; }

# Definitions, code page 932 bytes: 0x81 0x7C full-width hyphen-minus, 0x81 0x5D hyphen, 0x93 0x63
# the kanji for "rice field".
def() { printf '%b' "$2" >"$1.def"; }
def empty ''
def width '1,0,0,All,,,\r\n'
def kana '1,4,0,All,,,\r\n'
def pattern '4,0,2,All,-|\x81\x7c|\x81\x5d,,\r\n'
def select '6,0,0,2,\x93\x63,,\r\n'
def sort '5,0,16,"2,4",,,\r\n'
def four '1,0,0,All,,,\r\n1,4,0,All,,,\r\n4,0,2,All,-|\x81\x7c|\x81\x5d,,\r\n6,0,0,2,\x93\x63,,\r\n'

# measure COMMAND...: median wall seconds of RUNS runs in M_S, largest peak resident KB in M_KB;
# standard output goes to out.bin. Any exit status is accepted (an empty definition exits 1).
measure() {
    local times=() peaks=() start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        /usr/bin/time -o time.txt -f '%M' "$@" >out.bin 2>err.txt || true
        end=$(date +%s%N)
        times+=("$(((end - start) / 1000000))")
        peaks+=("$(tail -n 1 time.txt)")
    done
    M_S=$(printf '%s\n' "${times[@]}" | bench_median 1000 %.3f)
    M_KB=$(printf '%s\n' "${peaks[@]}" | bench_max)
}

rows=()
# row CASE JOBS OURS_S OURS_KB PEER PEER_S TARGET
row() {
    rows+=("$(awk -v c="$1" -v j="$2" -v o="$3" -v k="$4" -v p="$5" -v ps="$6" -v t="$7" \
        -v fb="$file_bytes" 'BEGIN {
            r = o > 0 ? ps / o : 0
            printf "%-22s %4s %8.3f %8.1f  %-34s %8.3f %7.2f  %s", c, j, o, k / 1024, p, ps, r, t
        }')")
}

ours() { # NAME JOBS: quillon-batch with NAME.def on data.csv into NAME.out
    measure "$batch" --jobs "$2" --def "$1.def" --output "$1.out" data.csv
}

for n in $sizes; do
    "$gen" "$n" data.csv
    file_bytes=$(stat -c %s data.csv)
    cat data.csv >/dev/null # the page cache warm
    rows+=("--- $n records, $(awk -v b="$file_bytes" 'BEGIN { printf "%.0f", b / 1e6 }') MB; load $(cut -d' ' -f1-3 /proc/loadavg)")
    measure cp data.csv copy.csv
    cp_s=$M_S
    for jobs in 1 "$cores"; do
        ours empty "$jobs"; rw_s=$M_S
        row "read+write" "$jobs" "$M_S" "$M_KB" "cp" "$cp_s" "<= 3 x cp (ratio >= 0.33)"
        ours four "$jobs"
        row "four steps, streamed" "$jobs" "$M_S" "$M_KB" "read+write" "$rw_s" "ratio >= 0.67"
        ours Default "$jobs"
        row "data/Default.def" "$jobs" "$M_S" "$M_KB" "read+write" "$rw_s" "(24 steps)"
        if have nkf; then
            o=$M_S; ours width "$jobs"; o=$M_S; k=$M_KB
            measure nkf -S -s -Z1 data.csv
            row "width 0 (All)" "$jobs" "$o" "$k" "nkf -S -s -Z1" "$M_S" ">= 5"
            ours kana "$jobs"; o=$M_S; k=$M_KB
            measure nkf -S -s --hiragana data.csv
            row "kana 4 (All)" "$jobs" "$o" "$k" "nkf -S -s --hiragana" "$M_S" ">= 5"
        fi
        ours pattern "$jobs"; o=$M_S; k=$M_KB
        measure perl -pe 's/-|\x81\x7C|\x81\x5D//g' data.csv
        row "pattern 4 (All)" "$jobs" "$o" "$k" "perl -pe s///g" "$M_S" ">= 3"
        ours select "$jobs"; o=$M_S; k=$M_KB
        measure env LC_ALL=C gawk -F, '$2 ~ /\x93\x63/' data.csv
        row "select 6 (field 2)" "$jobs" "$o" "$k" "LC_ALL=C gawk -F," "$M_S" ">= 2"
        ours sort "$jobs"; o=$M_S; k=$M_KB
        measure env LC_ALL=C sort -s -u -t, -k2,2 -k4,4 data.csv
        row "sort 5 (2,4 unique)" "$jobs" "$o" "$k" "LC_ALL=C sort -s -u (threads)" "$M_S" ">= 2"
    done
    rows+=("    peak memory targets: streaming <= 256 MB; with a sort <= $(awk -v b="$file_bytes" 'BEGIN { printf "%.0f", 2 * b / 1048576 }') MB (2 x the file)")
done

if [ "$dask_size" -gt 0 ] && /usr/bin/python3 -c 'import distributed' 2>/dev/null; then
    "$gen" "$dask_size" data.csv
    file_bytes=$(stat -c %s data.csv)
    rows+=("--- cluster driver, $dask_size records, local workers; load $(cut -d' ' -f1-3 /proc/loadavg)")
    for d in Default sort; do
        measure "$batch" --jobs 1 --def "$d.def" --output "$d.one" data.csv
        one=$M_S
        for w in 1 2 4; do
            measure /usr/bin/python3 "$driver" --def "$d.def" --local-workers "$w" \
                --quillon-batch "$batch" --output "$d.dask" data.csv
            cmp -s "$d.dask" "$d.one" || { echo "$0: the driver's $d output differs" >&2; exit 1; }
            row "dask $d" "${w}w" "$M_S" "$M_KB" "quillon-batch --jobs 1" "$one" "speed-up"
        done
    done
fi

echo
echo "ratio = peer s / ours s (above 1: quillon-batch is faster); MB = peak resident set; median of $runs"
printf '%-22s %4s %8s %8s  %-34s %8s %7s  %s\n' case jobs "ours s" "MB" peer "peer s" ratio target
printf '%s\n' "${rows[@]}"
