#!/usr/bin/env bash
# run_load_bench.sh: the largest inputs we promise to hold, timed, with their peak memory.
#
#   bench/run_load_bench.sh BUILD_DIR
#
# Rows: RECORDS generated records (default 10,000,000, about 1.4 GB) read and written back, and
# run through data/Default.def followed by a sort; one line of 100 MB as one field, as 26 million
# fields and as 100 million empty fields; files of only CR bytes, of only 0x1A bytes and of zero
# bytes in three sizes each, whose times must grow in step with their size.
# Environment: RECORDS, WORK (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the script
# works in its subfolder load/ and removes it at the end unless KEEP=1).
# Builds nothing: quillon-batch, quillon-gen and quillon-bench-csv must exist in BUILD_DIR (a
# Release build).
set -euo pipefail

[ $# -eq 1 ] || {
    echo "usage: $0 BUILD_DIR" >&2
    exit 64
}
build=$(realpath "$1")
batch=$build/src/cli/quillon-batch
gen=$build/bench/quillon-gen
csv=$build/bench/quillon-bench-csv
for tool in "$batch" "$gen" "$csv"; do
    [ -x "$tool" ] || {
        echo "$0: $tool is missing (build it first)" >&2
        exit 2
    }
done
[ -x /usr/bin/time ] || {
    echo "$0: GNU time (/usr/bin/time) is needed for the peak memory" >&2
    exit 2
}
data=$(realpath "$(dirname "$0")/../data")
records=${RECORDS:-10000000}
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/load
mkdir -p "$work"
if [ "${KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# measure FILE COMMAND...: runs the command once and prints "seconds peak_kib peak/file".
measure() {
    local file=$1
    shift
    local bytes
    bytes=$(stat -c %s "$file")
    /usr/bin/time -o time.txt -f '%e %M' "$@" >/dev/null 2>command.err || {
        echo "failed: $* ($(cat command.err))" >&2
        return 1
    }
    read -r seconds kib <time.txt
    awk -v s="$seconds" -v k="$kib" -v b="$bytes" \
        'BEGIN { printf "%8.2f s %9.0f MB %6.2f x", s, k / 1024, k * 1024 / (b > 0 ? b : 1) }'
}
row() { printf '| %-40s | %12s | %s |\n' "$1" "$2" "$3"; }
mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f MB", b / 1e6 }'; }

echo "| Case | File | Time, peak resident, peak / file |"
echo "|---|---|---|"

# --- Generated records ----------------------------------------------------------------------
"$gen" "$records" records.csv
cat records.csv >/dev/null
row "$records records: read + write" "$(mb records.csv)" "$(measure records.csv "$csv" records.csv out.csv)"
cmp -s records.csv out.csv || echo "read + write did not give the file back" >&2
rm -f out.csv
cp "$data/Itaiji.txt" "$data/SpKanji.txt" .
{ cat "$data/Default.def"; printf '5,0,16,"2,4",,,\r\n'; } >default_sort.def
row "$records records: Default.def + sort" "$(mb records.csv)" \
    "$(measure records.csv "$batch" --def default_sort.def --output out.csv records.csv)"
rm -f out.csv records.csv

# --- One line of 100 MB ---------------------------------------------------------------------
head -c 100000000 /dev/zero | tr '\0' 'x' >line_one_field.csv
{ yes 'abc,' || true; } | head -n 26000000 | tr -d '\n' >line_26m_fields.csv
head -c 100000000 /dev/zero | tr '\0' ',' >line_100m_empty.csv
for f in line_one_field line_26m_fields line_100m_empty; do
    row "$f: read + write" "$(mb $f.csv)" "$(measure $f.csv "$csv" $f.csv out.csv)"
    rm -f out.csv
done
rm -f line_*.csv

# --- Degenerate files: the time must grow with the size, not faster -------------------------
for size in 10 20 40; do
    head -c $((size * 1000000)) /dev/zero | tr '\0' '\r' >only_cr.csv
    row "only CR, $size MB" "$(mb only_cr.csv)" "$(measure only_cr.csv "$csv" only_cr.csv out.csv)"
done
for size in 25 50 100; do
    head -c $((size * 1000000)) /dev/zero | tr '\0' '\032' >only_eof.csv
    row "only 0x1A, $size MB" "$(mb only_eof.csv)" "$(measure only_eof.csv "$csv" only_eof.csv out.csv)"
    head -c $((size * 1000000)) /dev/zero >only_nul.csv
    row "only zero bytes, $size MB" "$(mb only_nul.csv)" "$(measure only_nul.csv "$csv" only_nul.csv out.csv)"
    { head -c $((size * 500000)) /dev/zero; { yes 'a,b' || true; } | head -n $((size * 100000)) | sed 's/$/\r/'; } >nul_lines.csv
    row "zero bytes then lines, $size MB" "$(mb nul_lines.csv)" "$(measure nul_lines.csv "$csv" nul_lines.csv out.csv)"
done
rm -f only_*.csv nul_lines.csv out.csv
