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
source "$here/lib.sh"
bench_work_folder floor

# Each case is a name and a command line run by sh; $IN is the input, $OUT a file the command
# writes (it exists from the round before, as a copy's target usually does).

for n in $sizes; do
    "$gen" "$n" in.csv
    cat in.csv >/dev/null # the page cache warm
    bench_clear
    bench_case cp "cp in.csv out.cp"
    bench_case cp+sync "cp in.csv out.sync && sync out.sync"
    bench_case rw "$batch --jobs $jobs --def empty.def --output - in.csv >out.rw"
    bench_case rw-jobs1 "$batch --jobs 1 --def empty.def --output - in.csv >out.rw1"
    bench_case rw-flushed "$batch --jobs $jobs --def empty.def --output out.flushed in.csv"
    if [ -n "$before" ]; then
        bench_case rw-before "$before --jobs $jobs --def empty.def --output - in.csv >out.rwb"
        bench_case rw-jobs1-before "$before --jobs 1 --def empty.def --output - in.csv >out.rw1b"
        bench_case rw-flushed-before "$before --jobs $jobs --def empty.def --output out.flushedb in.csv"
    fi
    if [ "${RW_ONLY:-0}" != 1 ]; then
        bench_case Default.def "$batch --jobs $jobs --def Default.def --output - in.csv >out.default"
        bench_case sample.def "$batch --jobs $jobs --def sample.def --output - in.csv >out.sample"
    fi
    for ((r = 0; r < rounds; r++)); do
        bench_round
    done
    for f in out.rw out.rw1 out.flushed ${before:+out.rwb out.rw1b out.flushedb}; do
        cmp -s in.csv "$f" || { echo "$0: $f is not the input byte for byte" >&2; exit 1; }
    done
    echo
    echo "--- $n records, $(stat -c %s in.csv) bytes, $jobs jobs; load $(cut -d' ' -f1-3 /proc/loadavg)"
    printf '%-24s %6s %6s %6s  %7s  %-16s %5s %5s  %s\n' case best median worst MB base best× med× target
    bench_row cp cp ""
    bench_row cp+sync cp ""
    bench_row rw cp "<= 1.5 x cp"
    bench_row rw-jobs1 cp "<= 3 x cp"
    bench_row rw-flushed cp+sync "(the file flushed before it replaces its target)"
    if [ -n "$before" ]; then
        bench_row rw-before cp "(the build in BEFORE)"
        bench_row rw-jobs1-before cp "(the build in BEFORE)"
        bench_row rw-flushed-before cp+sync "(the build in BEFORE)"
    fi
    if [ "${RW_ONLY:-0}" != 1 ]; then
        bench_row Default.def rw "<= 2 x read+write"
        bench_row sample.def rw "<= 2 x read+write"
    fi
done
[ "${RW_ONLY:-0}" != 1 ] || exit 0

# One record, many times: the whole cost of a run, start to end.
printf '0000001,a,b\r\n' >tiny.csv
bench_clear
bench_case tiny-cp "cp tiny.csv tiny.cp"
bench_case tiny-ours "$batch --def empty.def --output tiny.out tiny.csv"
bench_case tiny-ours-stdout "$batch --def empty.def --output - tiny.csv >tiny.stdout"
for ((r = 0; r < tiny_runs; r++)); do
    bench_round us
done
echo
echo "--- one record, $tiny_runs runs each, microseconds (sh -c included in every row); load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-24s %6s %6s %6s  %-16s %5s %5s  %s\n' case best median worst base best× med× target
for c in tiny-cp tiny-ours tiny-ours-stdout; do
    s=$(bench_stats "$c")
    b=$(bench_stats tiny-cp)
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
