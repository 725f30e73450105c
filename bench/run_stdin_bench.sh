#!/usr/bin/env bash
# run_stdin_bench.sh: quillon-batch as a filter, standard input to standard output, against the
# same file named on the command line: wall time, peak resident memory for two input sizes (it
# must not grow with the input), what standard error says, and how soon a closed reader ends it.
#
#   bench/run_stdin_bench.sh BUILD_DIR
#
# Environment: RECORDS (the smaller input, default 1000000; the larger is four times it), WORK
# (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in its subfolder
# stdin/ and removes it at the end unless KEEP=1). Builds nothing.
set -euo pipefail

[ $# -eq 1 ] || {
    echo "usage: $0 BUILD_DIR" >&2
    exit 64
}
batch=$(realpath "$1/src/cli/quillon-batch")
gen=$(realpath "$1/bench/quillon-gen")
for tool in "$batch" "$gen"; do
    [ -x "$tool" ] || {
        echo "$0: $tool is missing (build it first)" >&2
        exit 2
    }
done
records=${RECORDS:-1000000}
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/stdin
mkdir -p "$work"
if [ "${KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# Hyphens out of every field (a pattern step, which streams), and the same with a header line
# (which may start over when a late record has more fields, so standard input is kept).
printf '4,0,2,All,-,,\r\n' >pattern.def
"$gen" "$records" small.csv
"$gen" $((records * 4)) large.csv
cat small.csv large.csv >/dev/null

measure() { # label, command...
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o time.txt "$@" 2>err.txt >/dev/null || true
    read -r seconds kilobytes <time.txt
    printf '%-34s %8s s %8d MB peak  %s\n' "$label" "$seconds" $((kilobytes / 1024)) \
        "$(grep -c 'temporary file' err.txt || true) notices"
}

for file in small.csv large.csv; do
    mb=$(($(stat -c %s "$file") / 1000000))
    echo "== $file ($mb MB)"
    measure "named file, --output /dev/null" "$batch" --def pattern.def --output /dev/null "$file"
    measure "pipe in, pipe out" bash -c "cat $file | $batch --def pattern.def - | cat >/dev/null"
    measure "pipe in, pipe out, --jobs 1" \
        bash -c "cat $file | $batch --def pattern.def --jobs 1 - | cat >/dev/null"
    measure "pipe, --header (input kept)" \
        bash -c "cat $file | $batch --def pattern.def --header - 2>&1 >/dev/null | cat >&2"
done

echo "== a reader that stops after one line, endless input"
start=$(date +%s.%N)
status=$(bash -c "yes \"\$(printf 'a-b,c\r')\" | $batch --def pattern.def - 2>/dev/null | head -n 1 \
    >/dev/null; echo \${PIPESTATUS[1]}")
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v st="$status" \
    'BEGIN { printf "exit status %s after %.2f s\n", st, e - s }'
