# lib.sh: the timing loop the benchmark scripts share, sourced by them (bash only).
#
# Cases are run round by round: every case once a round, in turn, so that a busy moment of the
# shared machine falls on all of them alike.
#
#   bench_case NAME COMMAND   adds a case: COMMAND is run by sh
#   bench_clear               forgets the cases and their times
#   bench_round [ms|us|cpu]   runs every case once; its wall time (milliseconds, or microseconds)
#                             goes to bench_times[NAME], its peak resident kilobytes (GNU time,
#                             milliseconds only) to bench_kb[NAME]; with cpu, wall milliseconds
#                             and its processor milliseconds (perf stat's task-clock, else GNU
#                             time's user and system) to bench_cpu[NAME], which a busy machine
#                             disturbs less. A failing case counts as it is unless
#                             BENCH_STRICT=1, which prints its standard error and exits.
#   bench_stats NAME          "best median worst" of its times
#   bench_cpu_stats NAME      "best median worst" of its processor times
#   bench_peak NAME           the largest of its peaks
#   bench_row NAME BASE TARGET  one line: the case's best, median and worst, its peak in MB, and
#                             its best and median over those of BASE
#   bench_spread [DIVISOR] [FORMAT]  "best median worst" of the numbers on standard input, each
#                             divided by DIVISOR (default 1) and printed by FORMAT (default %d)
#   bench_median [DIVISOR] [FORMAT]  the median alone
#   bench_max                 the largest of the numbers on standard input (a peak)
#   bench_work_folder NAME    makes $WORK/NAME (default WORK ${TMPDIR:-/tmp}/quillon-bench) the
#                             working folder, removed at the end unless KEEP=1, with the shipped
#                             tables and Default.def, bench/floor_sample.def as sample.def and an
#                             empty definition empty.def in it; sets work

bench_names=()
bench_commands=()
declare -A bench_times bench_kb bench_cpu

bench_case() {
    bench_names+=("$1")
    bench_commands+=("$2")
}

bench_clear() {
    bench_names=()
    bench_commands=()
    bench_times=()
    bench_kb=()
    bench_cpu=()
}

bench_round() {
    local unit=${1:-ms} divisor=1000000 i start end
    [ "$unit" = us ] && divisor=1000
    for i in "${!bench_names[@]}"; do
        start=$(date +%s%N)
        if [ "$unit" = cpu ]; then
            bench_processor "${bench_commands[$i]}"
            bench_cpu[${bench_names[$i]}]+=" $bench_used"
        elif [ "$unit" = ms ]; then
            /usr/bin/time -o bench-time.txt -f '%M' sh -c "${bench_commands[$i]}" \
                >/dev/null 2>bench-err.txt || bench_failed "$i"
        else
            sh -c "${bench_commands[$i]}" >/dev/null 2>bench-err.txt || bench_failed "$i"
        fi
        end=$(date +%s%N)
        bench_times[${bench_names[$i]}]+=" $(((end - start) / divisor))"
        [ "$unit" = ms ] && bench_kb[${bench_names[$i]}]+=" $(tail -n 1 bench-time.txt)"
    done
    return 0
}

# Runs the case command $1 once (a failure as bench_failed takes it) and sets bench_used to its
# processor milliseconds.
bench_processor() {
    if command -v perf >/dev/null 2>&1; then
        perf stat -x, -e task-clock -o bench-cpu.txt sh -c "$1" >/dev/null 2>bench-err.txt ||
            bench_failed "$i"
        bench_used=$(awk -F, '/task-clock/ { printf "%d", $1 }' bench-cpu.txt)
    else
        /usr/bin/time -o bench-cpu.txt -f '%U %S' sh -c "$1" >/dev/null 2>bench-err.txt ||
            bench_failed "$i"
        bench_used=$(tail -n 1 bench-cpu.txt | awk '{ printf "%d", ($1 + $2) * 1000 }')
    fi
}

# A case that failed: counted all the same, or the end of the run with BENCH_STRICT=1.
bench_failed() {
    [ "${BENCH_STRICT:-0}" = 1 ] || return 0
    cat bench-err.txt >&2
    echo "$0: ${bench_names[$1]} failed" >&2
    exit 1
}

bench_spread() {
    sort -g | awk -v d="${1:-1}" -v f="${2:-%d}" '{ t[NR] = $1 } END {
        printf f " " f " " f, t[1] / d, t[int((NR + 1) / 2)] / d, t[NR] / d }'
}

bench_median() {
    sort -g | awk -v d="${1:-1}" -v f="${2:-%d}" '{ t[NR] = $1 } END {
        printf f, t[int((NR + 1) / 2)] / d }'
}

bench_max() {
    sort -n | tail -n 1
}

bench_stats() {
    printf '%s\n' ${bench_times[$1]} | bench_spread
}

bench_cpu_stats() {
    printf '%s\n' ${bench_cpu[$1]} | bench_spread
}

bench_peak() {
    printf '%s\n' ${bench_kb[$1]} | bench_max
}

bench_row() {
    local s b p
    s=$(bench_stats "$1")
    b=$(bench_stats "$2")
    p=$(bench_peak "$1")
    awk -v n="$1" -v s="$s" -v b="$b" -v p="$p" -v base="$2" -v t="$3" 'BEGIN {
        split(s, x, " "); split(b, y, " ")
        printf "%-24s %6d %6d %6d  %7.1f  %-16s %5.2f %5.2f  %s\n", n, x[1], x[2], x[3], p / 1024,
            base, x[1] / y[1], x[2] / y[2], t
    }'
}

bench_work_folder() {
    local bench=${BASH_SOURCE[0]%/*}
    bench=$(realpath "$bench")
    work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/$1
    mkdir -p "$work"
    [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
    cd "$work"
    cp "$bench/../data/Itaiji.txt" "$bench/../data/SpKanji.txt" "$bench/../data/Default.def" .
    cp "$bench/floor_sample.def" sample.def
    : >empty.def
}
