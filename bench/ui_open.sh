#!/bin/sh
# Opens the benchmark file in the window and reads it headless, RUNS times each, and prints the
# medians and the window's ratios to the headless read (the goal: both at most 1.2).
# Usage: bench/ui_open.sh BUILD-DIR [RECORDS] [RUNS] [WIDTHxHEIGHT]
# The window has the first run's size (488 x 420) unless a size is given.
set -eu
build=${1:?usage: bench/ui_open.sh BUILD-DIR [RECORDS] [RUNS]}
records=${2:-1000000}
runs=${3:-5}
size=${4:-}
out=$(dirname "$0")/out
mkdir -p "$out"
file=$out/records-$records.csv
[ -f "$file" ] || "$build/bench/quillon-gen" "$records" "$file"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

: > "$out/headless.txt"
: > "$out/window.txt"
i=0
while [ $i -lt "$runs" ]; do
    "$build/bench/quillon-bench-ui-headless" "$file" >> "$out/headless.txt"
    "$build/bench/quillon-bench-ui-open" "$file" 0 $size >> "$out/window.txt" 2>/dev/null
    i=$((i + 1))
done
read_s=$(field read_s < "$out/headless.txt" | median)
read_kib=$(field maxrss_kib < "$out/headless.txt" | median)
ready_s=$(field ready_s < "$out/window.txt" | median)
ready_kib=$(field maxrss_kib < "$out/window.txt" | median)
last_ms=$(field last_row_ms < "$out/window.txt" | median)
page_ms=$(field page_down_ms < "$out/window.txt" | median)
echo "file: $file ($(wc -c < "$file") bytes, $records records), median of $runs runs"
echo "headless read: ${read_s} s, peak ${read_kib} KiB"
echo "window open:   ${ready_s} s, peak ${ready_kib} KiB${size:+ (window $size)}"
echo "last row drawn in ${last_ms} ms, page down drawn in ${page_ms} ms"
awk -v a="$ready_s" -v b="$read_s" -v c="$ready_kib" -v d="$read_kib" \
    'BEGIN { printf "ratios: time %.3f, memory %.3f\n", a / b, c / d }'
