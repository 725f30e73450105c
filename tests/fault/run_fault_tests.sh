#!/usr/bin/env bash
# Fault tests of the file writer and of quillon-batch: system calls that fail at every point of a
# save, a full disk, read-only and unwritable targets, links, permissions and long names, signals
# in the middle of a batch in place, and input that must end with a message instead of an abort.
# Every case checks that the target is the old file or the new one, whole, and that no temporary
# file is left.
#
# Usage: run_fault_tests.sh QUILLON_BATCH QUILLON_FAULT_SAVE FAULT_SHIM.so [sanitized]
# The cases come in groups: calls (the fault library under one save), streamed (the same under
# quillon-batch), mounts (full and read-only file systems), nobody (a folder nobody may write),
# files (links, modes, owners, long names, five files), checked (a checked batch under the fault
# library), signals, input, memory (address-space limits) and safety (one file twice, backups,
# locks, changed targets, links in shared folders, names, stale temporary files).
# QUILLON_FAULT_GROUPS (names separated by commas or blanks) chooses the groups to run; by
# default every one, and with "sanitized" every one that does not preload the fault library or
# limit the address space (the sanitizers' runtime must come first and reserves far more). A
# group asked for that cannot run here (mounts and nobody need root) fails the test, with its
# reason: a test that did not run must not pass.
# The signal cases kill at random times; QUILLON_FAULT_SEED repeats the times of a run, whose
# seed is printed.
set -uo pipefail

batch=$(realpath "$1")
save=$(realpath "$2")
shim=$(realpath "$3")
sanitized=${4:-}

