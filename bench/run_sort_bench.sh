#!/bin/sh
# The sort with duplicate removal (5,0,16,"2,4": name, then postal code) through quillon-batch at
# --jobs 1, 4 and every processor, on a generated file of each size in SIZES (default 1,000,000
# and 10,000,000 records), RUNS times each (default 3), the runs of the three settings taken in
# turn: the best and the slowest wall time and the largest peak resident set (GNU time) against
# the file's size. The target: at most 2 × the file at every setting. Every output must be the
# same bytes.
# Usage: bench/run_sort_bench.sh BUILD-DIR        (a Release build; WORK, KEEP as elsewhere)
set -eu
build=${1:?usage: bench/run_sort_bench.sh BUILD-DIR}
batch=$build/src/cli/quillon-batch
gen=$build/bench/quillon-gen
sizes=${SIZES:-1000000 10000000}
runs=${RUNS:-3}
all=$(nproc)
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/sort
mkdir -p "$work"
printf '5,0,16,"2,4",,,\r\n' > "$work/sort.def"

for records in $sizes; do
    file=$work/records-$records.csv
    [ -f "$file" ] || "$gen" "$records" "$file"
    cat "$file" > /dev/null
    bytes=$(wc -c < "$file")
    echo "$records records, $bytes bytes; load $(cut -d' ' -f1-3 /proc/loadavg)"
    : > "$work/times.txt"
    i=0
    while [ $i -lt "$runs" ]; do
        for jobs in 1 4 "$all"; do
            /usr/bin/time -f "$jobs %e %M" -a -o "$work/times.txt" \
                "$batch" --def "$work/sort.def" --jobs "$jobs" --output "$work/out-$jobs.csv" "$file"
        done
        i=$((i + 1))
    done
    for jobs in 1 4 "$all"; do
        cmp -s "$work/out-1.csv" "$work/out-$jobs.csv" || { echo "jobs $jobs: other bytes"; exit 1; }
        awk -v j="$jobs" -v b="$bytes" '$1 == j {
                if (n == 0 || $2 < lo) lo = $2; if ($2 > hi) hi = $2; if ($3 > m) m = $3; n++ }
            END { printf "  --jobs %-3s %6.2f to %6.2f s, peak %7.0f MiB, %.2f x the file\n",
                         j, lo, hi, m / 1024, m * 1024 / b }' "$work/times.txt"
    done
    rm -f "$work"/out-*.csv
done
[ "${KEEP:-0}" = 1 ] || rm -rf "$work"
