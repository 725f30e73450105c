#!/usr/bin/env bash
# Reads and writes back generated person records with our reader and writer, and times the same
# work by cp (the floor) and by Python's csv module, all on one file in one run. The machines are
# shared and noisy, so the ratios matter more than the seconds.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench/run_csv_bench.sh [-n RECORDS] [-r ROUNDS] [-p PYTHON_ROUNDS] [-b BUILD_DIR]
                              [-w WORK_DIR] [-s SEED] [-k]
  -n  records to generate (default 1000000)
  -r  rounds of cp and of ours; the median counts (default 5)
  -p  rounds of Python, which is slow (default 3; 0 skips it)
  -b  build folder (default build/bench, configured as Release when missing)
  -w  folder for the generated and written files (default: a new one under $TMPDIR or /tmp)
  -s  generator seed (default 1)
  -k  keep the work folder
EOF
    exit 2
}

repo=$(cd "$(dirname "$0")/.." && pwd)
records=1000000
rounds=5
python_rounds=3
build="$repo/build/bench"
work=""
seed=1
keep=0
while getopts "n:r:p:b:w:s:kh" opt; do
    case $opt in
    n) records=$OPTARG ;;
    r) rounds=$OPTARG ;;
    p) python_rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    s) seed=$OPTARG ;;
    k) keep=1 ;;
    *) usage ;;
    esac
done

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_UI=OFF \
        -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target quillon-gen quillon-bench-csv >/dev/null
gen="$build/bench/quillon-gen"
ours="$build/bench/quillon-bench-csv"

if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-bench.XXXXXX")
else
    mkdir -p "$work"
fi
if [ "$keep" = 0 ]; then
    trap 'rm -rf "$work"' EXIT
fi
input="$work/records.csv"

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "nan" }'; }

start=$(now)
"$gen" "$records" "$input" "$seed"
gen_seconds=$(seconds "$start" "$(now)")
size=$(stat -c %s "$input")
cat "$input" >/dev/null # into the page cache before anything is timed

cp_times="" sync_times="" our_times="" py_times="" read_times="" save_times="" peak_kib=0
for ((round = 1; round <= rounds; ++round)); do
    rm -f "$work/cp.csv" "$work/ours.csv"

    start=$(now)
    cp "$input" "$work/cp.csv"
    cp_times+=" $(seconds "$start" "$(now)")"
    rm -f "$work/cp.csv"

    # Our save flushes the file to disk before it replaces the target; this is cp paying the same.
    start=$(now)
    cp "$input" "$work/cp.csv"
    sync "$work/cp.csv"
    sync_times+=" $(seconds "$start" "$(now)")"

    start=$(now)
    report=$("$ours" "$input" "$work/ours.csv")
    our_times+=" $(seconds "$start" "$(now)")"
    read_times+=" $(sed -n 's/.*read_s=\([0-9.]*\).*/\1/p' <<<"$report")"
    save_times+=" $(sed -n 's/.*write_s=\([0-9.]*\).*/\1/p' <<<"$report")"
    kib=$(sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p' <<<"$report")
    ((kib > peak_kib)) && peak_kib=$kib

    if ((round <= python_rounds)); then
        rm -f "$work/python.csv"
        start=$(now)
        python3 "$repo/bench/csv_python.py" "$input" "$work/python.csv"
        py_times+=" $(seconds "$start" "$(now)")"
    fi
done

same="differs"
cmp -s "$input" "$work/ours.csv" && same="identical to the input"

cp_s=$(median <<<"$cp_times")
sync_s=$(median <<<"$sync_times")
our_s=$(median <<<"$our_times")
py_s=$(median <<<"$py_times")
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

echo "file: $records records, $(mib "$size") MiB, generated in $gen_seconds s (seed $seed)"
echo "work folder: $work"
printf '%-34s %10s   %s\n' "" "median s" "all runs"
printf '%-34s %10s  %s\n' "cp" "$cp_s" "$cp_times"
printf '%-34s %10s  %s\n' "cp + sync of the copy" "$sync_s" "$sync_times"
printf '%-34s %10s  %s\n' "ours: ReadFile + SaveToFile" "$our_s" "$our_times"
printf '%-34s %10s  %s\n' "  of which ReadFile" "$(median <<<"$read_times")" "$read_times"
printf '%-34s %10s  %s\n' "  of which SaveToFile" "$(median <<<"$save_times")" "$save_times"
if [ -n "$py_times" ]; then
    printf '%-34s %10s  %s\n' "python csv (cp932)" "$py_s" "$py_times"
fi
echo
echo "ours / cp             $(ratio "$our_s" "$cp_s")   (target at most 5)"
echo "ours / (cp + sync)     $(ratio "$our_s" "$sync_s")"
if [ -n "$py_times" ]; then
    echo "python / ours         $(ratio "$py_s" "$our_s")   (target at least 10)"
fi
echo "peak memory, ours     $(mib $((peak_kib * 1024))) MiB = $(ratio $((peak_kib * 1024)) "$size") x file size   (target at most 2.5)"
echo "our output            $same"
