#!/usr/bin/env bash
# run_floor_bench.sh: quillon-batch reading and writing generated records beside cp of the same
# file, the floor, round by round in one run; then whole definitions against reading and writing
# alone, and a file of one record many times over.
#
#   bench/run_floor_bench.sh BUILD_DIR
#
# Environment: SIZES (records per file, default "1000000 10000000"), ROUNDS (rounds; every
# command runs once a round, in turn, so a busy moment of the shared machine falls on all of
# them alike; default 7), TINY_RUNS (runs of the one-record file, default 200), JOBS (threads of
# "every core", default nproc), WORK (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the
# script works in its subfolder floor/ and removes it at the end unless KEEP=1), BEFORE (a second
# build folder: its read+write rows run in the same rounds, for a before/after), RW_ONLY=1 (no
# definitions, no one-record runs: reading and writing alone). Builds nothing.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 64; }
batch=$(realpath "$1/src/cli/quillon-batch")
before=${BEFORE:+$(realpath "$BEFORE/src/cli/quillon-batch")}
gen=$(realpath "$1/bench/quillon-gen")
here=$(realpath "$(dirname "$0")")
sizes=${SIZES:-"1000000 10000000"}
rounds=${ROUNDS:-7}
tiny_runs=${TINY_RUNS:-200}
jobs=${JOBS:-$(nproc)}
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/floor
mkdir -p "$work"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/../data/Itaiji.txt" "$here/../data/SpKanji.txt" "$here/../data/Default.def" .
cp "$here/floor_sample.def" sample.def
: >empty.def

# Each case is a name and a command line run by sh; $IN is the input, $OUT a file the command
# writes (it exists from the round before, as a copy's target usually does).
names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }

# time_round: runs every case once, adding its milliseconds to ms_NAME and its peak resident
# kilobytes to kb_NAME.
declare -A ms kb
time_round() {
    local i start end
    for i in "${!names[@]}"; do
        start=$(date +%s%N)
        /usr/bin/time -o time.txt -f '%M' sh -c "${commands[$i]}" >/dev/null 2>err.txt || true
        end=$(date +%s%N)
        ms[${names[$i]}]+=" $(((end - start) / 1000000))"
        kb[${names[$i]}]+=" $(tail -n 1 time.txt)"
    done
}

# stats NAME: "best median worst" of its milliseconds.
stats() {
    printf '%s\n' ${ms[$1]} | sort -n | awk '{ t[NR] = $1 } END { printf "%d %d %d", t[1], t[int((NR + 1) / 2)], t[NR] }'
}
peak() { printf '%s\n' ${kb[$1]} | sort -n | tail -n 1; }

# row NAME BASE TARGET: the case's best, median and worst, its peak memory, and its best and
# median over those of BASE.
row() {
    local s b p
    s=$(stats "$1")
    b=$(stats "$2")
    p=$(peak "$1")
    awk -v n="$1" -v s="$s" -v b="$b" -v p="$p" -v base="$2" -v t="$3" 'BEGIN {
        split(s, x, " "); split(b, y, " ")
        printf "%-24s %6d %6d %6d  %7.1f  %-16s %5.2f %5.2f  %s\n", n, x[1], x[2], x[3], p / 1024,
            base, x[1] / y[1], x[2] / y[2], t
    }'
}

