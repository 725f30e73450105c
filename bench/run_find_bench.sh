#!/usr/bin/env bash
# run_find_bench.sh: the main window's find bar over a generated file against quillon-batch
# selecting by the same pattern, then the grid's paints with a 3 MB field.
#
#   bench/run_find_bench.sh BUILD_DIR
#
# Environment: RECORDS (default 1000000), RUNS (timed runs per command, the median is shown;
# default 5), WORK (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in its
# subfolder find/ and removes it at the end unless KEEP=1).
# Builds nothing: quillon-batch, quillon-gen and quillon-bench-find-paint must exist.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] || {
    echo "usage: $0 BUILD_DIR" >&2
    exit 64
}
batch=$1/src/cli/quillon-batch
gen=$1/bench/quillon-gen
find=$1/bench/quillon-bench-find-paint
for tool in "$batch" "$gen" "$find"; do
    [ -x "$tool" ] || {
        echo "$0: $tool is missing or not executable (build it first)" >&2
        exit 2
    }
done
batch=$(realpath "$batch")
gen=$(realpath "$gen")
find=$(realpath "$find")

records=${RECORDS:-1000000}
runs=${RUNS:-5}
# Our own subfolder, so that cleaning up can never touch anything else in WORK.
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/find
mkdir -p "$work"
if [ "${KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

"$gen" "$records" data.csv
cat data.csv >/dev/null
cat data.csv >/dev/null


# The patterns, as a user types them (UTF-8); the definition gets their code page 932 bytes.
patterns=('田' '東京都' '[0-9]+-[0-9]+' '-|－|‐' '^$' '株式会社$')

printf '%-16s %9s %9s %9s %7s  %s\n' pattern matched "batch s" "find s" ratio met
for pattern in "${patterns[@]}"; do
    bytes=$(printf '%s' "$pattern" | iconv -f UTF-8 -t CP932)
    # Selection over all fields, OR, keeping what matched: the find bar's test.
    printf '6,0,0,All,"%s",,\r\n' "${bytes//\"/\"\"}" >select.def
    batch_times=()
    find_times=()
    matched=""
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$batch" --def select.def --output selected.csv data.csv >/dev/null 2>batch.err
        end=$(date +%s%N)
        batch_times+=("$(((end - start) / 1000))")
        line=$("$find" find data.csv "$pattern" 0 2>/dev/null)
        find_times+=("$(sed -n 's/.*find_s=\([0-9.]*\).*/\1/p' <<<"$line")")
        matched=$(sed -n 's/.*matched=\([0-9]*\).*/\1/p' <<<"$line")
    done
    selected=$(wc -l <selected.csv)
    if [ "$selected" != "$matched" ]; then
        echo "$0: the find counted $matched records for $pattern, the selection kept $selected" >&2
        exit 1
    fi
    bs=$(printf '%s\n' "${batch_times[@]}" | awk '{ print $1 / 1e6 }' | bench_median 1 %.3f)
    fs=$(printf '%s\n' "${find_times[@]}" | bench_median 1 %.3f)
    ratio=$(awk -v f="$fs" -v b="$bs" 'BEGIN { printf "%.3f", f / b }')
    met=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "yes" : "no") }')
    printf '%-16s %9s %9s %9s %7s  %s\n' "$pattern" "$matched" "$bs" "$fs" "$ratio" "$met"
done

echo
echo "paints with a 3.3 MB field (target: every paint under 50 ms):"
"$find" paint 3300000 2>/dev/null
