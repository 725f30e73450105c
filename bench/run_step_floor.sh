#!/usr/bin/env bash
# run_step_floor.sh: what a step costs outside the pattern matcher, and what making records costs,
# round by round for one build or two side by side: reading and writing alone, one step that
# changes nothing, each table, list and conversion step of data/Default.def alone, and the two
# whole definitions of the floor bench.
#
#   bench/run_step_floor.sh BUILD_DIR [BEFORE_BUILD_DIR]
#
# Environment: RECORDS (records on one thread, default 200000), BIG (records on every core,
# default 1000000), ROUNDS (default 5; every command runs once a round, the builds in turn, so
# a busy moment of the shared machine falls on all of them alike), JOBS (threads of "every
# core", default nproc), WORK (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the script
# works in its subfolder steps/ and removes it at the end unless KEEP=1). Builds nothing.
# Prints best and median milliseconds of wall time and of processor time (user + system), and
# checks that both builds write the same bytes. The rounds time processor time as well, which the
# shared loop of lib.sh does not, so they are run here; the figures go through its bench_spread.
set -euo pipefail

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 BUILD_DIR [BEFORE_BUILD_DIR]" >&2; exit 64; }
builds=("$(realpath "$1/src/cli/quillon-batch")")
labels=(after)
if [ $# -eq 2 ]; then
    builds+=("$(realpath "$2/src/cli/quillon-batch")")
    labels+=(before)
fi
gen=$(realpath "$1/bench/quillon-gen")
here=$(realpath "$(dirname "$0")")
. "$here/lib.sh"
records=${RECORDS:-200000}
big=${BIG:-1000000}
rounds=${ROUNDS:-5}
jobs=${JOBS:-$(nproc)}
bench_work_folder steps
# A width conversion of the ID field, which holds ASCII digits only: a step that changes nothing.
printf '1,2,0,1,,,\r\n' >nothing.def
# The steps of Default.def that are no pattern: the list, the symbol table, katakana to full
# width, the variant table, hiragana to katakana, lower case.
for line in 1 2 3 4 7 9; do
    sed -n "${line}p" Default.def >"default-$line.def"
done
"$gen" "$records" small.csv
"$gen" "$big" big.csv
cat small.csv big.csv >/dev/null # the page cache warm

names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }
for d in empty nothing default-1 default-2 default-3 default-4 default-7 default-9 sample Default; do
    add "$d" "--jobs 1 --def $d.def --output - small.csv"
done
for d in empty sample Default; do
    add "$d@$jobs" "--jobs $jobs --def $d.def --output - big.csv"
done

declare -A wall cpu
for ((r = 0; r < rounds; r++)); do
    for i in "${!names[@]}"; do
        for b in "${!builds[@]}"; do
            key="${names[$i]}/${labels[$b]}"
            start=$(date +%s%N)
            /usr/bin/time -o time.txt -f '%U %S' sh -c "${builds[$b]} ${commands[$i]} >out.$b" \
                2>/dev/null || true
            end=$(date +%s%N)
            wall[$key]+=" $(((end - start) / 1000000))"
            cpu[$key]+=" $(awk 'END { printf "%d", ($1 + $2) * 1000 }' time.txt)"
        done
        if [ ${#builds[@]} -eq 2 ] && ! cmp -s out.0 out.1; then
            echo "$0: the builds differ on ${names[$i]}" >&2
            exit 1
        fi
    done
done

# best and median of a list of numbers
stats() { printf '%s\n' $1 | bench_spread | awk '{ printf "%6d %6d", $1, $2 }'; }
echo "--- $records records on one thread, $big on $jobs jobs; $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %-7s %13s %13s\n' case build "wall best/med" "cpu best/med"
for i in "${!names[@]}"; do
    for b in "${!builds[@]}"; do
        key="${names[$i]}/${labels[$b]}"
        printf '%-22s %-7s %13s %13s\n' "${names[$i]}" "${labels[$b]}" "$(stats "${wall[$key]}")" \
            "$(stats "${cpu[$key]}")"
    done
done