# Mounts happen in a mount namespace of our own, so nothing stays mounted whatever happens.
if [ "$(id -u)" -eq 0 ] && [ -z "${QUILLON_FAULT_NAMESPACE:-}" ]; then
    if unshare -m --propagation private true 2>/dev/null; then
        exec unshare -m --propagation private env QUILLON_FAULT_NAMESPACE=1 \
            bash "$0" "$@"
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-fault.XXXXXX")
chmod 755 "$work"
cleanup() {
    for m in $(awk -v w="$work" '$2 ~ "^" w {print $2}' /proc/mounts | sort -r); do
        umount -l "$m" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

all_groups="calls streamed mounts nobody files checked signals input memory safety"
preloading_groups="calls streamed checked memory"
if [ -n "${QUILLON_FAULT_GROUPS:-}" ]; then
    asked=" ${QUILLON_FAULT_GROUPS//,/ } "
else
    asked=" $all_groups "
    if [ -n "$sanitized" ]; then
        for g in $preloading_groups; do asked=${asked/ $g / }; done
    fi
fi
for g in $asked; do
    [[ " $all_groups " == *" $g "* ]] || { echo "no fault test group '$g' ($all_groups)"; exit 2; }
done
echo "fault test groups: $asked"

failures=0
checks=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() { # counts one case checked
    checks=$((checks + 1))
}
wants() { # wants GROUP: true when the group was asked for
    [[ "$asked" == *" $1 "* ]]
}
skip() { # skip GROUP REASON: a group asked for that cannot run here fails the test
    local group=$1
    shift
    fail "group $group was asked for but cannot run here: $*"
}
sanitized_part() { # sanitized_part WHAT: a part of a group that the sanitizers rule out
    echo "not run under the sanitizers: $*"
}
temps_in() { # number of temporary files left in a folder
    find "$1" -maxdepth 1 -name '.qln*' | wc -l
}
same() { cmp -s "$1" "$2"; }

can_mount=0
if [ "$(id -u)" -eq 0 ] && [ -n "${QUILLON_FAULT_NAMESPACE:-}" ]; then
    mkdir -p "$work/probe"
    if mount -t tmpfs -o size=64k tmpfs "$work/probe" 2>/dev/null; then
        umount "$work/probe"
        can_mount=1
    fi
fi
is_root=0
[ "$(id -u)" -eq 0 ] && is_root=1

# --- Small files --------------------------------------------------------------------------
printf 'a  b,c\r\n"d e",f\r\nlast line\r\n' >"$work/in.csv"
printf 'a,b,c\r\n"d e",f\r\nlast,line\r\n' >"$work/new.csv"
printf 'OLD CONTENT\r\n' >"$work/old.csv"

# One save under the fault library; the outcome must be the new file with "ok", or the old one
# with a reason in parentheses, and never a temporary file.
run_save() { # run_save DIR SOURCE [env...] -> sets rc and out
    local dir=$1 source=$2
    shift 2
    cp "$work/old.csv" "$dir/target.csv"
    out=$(env "$@" LD_PRELOAD="$shim" "$save" "$source" "$dir/target.csv" 2>&1)
    rc=$?
}
judge_save() { # judge_save DIR NEW LABEL
    local dir=$1 new=$2 label=$3
    if [ "$rc" -eq 0 ]; then
        same "$dir/target.csv" "$new" || fail "$label: ok but the target is not the new file"
        saves_ok=$((saves_ok + 1))
    elif [ "$rc" -eq 1 ] || [ "$rc" -eq 2 ]; then
        same "$dir/target.csv" "$work/old.csv" || fail "$label: failed but the target changed"
        [[ "$out" =~ \ \(.+\)$ ]] || fail "$label: no reason in '$out'"
        saves_failed=$((saves_failed + 1))
    else
        fail "$label: exit $rc ($out)"
    fi
    [ "$(temps_in "$dir")" -eq 0 ] || fail "$label: temporary file left"
    check
}

if ! wants calls; then
    :
elif [ -n "$sanitized" ]; then
    skip calls "the fault library cannot be preloaded before the sanitizers"
else
    mkdir -p "$work/calls"
    for mode in unnamed named; do
        extra=()
        [ "$mode" = named ] && extra=(QUILLON_FAULT_NO_TMPFILE=1)
        run_save "$work/calls" "$work/in.csv" "${extra[@]}" QUILLON_FAULT_COUNT_FILE="$work/counts"
        [ "$rc" -eq 0 ] || fail "$mode: the save without faults failed: $out"
        for call in write fsync rename linkat close open; do
            n=$(awk -v c="$call" '$1 == c {print $2}' "$work/counts")
            saves_ok=0
            saves_failed=0
            for ((k = 1; k <= n; k++)); do
                run_save "$work/calls" "$work/in.csv" "${extra[@]}" \
                    QUILLON_FAULT_CALL="$call" QUILLON_FAULT_AT="$k"
                judge_save "$work/calls" "$work/new.csv" "$mode $call #$k"
            done
            if [ "$n" -gt 0 ] && [ "$saves_failed" -eq 0 ]; then
                fail "$mode $call: no failure of $n calls made the save fail"
            fi
            echo "calls: $mode $call: $n calls, $saves_failed failed the save, $saves_ok after the rename"
        done
    done

    # A larger file, its writes cut short at every 4 KiB and then refused as on a full disk.
    awk 'BEGIN { for (i = 0; i < 40000; i++) printf "r%d,  \"x y\" ,z\r\n", i }' >"$work/big_in.csv"
    "$save" "$work/big_in.csv" "$work/big_new.csv" >/dev/null || fail "big: plain save failed"
    size=$(stat -c %s "$work/big_new.csv")
    saves_ok=0
    saves_failed=0
    for ((limit = 0; limit < size; limit += 4096)); do
        run_save "$work/calls" "$work/big_in.csv" QUILLON_FAULT_WRITE_LIMIT="$limit"
        judge_save "$work/calls" "$work/big_new.csv" "short write at $limit"
        [ "$rc" -ne 0 ] || fail "short write at $limit: the save claimed success"
        [[ "$out" == *"ディスクの空き容量が不足しています"* ]] ||
            fail "short write at $limit: reason '$out'"
    done
    echo "calls: writes cut at every 4 KiB of $size bytes: $saves_failed saves failed whole"
fi

# --- quillon-batch on real file systems ---------------------------------------------------
printf '5,0,0,1,,,\r\n' >"$work/sort.def"
printf 'b,2\r\na,1\r\n' >"$work/unsorted"
printf 'a,1\r\nb,2\r\n' >"$work/sorted"

batch_run() { # batch_run COMMAND...: sets rc and out (both output streams)
    out=$("$@" 2>&1)
    rc=$?
}

# Disk full: a tmpfs too small for the new file; the unnamed temporary file goes with the
# failure, so the space comes back.
if ! wants mounts; then
    :
elif [ "$can_mount" -eq 1 ]; then
    mkdir -p "$work/full"
    mount -t tmpfs -o size=256k tmpfs "$work/full"
    # 150 kB: room for the file, not for a second one beside it.
    awk 'BEGIN { for (i = 0; i < 10000; i++) printf "%d,%s\r\n", 10000 - i, "some text" }' \
        >"$work/full/a.csv" || fail "disk full: the file does not fit"
    cp "$work/full/a.csv" "$work/full_before"
    free_before=$(stat -f -c %a "$work/full")
    batch_run "$batch" --def "$work/sort.def" "$work/full/a.csv"
    [ "$rc" -eq 2 ] || fail "disk full: exit $rc"
    [[ "$out" == *"ﾌｧｲﾙに書き込めません, $work/full/a.csv (ディスクの空き容量が不足しています)"* ]] ||
        fail "disk full: message '$out'"
    same "$work/full/a.csv" "$work/full_before" || fail "disk full: the file changed"
    [ "$(temps_in "$work/full")" -eq 0 ] || fail "disk full: temporary file left"
    [ "$(stat -f -c %a "$work/full")" -eq "$free_before" ] || fail "disk full: space not given back"
    check
    umount "$work/full"

    # A read-only target: the folder bound read-only over itself.
    mkdir -p "$work/ro"
    cp "$work/unsorted" "$work/ro/a.csv"
    mount --bind "$work/ro" "$work/ro" && mount -o remount,bind,ro "$work/ro"
    batch_run "$batch" --def "$work/sort.def" "$work/ro/a.csv"
    [ "$rc" -eq 2 ] || fail "read-only: exit $rc"
    [[ "$out" == *"(書き込み禁止のファイル システムです)"* ]] || fail "read-only: message '$out'"
    same "$work/ro/a.csv" "$work/unsorted" || fail "read-only: the file changed"
    check
    umount "$work/ro"
else
    skip mounts "mounting is refused here (needs root and a mount namespace)"
fi

# The program run as nobody where it may not create files.
can_be_nobody=0
if [ "$is_root" -eq 1 ] && command -v setpriv >/dev/null; then
    can_be_nobody=1
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    cp "$batch" "$work/quillon-batch"
    chmod 755 "$work/quillon-batch"
    chmod 644 "$work/sort.def"
fi
if ! wants nobody; then
    :
elif [ "$can_be_nobody" -eq 1 ]; then
    mkdir -p "$work/locked"
    cp "$work/unsorted" "$work/locked/a.csv"
    chmod 666 "$work/locked/a.csv" # the file may be written, the folder not
    batch_run "${as_nobody[@]}" "$work/quillon-batch" --def "$work/sort.def" "$work/locked/a.csv"
    [ "$rc" -eq 2 ] || fail "unwritable folder: exit $rc ($out)"
    [[ "$out" == *"$work/locked/a.csv (アクセスが拒否されました)"* ]] ||
        fail "unwritable folder: message '$out'"
    same "$work/locked/a.csv" "$work/unsorted" || fail "unwritable folder: the file changed"
    check
else
    skip nobody "needs root and setpriv"
fi

if wants files; then
# Links, permission bits, owner and a name of 255 bytes.
mkdir -p "$work/keep"
cp "$work/unsorted" "$work/keep/real.csv"
ln -s real.csv "$work/keep/link.csv"
batch_run "$batch" --def "$work/sort.def" "$work/keep/link.csv"
{ [ "$rc" -eq 0 ] && [ -L "$work/keep/link.csv" ] && same "$work/keep/real.csv" "$work/sorted"; } ||
    fail "link: exit $rc, the link or its target not as expected"
check
cp "$work/unsorted" "$work/keep/mode.csv"
chmod 640 "$work/keep/mode.csv"
[ "$is_root" -eq 1 ] && chown 65534:65534 "$work/keep/mode.csv"
owner_before=$(stat -c %u:%g "$work/keep/mode.csv")
batch_run "$batch" --def "$work/sort.def" "$work/keep/mode.csv"
[ "$(stat -c %a "$work/keep/mode.csv")" = 640 ] || fail "mode: $(stat -c %a "$work/keep/mode.csv")"
[ "$(stat -c %u:%g "$work/keep/mode.csv")" = "$owner_before" ] || fail "owner changed"
same "$work/keep/mode.csv" "$work/sorted" || fail "mode: content"
check
long=$(printf 'n%.0s' $(seq 251)).csv
cp "$work/unsorted" "$work/keep/$long"
batch_run "$batch" --def "$work/sort.def" "$work/keep/$long"
{ [ "$rc" -eq 0 ] && same "$work/keep/$long" "$work/sorted"; } || fail "255-byte name: exit $rc ($out)"
[ "$(temps_in "$work/keep")" -eq 0 ] || fail "keep: temporary file left"
check

# Five files, the third of which cannot be written: the first two are converted, the rest are
# left as they were, and the message names the third.
mkdir -p "$work/five"
for i in 1 2 3 4 5; do cp "$work/unsorted" "$work/five/f$i.csv"; done
runner=("$batch")
if [ "$is_root" -eq 1 ] && command -v setpriv >/dev/null; then
    chown -R 65534:65534 "$work/five"
    chown 0:0 "$work/five/f3.csv" # readable by nobody, not writable
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups "$work/quillon-batch")
else
    chmod 444 "$work/five/f3.csv"