for n in $sizes; do
    "$gen" "$n" in.csv
    cat in.csv >/dev/null # the page cache warm
    names=()
    commands=()
    ms=()
    kb=()
    add cp "cp in.csv out.cp"
    add cp+sync "cp in.csv out.sync && sync out.sync"
    add rw "$batch --jobs $jobs --def empty.def --output - in.csv >out.rw"
    add rw-jobs1 "$batch --jobs 1 --def empty.def --output - in.csv >out.rw1"
    add rw-flushed "$batch --jobs $jobs --def empty.def --output out.flushed in.csv"
    if [ -n "$before" ]; then
        add rw-before "$before --jobs $jobs --def empty.def --output - in.csv >out.rwb"
        add rw-jobs1-before "$before --jobs 1 --def empty.def --output - in.csv >out.rw1b"
        add rw-flushed-before "$before --jobs $jobs --def empty.def --output out.flushedb in.csv"
    fi
    if [ "${RW_ONLY:-0}" != 1 ]; then
        add Default.def "$batch --jobs $jobs --def Default.def --output - in.csv >out.default"
        add sample.def "$batch --jobs $jobs --def sample.def --output - in.csv >out.sample"
    fi
    for ((r = 0; r < rounds; r++)); do
        time_round
    done
    for f in out.rw out.rw1 out.flushed ${before:+out.rwb out.rw1b out.flushedb}; do
        cmp -s in.csv "$f" || { echo "$0: $f is not the input byte for byte" >&2; exit 1; }
    done
    echo
    echo "--- $n records, $(stat -c %s in.csv) bytes, $jobs jobs; load $(cut -d' ' -f1-3 /proc/loadavg)"
    printf '%-24s %6s %6s %6s  %7s  %-16s %5s %5s  %s\n' case best median worst MB base best× med× target
    row cp cp ""
    row cp+sync cp ""
    row rw cp "<= 1.5 x cp"
    row rw-jobs1 cp "<= 3 x cp"
    row rw-flushed cp+sync "(the file flushed before it replaces its target)"
    if [ -n "$before" ]; then
        row rw-before cp "(the build in BEFORE)"
        row rw-jobs1-before cp "(the build in BEFORE)"
        row rw-flushed-before cp+sync "(the build in BEFORE)"
    fi
    if [ "${RW_ONLY:-0}" != 1 ]; then
        row Default.def rw "<= 2 x read+write"
        row sample.def rw "<= 2 x read+write"
    fi
done
[ "${RW_ONLY:-0}" != 1 ] || exit 0

# One record, many times: the whole cost of a run, start to end.
printf '0000001,a,b\r\n' >tiny.csv
names=()
commands=()
ms=()
kb=()
add tiny-cp "cp tiny.csv tiny.cp"
add tiny-ours "$batch --def empty.def --output tiny.out tiny.csv"
add tiny-ours-stdout "$batch --def empty.def --output - tiny.csv >tiny.stdout"
rounds_tiny=$((tiny_runs))
for ((r = 0; r < rounds_tiny; r++)); do
    for i in "${!names[@]}"; do
        start=$(date +%s%N)
        sh -c "${commands[$i]}" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        ms[${names[$i]}]+=" $(((end - start) / 1000))"
    done
done
echo
echo "--- one record, $tiny_runs runs each, microseconds (sh -c included in every row); load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-24s %6s %6s %6s  %-16s %5s %5s  %s\n' case best median worst base best× med× target
for c in tiny-cp tiny-ours tiny-ours-stdout; do
    s=$(stats "$c")
    b=$(stats tiny-cp)
    awk -v n="$c" -v s="$s" -v b="$b" 'BEGIN {
        split(s, x, " "); split(b, y, " ")
        printf "%-24s %6d %6d %6d  %-16s %5.2f %5.2f  %s\n", n, x[1], x[2], x[3], "tiny-cp",
            x[1] / y[1], x[2] / y[2], "<= 3 x cp"
    }'
done
if command -v perf >/dev/null 2>&1; then
    echo
    echo "perf stat -r $tiny_runs (processor time and wall time of the program alone):"
    for c in "cp tiny.csv tiny.cp" "$batch --def empty.def --output tiny.out tiny.csv" \
        "$batch --version"; do
        { perf stat -r "$tiny_runs" $c 2>&1 >/dev/null || true; } |
            awk -v c="${c##*/}" '/task-clock/ { t = $1 } /time elapsed/ { e = $1 * 1000 }
                END { printf "  %-60s %6.2f ms processor, %6.2f ms wall\n", c, t, e }'
    done
fi
