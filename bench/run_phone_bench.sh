#!/usr/bin/env bash
# run_phone_bench.sh: the phone-number step on generated phone fields, on one thread against the
# same conversion by python3-phonenumbers in one process, and on every core against a width
# conversion of the same file.
#
#   bench/run_phone_bench.sh BUILD_DIR
#
# Environment: RECORDS (phone fields, default 1000000), RUNS (timed runs of each of our commands;
# default 5), PEER_RUNS (runs of the Python conversion, about a minute each; default 2), JOBS
# (threads of the every-core runs, default nproc), WORK (scratch
# folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in its subfolder phone/ and
# removes it at the end unless KEEP=1). Builds nothing; needs python3-phonenumbers
# (scripts/install-deps.sh bench).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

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
runs=${RUNS:-5}
peer_runs=${PEER_RUNS:-2}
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

# once ARRAY COMMAND...: appends the wall time of one run of COMMAND, in milliseconds, to ARRAY.
once() {
    local -n into=$1
    shift
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    into+=("$(((end - start) / 1000000))")
}
# seconds ARRAY: "best median worst" of ARRAY's times, in seconds.
seconds() {
    local -n of=$1
    printf '%s\n' "${of[@]}" | bench_spread 1000 %.3f
}
ours() { # DEFINITION JOBS OUT
    "$batch" --def "$1" --sep line --jobs "$2" --output "$3" phones.txt
}

# The runs of the step and of the width conversion take turns, so that a change in the shared
# machine's load falls on both alike.
one=() all=() width=() peer=()
for ((i = 0; i < runs; i++)); do
    once one ours phone.def 1 phone-1.txt
    once all ours phone.def "$jobs" phone-n.txt
    once width ours width.def "$jobs" width-n.txt
done
for ((i = 0; i < peer_runs; i++)); do
    once peer "$python" "$here/phone_python.py" phones.txt python.txt JP
done
read -r one_best one_median one_worst <<<"$(seconds one)"
read -r all_best all_median all_worst <<<"$(seconds all)"
read -r width_best width_median width_worst <<<"$(seconds width)"
read -r peer_best peer_median peer_worst <<<"$(seconds peer)"

cmp -s phone-1.txt phone-n.txt || {
    echo "$0: the step wrote other bytes on $jobs threads than on one" >&2
    exit 1
}
# How many fields the two conversions wrote alike, and how many the step rewrote.
agree=$(paste -d '\n' phone-1.txt python.txt | tr -d '\r' |
    awk '{ gsub(/^"|"$/, "") } NR % 2 { a = $0; next } { n++; if (a == $0) same++ } END { printf "%.2f", 100 * same / n }')
changed=$(paste -d '\n' phones.txt phone-1.txt | tr -d '\r' |
    awk 'NR % 2 { a = $0; next } { if (a != $0) c++ } END { print c + 0 }')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cat <<REPORT
phone fields: $records ($(stat -c %s phones.txt) bytes), rewritten by the step: $changed
seconds (best, median, worst of $runs runs; python $peer_runs):
step, --jobs 1:                 $one_best $one_median $one_worst
python3-phonenumbers:           $peer_best $peer_median $peer_worst
step, --jobs $jobs:                $all_best $all_median $all_worst
width conversion, --jobs $jobs:    $width_best $width_median $width_worst
python / step on one thread:    $(ratio "$peer_best" "$one_best") (best), $(ratio "$peer_median" "$one_median") (median); target at least 10
step / width on $jobs threads:     $(ratio "$all_best" "$width_best") (best), $(ratio "$all_median" "$width_median") (median); target at most 1.5
fields written alike by both:   $agree %
load average: $(cut -d' ' -f1-3 /proc/loadavg)
REPORT