fi
batch_run "${runner[@]}" --def "$work/sort.def" "$work"/five/f{1,2,3,4,5}.csv
[ "$rc" -eq 2 ] || fail "five files: exit $rc"
[[ "$out" == *"ﾌｧｲﾙに書き込めません, $work/five/f3.csv ("*")"* ]] || fail "five files: message '$out'"
for i in 1 2; do same "$work/five/f$i.csv" "$work/sorted" || fail "five files: f$i not converted"; done
for i in 3 4 5; do same "$work/five/f$i.csv" "$work/unsorted" || fail "five files: f$i changed"; done
check
fi

# Five files checked first: whether the third fails while it is written (the disk full) or while
# its temporary file is named just before the renames, no file is replaced, no temporary file is
# left, and the message names the third. With named temporaries from the start, all five are
# replaced.
checked_round() { # checked_round LABEL EXPECTED_EXIT ENV...
    local label=$1 expected=$2
    shift 2
    for i in 1 2 3 4 5; do cp "$work/unsorted" "$work/checked/f$i.csv"; done
    batch_run env LD_PRELOAD="$shim" "$@" \
        "$batch" --def "$work/sort.def" --check "$work"/checked/f{1,2,3,4,5}.csv
    [ "$rc" -eq "$expected" ] || fail "checked five files ($label): exit $rc ($out)"
    local want=$work/sorted
    if [ "$expected" -ne 0 ]; then
        want=$work/unsorted
        [[ "$out" == *"ﾌｧｲﾙに書き込めません, $work/checked/f3.csv ("*")"* ]] ||
            fail "checked five files ($label): message '$out'"
    fi
    for i in 1 2 3 4 5; do
        same "$work/checked/f$i.csv" "$want" || fail "checked five files ($label): f$i"
    done
    [ "$(temps_in "$work/checked")" -eq 0 ] || fail "checked five files ($label): temporary left"
    check
}
if ! wants checked; then
    :
