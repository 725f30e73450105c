#!/usr/bin/env bash
# run_kill_bench.sh: signals at random moments of a batch in place, many times over. After each
# kill every file must be the old one or the new one, whole, and no temporary file may be left.
#
#   bench/run_kill_bench.sh BUILD_DIR
#
# Environment: ROUNDS (kills per signal, default 100), FILES (files per batch, default 4),
# LINES (lines per file, default 100000), WORK (scratch folder, default
# ${TMPDIR:-/tmp}/quillon-bench; the script works in its subfolder kill/ and removes it at the
# end unless KEEP=1). With the fault library of the tests in BUILD_DIR, SIGTERM and SIGINT are
# also sent to batches whose file system is made to refuse unnamed files, where the short named
# temporary file must go with the signal.
set -uo pipefail

[ $# -eq 1 ] || {
    echo "usage: $0 BUILD_DIR" >&2
    exit 64
}
build=$(realpath "$1")
batch=$build/src/cli/quillon-batch
shim=$build/tests/fault/libquillon_fault_shim.so
[ -x "$batch" ] || {
    echo "$0: $batch is missing (build it first)" >&2
    exit 2
}
rounds=${ROUNDS:-100}
files=${FILES:-4}
lines=${LINES:-100000}
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/kill
mkdir -p "$work"
if [ "${KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# A pattern step that changes every line and a widening conversion that rebuilds every record.
printf '4,0,2,All,a,b,\r\n1,5,0,All,,,\r\n' >kill.def
targets=()
for ((i = 1; i <= files; i++)); do
    awk -v s="$i" -v n="$lines" 'BEGIN { for (r = 0; r < n; r++) printf "%d,a%da,abc %d\r\n", r, s, r }' \
        >"orig$i"
    "$batch" --def kill.def --output "new$i" "orig$i"
    targets+=("f$i.csv")
done
reset() { for ((i = 1; i <= files; i++)); do cp "orig$i" "f$i.csv"; done; }
reset
start=$(date +%s%N)
"$batch" --def kill.def "${targets[@]}"
span=$((($(date +%s%N) - start) / 1000))
echo "one batch of $files files of $(stat -c %s orig1) bytes: $((span / 1000)) ms"

failures=0
# kills SIGNAL LABEL [env...]: ROUNDS kills at random moments, then the tally of that signal.
# With EXPECT_TEMPS=1 the temporary files left are reported but not failures.
kills() {
    local signal=$1 label=$2
    shift 2
    local old=0 new=0 broken=0 temps=0 finished=0
    for ((round = 0; round < rounds; round++)); do
        reset
        env --default-signal=INT,TERM,HUP "$@" "$batch" --def kill.def "${targets[@]}" 2>/dev/null &
        local pid=$!
        sleep "$(awk -v u=$(((RANDOM * 32768 + RANDOM) % (span + 1))) 'BEGIN { printf "%.6f", u / 1e6 }')"
        kill -s "$signal" "$pid" 2>/dev/null || finished=$((finished + 1))
        wait "$pid" 2>/dev/null
        for ((i = 1; i <= files; i++)); do
            if cmp -s "f$i.csv" "orig$i"; then
                old=$((old + 1))
            elif cmp -s "f$i.csv" "new$i"; then
                new=$((new + 1))
            else
                broken=$((broken + 1))
            fi
        done
        local left
        left=$(find . -maxdepth 1 -name '.qln*' | wc -l)
        temps=$((temps + left))
        find . -maxdepth 1 -name '.qln*' -delete
    done
    printf '| %-8s | %-28s | %6d | %9d | %9d | %12d | %11d |\n' "$signal" "$label" "$rounds" \
        "$old" "$new" "$broken" "$temps"
    failures=$((failures + broken))
    [ "${EXPECT_TEMPS:-0}" = 1 ] || failures=$((failures + temps))
}

echo "| Signal | Temporary file | Kills | Files old | Files new | Files broken | Temps left |"
echo "|---|---|---|---|---|---|---|"
for signal in KILL TERM INT; do
    kills "$signal" "unnamed (O_TMPFILE)"
done
if [ -f "$shim" ]; then
    for signal in TERM INT HUP; do
        kills "$signal" "named, removed by the handler" LD_PRELOAD="$shim" QUILLON_FAULT_NO_TMPFILE=1
    done
    # Nothing can remove a named file after SIGKILL: this row shows what unnamed files save.
    EXPECT_TEMPS=1 kills KILL "named (no handler can run)" LD_PRELOAD="$shim" \
        QUILLON_FAULT_NO_TMPFILE=1
fi
[ "$failures" -eq 0 ]
