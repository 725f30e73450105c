#!/usr/bin/env bash
# run_phone_bench.sh: the phone-number step on generated phone fields, on one thread against the
# same conversion by python3-phonenumbers in one process, and on every core against a width
# conversion of the same file.
#
#   bench/run_phone_bench.sh BUILD_DIR
#
# Environment: RECORDS (phone fields, default 1000000), RUNS (timed runs per command, the median
# is shown; default 3), JOBS (threads of the every-core runs, default nproc), WORK (scratch
# folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in its subfolder phone/ and
# removes it at the end unless KEEP=1). Builds nothing; needs python3-phonenumbers
# (scripts/install-deps.sh bench).
set -euo pipefail

[ $# -eq 1 ] || {
    echo "usage: $0 BUILD_DIR" >&2
    exit 64
}
here=$(cd "$(dirname "$0")" && pwd)
batch=$(realpath "$1/src/cli/quillon-batch")
gen=$(realpath "$1/bench/quillon-gen")
python=/usr/bin/python3
"$python" -c 'import phonenumbers' 2>/dev/null || {
    echo "$0: python3-phonenumbers is missing (scripts/install-deps.sh bench)" >&2
    exit 2
}
records=${RECORDS:-1000000}
runs=${RUNS:-3}
jobs=${JOBS:-$(nproc)}
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/phone
mkdir -p "$work"
if [ "${KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# The generator's phone field (the sixth), one per line: the ways people write numbers, with
# the generator's share of repeated people.
"$gen" "$records" records.csv
"$python" - records.csv phones.txt <<'PY'
import csv, sys
with open(sys.argv[1], encoding="latin-1", newline="") as f, open(sys.argv[2], "wb") as out:
    for row in csv.reader(f):
        out.write((row[5] if len(row) > 5 else "").encode("latin-1") + b"\r\n")
PY
printf '8,0,0,1,JP,,\r\n' >phone.def
printf '1,0,0,1,,,\r\n' >width.def
cat phones.txt >/dev/null

# measure COMMAND...: sets SECONDS_MEDIAN to the median wall time of RUNS runs.
measure() {
    local times=() start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        times+=("$(((end - start) / 1000000))")
    done
    SECONDS_MEDIAN=$(printf '%s\n' "${times[@]}" | sort -n |
        awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] / 1000 }')
}
ours() { # DEFINITION JOBS OUT
    "$batch" --def "$1" --sep line --jobs "$2" --output "$3" phones.txt
}

measure ours phone.def 1 phone-1.txt
phone_one=$SECONDS_MEDIAN
measure "$python" "$here/phone_python.py" phones.txt python.txt JP
peer=$SECONDS_MEDIAN
measure ours phone.def "$jobs" phone-n.txt
phone_all=$SECONDS_MEDIAN
measure ours width.def "$jobs" width-n.txt
width_all=$SECONDS_MEDIAN

cmp -s phone-1.txt phone-n.txt || {
    echo "$0: the step wrote other bytes on $jobs threads than on one" >&2
    exit 1
}
# How many fields the two conversions wrote alike, and how many the step rewrote.
agree=$(paste -d '\n' phone-1.txt python.txt | tr -d '\r' |
    awk '{ gsub(/^"|"$/, "") } NR % 2 { a = $0; next } { n++; if (a == $0) same++ } END { printf "%.2f", 100 * same / n }')
changed=$(paste -d '\n' phones.txt phone-1.txt | tr -d '\r' |
    awk 'NR % 2 { a = $0; next } { if (a != $0) c++ } END { print c + 0 }')

cat <<REPORT
phone fields: $records ($(stat -c %s phones.txt) bytes), rewritten by the step: $changed
step, --jobs 1:              $phone_one s
python3-phonenumbers:        $peer s   ($(awk -v a="$peer" -v b="$phone_one" 'BEGIN { printf "%.1f", a / b }') x the step's time; target at least 10 x)
step, --jobs $jobs:             $phone_all s
width conversion, --jobs $jobs: $width_all s   (the step takes $(awk -v a="$phone_all" -v b="$width_all" 'BEGIN { printf "%.2f", a / b }') x; target at most 1.5 x)
fields written alike by both: $agree %
REPORT