elif [ -z "$sanitized" ]; then
    mkdir -p "$work/checked"
    checked_round "third write" 2 QUILLON_FAULT_ARMED=1 QUILLON_FAULT_CALL=write \
        QUILLON_FAULT_AT=3 QUILLON_FAULT_ERRNO=28
    checked_round "third name" 2 QUILLON_FAULT_ARMED=1 QUILLON_FAULT_CALL=linkat \
        QUILLON_FAULT_AT=3 QUILLON_FAULT_ERRNO=28
    checked_round "named temporaries" 0 QUILLON_FAULT_NO_TMPFILE=1
else
    skip checked "the fault library cannot be preloaded before the sanitizers"
fi

# --- Signals in the middle of a batch in place ---------------------------------------------
if wants signals; then
seed=${QUILLON_FAULT_SEED:-$((($(date +%s%N) / 1000) % 1000000007))}
RANDOM=$seed
echo "signals: kill times drawn from seed $seed (QUILLON_FAULT_SEED=$seed draws them again)"
mkdir -p "$work/kill"
printf '4,0,2,All,a,b,\r\n1,5,0,All,,,\r\n' >"$work/kill.def"
for i in 1 2 3 4; do
    awk -v s="$i" 'BEGIN { for (r = 0; r < 60000; r++) printf "%d,a%da,abc %d\r\n", r, s, r }' \
        >"$work/kill/orig$i"
    "$batch" --def "$work/kill.def" --output "$work/kill/new$i" "$work/kill/orig$i" ||
        fail "kill: expected output $i"
