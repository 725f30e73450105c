#!/bin/sh
# Runs a four-step definition over the benchmark file in the window and with quillon-batch, RUNS
# times each, and prints the medians: the window's Run against the same run without a window
# (the window's own cost; the goal: at most 1.3), the window's open, run and save against
# quillon-batch's whole job, and the longest gap in which the windows handled no event during the
# run (the goal: at most 100 ms).
# Usage: bench/ui_run.sh BUILD-DIR [RECORDS] [RUNS] [DEFINITION]
# DEFINITION replaces the four steps (run from its folder when its steps read data files there:
# cd data && ../bench/ui_run.sh ../build/release 1000000 3 Default.def). With BEFORE=BUILD-DIR set,
# that build's window runs in turn with this one's, and its medians are printed after them.
set -eu
build=${1:?usage: bench/ui_run.sh BUILD-DIR [RECORDS] [RUNS] [DEFINITION]}
records=${2:-1000000}
runs=${3:-5}
definition=${4:-}
out=$(dirname "$0")/out
mkdir -p "$out"
file=$out/records-$records.csv
[ -f "$file" ] || "$build/bench/quillon-gen" "$records" "$file"
# Width, hyphens out of field 4, sort on 2 and 4 with duplicates removed, select on field 2.
printf '%b' '1,0,0,All,,,\r\n4,0,2,4,-|\x81\x7c|\x81\x5d,,\r\n5,0,16,"2,4",,,\r\n6,0,0,2,\x93\x63,,\r\n' \
    > "$out/four.def"
[ -n "$definition" ] || definition=$out/four.def

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
seconds() { # seconds of one command's wall time
    start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

before=${BEFORE:-}
: > "$out/ui-run.txt"; : > "$out/headless-run.txt"; : > "$out/batch-four.txt"
: > "$out/ui-run-before.txt"
i=0
while [ $i -lt "$runs" ]; do
    "$build/bench/quillon-bench-ui-run" "$file" "$definition" >> "$out/ui-run.txt" 2>/dev/null
    [ -z "$before" ] ||
        "$before/bench/quillon-bench-ui-run" "$file" "$definition" >> "$out/ui-run-before.txt" 2>/dev/null
    seconds "$build/src/cli/quillon-batch" --def "$definition" --output "$out/batch.out" "$file" \
        >> "$out/batch-four.txt"
    "$build/bench/quillon-bench-run-headless" "$file" "$definition" >> "$out/headless-run.txt"
    i=$((i + 1))
done
run_s=$(field run_s < "$out/ui-run.txt" | median)
job_s=$(awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
               printf "%.4f\n", v["open_s"] + v["run_s"] + v["save_s"] }' "$out/ui-run.txt" | median)
gap_ms=$(field longest_gap_ms < "$out/ui-run.txt" | median)
worst_gap_ms=$(field longest_gap_ms < "$out/ui-run.txt" | sort -n | tail -n 1)
handled=$(field handled < "$out/ui-run.txt" | median)
four_s=$(median < "$out/batch-four.txt")
headless_s=$(field run_s < "$out/headless-run.txt" | median)
echo "file: $file ($records records), median of $runs runs"
echo "window open + run + save: ${job_s} s"
echo "window run: ${run_s} s; events handled ${handled} times; longest gap ${gap_ms} ms (worst ${worst_gap_ms} ms)"
echo "the same run without a window: ${headless_s} s; quillon-batch, read + steps + write: ${four_s} s"
awk -v j="$job_s" -v w="$run_s" -v h="$headless_s" -v f="$four_s" \
    'BEGIN { printf "window run / headless run: %.3f; window job / batch job: %.3f\n", w / h, j / f }'
if [ -n "$before" ]; then
    for key in run_s longest_gap_ms maxrss_kib; do
        printf '%s: %s (this build) against %s (%s)\n' "$key" \
            "$(field $key < "$out/ui-run.txt" | median)" \
            "$(field $key < "$out/ui-run-before.txt" | median)" "$before"
    done
fi
rm -f "$out/batch.out" "$file.out"
