#!/usr/bin/env bash
# run_pattern_steps.sh: each pattern step of data/Default.def alone through quillon-batch on one
# thread, beside reading and writing with no step and a step that finds nothing, round by round;
# with a second build, the same steps of both builds in turn and their outputs compared.
#
#   bench/run_pattern_steps.sh BUILD_DIR [BEFORE_BUILD_DIR]
#
# Environment: RECORDS (generated records, default 200000), ROUNDS (default 5; every command runs
# once a round, in turn, so a busy moment of the shared machine falls on all of them alike), JOBS
# (default 1), WORK (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in
# its subfolder pattern-steps/ and removes it at the end unless KEEP=1). Builds nothing.
set -euo pipefail

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 BUILD_DIR [BEFORE_BUILD_DIR]" >&2; exit 64; }
batch=$(realpath "$1/src/cli/quillon-batch")
gen=$(realpath "$1/bench/quillon-gen")
before=""
[ $# -eq 2 ] && before=$(realpath "$2/src/cli/quillon-batch")
here=$(realpath "$(dirname "$0")")
records=${RECORDS:-200000}
rounds=${ROUNDS:-5}
jobs=${JOBS:-1}
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/pattern-steps
mkdir -p "$work"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/../data/Itaiji.txt" "$here/../data/SpKanji.txt" .
: >empty.def
# A pattern that no generated field holds: the cost of a step's walk over the records alone.
printf '4,0,0,5,QQQ,x,\r\n' >nothing.def

"$gen" "$records" in.csv
cat in.csv >/dev/null # the page cache warm

# The steps: one definition file per pattern line (kind 4) of Default.def, named by line number.
steps=()
line=0
while IFS= read -r text || [ -n "$text" ]; do
    line=$((line + 1))
    case "$text" in
    4,*)
        printf '%s\n' "$text" >"step$line.def"
        steps+=("$line")
        ;;
    esac
done <"$here/../data/Default.def"

source "$here/lib.sh"
BENCH_STRICT=1
bench_case rw "$batch --jobs $jobs --def empty.def --output - in.csv >out.rw || true"
bench_case nothing "$batch --jobs $jobs --def nothing.def --output - in.csv >out.nothing"
for s in "${steps[@]}"; do
    bench_case "step$s" "$batch --jobs $jobs --def step$s.def --output - in.csv >out.step$s"
    [ -z "$before" ] ||
        bench_case "before$s" "$before --jobs $jobs --def step$s.def --output - in.csv >out.before$s"
done
for ((r = 0; r < rounds; r++)); do
    bench_round cpu
done

# stats NAME: "best/median" of its wall milliseconds, then of its processor milliseconds.
stats() {
    local w c
    read -r -a w <<<"$(bench_stats "$1")"
    read -r -a c <<<"$(bench_cpu_stats "$1")"
    printf '%s/%s %s/%s' "${w[0]}" "${w[1]}" "${c[0]}" "${c[1]}"
}

echo "--- $records records, $(stat -c %s in.csv) bytes, --jobs $jobs, $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "milliseconds best/median, wall and processor; changed: records the step changes"
printf '%-8s %-36s %11s %11s %11s %11s  %s\n' case pattern wall cpu "before wall" "before cpu" changed
printf '%-8s %-36s %11s %11s\n' rw "(no step)" $(stats rw)
printf '%-8s %-36s %11s %11s\n' nothing "QQQ over field 5 (finds nothing)" $(stats nothing)
for s in "${steps[@]}"; do
    pattern=$(iconv -f CP932 -t UTF-8 "step$s.def" |
        python3 -c 'import csv, sys; r = next(csv.reader(sys.stdin)); print(r[4] + " -> " + r[5])')
    old=("" "")
    if [ -n "$before" ]; then
        cmp -s "out.step$s" "out.before$s" || { echo "$0: step $s: the builds' outputs differ" >&2; exit 1; }
        read -r -a old <<<"$(stats "before$s")"
    fi
    printf '%-8s %-36s %11s %11s %11s %11s  %s\n' "line$s" "$pattern" $(stats "step$s") "${old[0]}" "${old[1]}" \
        "$(diff <(tr '\r' '\n' <in.csv) <(tr '\r' '\n' <"out.step$s") | grep -c '^>' || true)"
done