done
start=$(date +%s%N)
for i in 1 2 3 4; do cp "$work/kill/orig$i" "$work/kill/f$i.csv"; done
"$batch" --def "$work/kill.def" "$work"/kill/f{1,2,3,4}.csv
span=$((($(date +%s%N) - start) / 1000)) # microseconds for the whole batch

kill_round() { # kill_round SIGNAL [env...]
    local signal=$1
    shift
    for i in 1 2 3 4; do cp "$work/kill/orig$i" "$work/kill/f$i.csv"; done
    env --default-signal=INT,TERM,HUP "$@" "$batch" --def "$work/kill.def" ${kill_mode:-} \
        "$work"/kill/f{1,2,3,4}.csv &
    local pid=$!
    sleep "$(awk -v u=$(((RANDOM * 32768 + RANDOM) % (span + 1))) 'BEGIN { printf "%.6f", u / 1e6 }')"
    kill -s "$signal" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    local old_here=0
    for i in 1 2 3 4; do
        if same "$work/kill/f$i.csv" "$work/kill/orig$i"; then
            kills_old=$((kills_old + 1))
            old_here=$((old_here + 1))
        elif same "$work/kill/f$i.csv" "$work/kill/new$i"; then
            kills_new=$((kills_new + 1))
        else
            fail "$signal: file $i is neither old nor new"
        fi
    done
    if [ -n "${kill_mode:-}" ] && [ "$old_here" -ne 0 ] && [ "$old_here" -ne 4 ]; then
        fail "$signal ${kill_mode}: $old_here of 4 files old"
    fi
    if [ "$signal" = KILL ]; then
        # SIGKILL gives no chance to remove a named file (a named temporary, or an unnamed one
        # between its naming and its rename): the next run in the folder does.
        kills_left=$((kills_left + $(temps_in "$work/kill")))
        cp "$work/kill/orig1" "$work/kill/f1.csv"
        "$batch" --def "$work/kill.def" "$work/kill/f1.csv" || fail "$signal: the next run failed"
    fi
    [ "$(temps_in "$work/kill")" -eq 0 ] || fail "$signal: temporary file left"
    check
}
for signal in KILL TERM INT; do
    kills_old=0
    kills_new=0
    kills_left=0
    for round in 1 2 3 4 5; do kill_round "$signal"; done
    left=""
    [ "$signal" = KILL ] && left=", $kills_left named files left, removed by the next run"
    echo "signals: $signal x5: $kills_old files old, $kills_new new$left"
done
if [ -z "$sanitized" ]; then
    # Without unnamed files the short named file must go with SIGTERM and SIGINT.
    for signal in TERM INT; do
        kills_old=0
        kills_new=0
        for round in 1 2 3 4 5; do
            kill_round "$signal" LD_PRELOAD="$shim" QUILLON_FAULT_NO_TMPFILE=1
        done
        echo "signals: $signal x5 with named temporary files: $kills_old old, $kills_new new"
        # A checked batch names every file before its renames: each name goes with the signal.
        kills_old=0
        kills_new=0
        for round in 1 2 3 4 5; do
            kill_mode=--check kill_round "$signal" LD_PRELOAD="$shim" QUILLON_FAULT_NO_TMPFILE=1
        done
        echo "signals: $signal x5 checked, named temporary files: $kills_old old, $kills_new new"
    done
    kills_old=0
    kills_new=0
    kills_left=0
    for round in 1 2 3 4 5; do
        kill_round KILL LD_PRELOAD="$shim" QUILLON_FAULT_NO_TMPFILE=1
    done
    echo "signals: KILL x5 with named temporary files: $kills_old old, $kills_new new," \
        "$kills_left named files left, removed by the next run"
else
    sanitized_part "signals with named temporary files (the fault library)"
fi
fi

# --- Input that must end with a message --------------------------------------------------
if wants input || wants memory; then
mkdir -p "$work/input"
printf 'abc,def\r\n' >"$work/input/a.csv"
cp "$work/input/a.csv" "$work/input/before"
fi
if wants input; then
printf '3,0,0,All,/dev/zero,,\r\n' >"$work/input/zero_list.def"
batch_run "$batch" --def "$work/input/zero_list.def" "$work/input/a.csv"
{ [ "$rc" -eq 1 ] && [[ "$out" == *"特殊漢字変換ﾃｰﾌﾞﾙを読めません"* ]]; } ||
    fail "/dev/zero list: exit $rc ($out)"
same "$work/input/a.csv" "$work/input/before" || fail "/dev/zero list: file changed"
check
mkfifo "$work/input/pipe.def"
for definition in /dev/zero "$work/input/pipe.def" "$work/input"; do
    batch_run timeout 10 "$batch" --def "$definition" "$work/input/a.csv"
    { [ "$rc" -eq 2 ] && [[ "$out" == *"ﾌｧｲﾙを開けません, $definition ("*")"* ]]; } ||
        fail "definition $definition: exit $rc ($out)"
    same "$work/input/a.csv" "$work/input/before" || fail "definition $definition: file changed"
    check
done
fi
if ! wants memory; then
    :
elif [ -n "$sanitized" ]; then
    skip memory "the sanitizers reserve more address space than any limit leaves"
else
    # The replacement that doubles its field on every pass, and data that never ends, with the
    # address space limited: a message, no abort, nothing touched.
    printf '4,0,2,All,(.*)*,$1$1,\r\n' >"$work/input/double.def"
    batch_run bash -c "ulimit -v 1000000; exec '$batch' --def '$work/input/double.def' '$work/input/a.csv'"
    { [ "$rc" -eq 1 ] || [ "$rc" -eq 2 ]; } || fail "doubling: exit $rc ($out)"
    [ -n "$out" ] || fail "doubling: no message"
    same "$work/input/a.csv" "$work/input/before" || fail "doubling: file changed"
    check
    echo "input: doubling replacement ended with exit $rc: $out"
    batch_run bash -c "ulimit -v 1000000; exec '$batch' --def '$work/sort.def' /dev/zero"
    { [ "$rc" -eq 2 ] && [[ "$out" == *"ﾒﾓﾘが不足しています, /dev/zero"* ]]; } ||
        fail "/dev/zero data: exit $rc ($out)"
    check
fi

source "$(dirname "$0")/safety_cases.sh"

echo "fault tests: $checks cases checked, $failures failures"
[ "$failures" -eq 0 ]
