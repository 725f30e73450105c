# Sourced by run_fault_tests.sh: the groups "safety" and "streamed". Uses its variables ($work,
# $batch, $shim, $sanitized, $is_root, $can_be_nobody, $as_nobody) and helpers (fail, check,
# skip, wants, same, temps_in, batch_run).

# Every file of a folder: the old one or the new one, and the message naming the reason.
printf 'b,2\r\na,1\r\n' >"$work/sf_old"
printf 'a,1\r\nb,2\r\n' >"$work/sf_new"
printf 'OLDER BACKUP\r\n' >"$work/sf_older"
reset_files() { # reset_files DIR N: f1..fN hold the old content, nothing else is there
    rm -rf "$1"
    mkdir -p "$1"
    local i
    for ((i = 1; i <= $2; i++)); do cp "$work/sf_old" "$1/f$i.csv"; done
}
has_no_escape() { # has_no_escape TEXT: no ESC byte
    [[ "$1" != *$'\x1b'* ]]
}

if wants safety; then
    s=$work/safety
    # One file twice, or a backup that is one of the files: refused before anything is read.
    reset_files "$s" 2
    cp "$work/sf_older" "$s/f1.csv.bak"
    batch_run "$batch" --def "$work/sort.def" --backup .bak "$s/f1.csv" "$s/f1.csv.bak"
    { [ "$rc" -eq 2 ] && [[ "$out" == *"$s/f1.csv.bak (バックアップ先が処理するファイルの一つです)"* ]]; } ||
        fail "backup among the files: exit $rc ($out)"
    same "$s/f1.csv" "$work/sf_old" && same "$s/f1.csv.bak" "$work/sf_older" ||
        fail "backup among the files: a file changed"
    check
    ln "$s/f1.csv" "$s/hard.csv"
    batch_run "$batch" --def "$work/sort.def" --check "$s/f1.csv" "$s/hard.csv"
    { [ "$rc" -eq 2 ] && [[ "$out" == *"$s/hard.csv (同じファイルが二度指定されています)"* ]]; } ||
        fail "one file twice: exit $rc ($out)"
    same "$s/f1.csv" "$work/sf_old" || fail "one file twice: the file changed"
    check

    # A run that another run holds is refused, naming the file; two runs at once never both
    # report success with one change lost.
    reset_files "$s" 1
    flock "$s/f1.csv" sleep 5 &
    holder=$!
    for ((tries = 0; tries < 50; tries++)); do
        flock -n "$s/f1.csv" true || break
        sleep 0.1
    done
    batch_run "$batch" --def "$work/sort.def" "$s/f1.csv"
    { [ "$rc" -eq 2 ] && [[ "$out" == *"ﾌｧｲﾙを開けません, $s/f1.csv (別の処理がこのファイルを使用中です)"* ]]; } ||
        fail "locked file: exit $rc ($out)"
    same "$s/f1.csv" "$work/sf_old" || fail "locked file: the file changed"
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    check
    printf '4,0,2,All,x,X,\r\n' >"$work/upper_x.def"
    printf '4,0,2,All,y,Y,\r\n' >"$work/upper_y.def"
    awk 'BEGIN { for (r = 0; r < 100000; r++) printf "%d,x,y\r\n", r }' >"$work/xy"
    lost=0
    refused=0
    for round in 1 2 3 4 5 6 7 8 9 10; do
        cp "$work/xy" "$s/xy.csv"
        "$batch" --def "$work/upper_x.def" "$s/xy.csv" >"$s/x.out" 2>&1 &
        first=$!
        "$batch" --def "$work/upper_y.def" "$s/xy.csv" >"$s/y.out" 2>&1
        second_rc=$?
        wait "$first"
        first_rc=$?
        has_x=0
        has_y=0
        grep -q ',X,' "$s/xy.csv" && has_x=1
        grep -q ',Y' "$s/xy.csv" && has_y=1
        if [ "$first_rc" -eq 0 ] && [ "$second_rc" -eq 0 ]; then
            [ "$has_x$has_y" = 11 ] || { lost=$((lost + 1)); fail "two runs: both exited 0, a change lost"; }
        else
            refused=$((refused + 1))
            [ "$first_rc" -ne 0 ] && [ "$has_x" -eq 1 ] && fail "two runs: a refused change was made"
            [ "$second_rc" -ne 0 ] && [ "$has_y" -eq 1 ] && fail "two runs: a refused change was made"
            grep -qh "別の処理がこのファイルを使用中です\|読み込んだ後にファイルが変更されました" \
                "$s/x.out" "$s/y.out" || fail "two runs: refused without the reason"
        fi
        check
    done
    echo "safety: two runs on one file x10: $refused times one was refused, $lost changes lost"

    # A file put in place or written to by someone else while the run read it is left as they
    # made it.
    if [ -z "$sanitized" ]; then
        for how in swap append; do
            for mode in "" --check; do
                reset_files "$s" 1
                printf 'theirs,1\r\n' >"$s/theirs"
                if [ "$how" = swap ]; then
                    change=(QUILLON_FAULT_SWAP_ON_FSYNC="$s/theirs:$s/f1.csv")
                    cp "$s/theirs" "$s/expected"
                else
                    change=(QUILLON_FAULT_APPEND_ON_FSYNC="$s/f1.csv")
                    { cat "$work/sf_old"; printf 'changed,meanwhile\r\n'; } >"$s/expected"
                fi
                batch_run env LD_PRELOAD="$shim" QUILLON_FAULT_ARMED=1 "${change[@]}" \
                    "$batch" --def "$work/sort.def" $mode "$s/f1.csv"
                { [ "$rc" -eq 2 ] && [[ "$out" == *"$s/f1.csv (読み込んだ後にファイルが変更されました)"* ]]; } ||
                    fail "changed while read ($how $mode): exit $rc ($out)"
                same "$s/f1.csv" "$s/expected" || fail "changed while read ($how $mode): content"
                [ "$(temps_in "$s")" -eq 0 ] || fail "changed while read ($how $mode): temporary left"
                check
            done
        done
    else
        sanitized_part "targets changed while read (the fault library)"
    fi

    # Links in a sticky folder everyone may write: another user's link is not followed, nor an
    # output's final link.
    if [ "$can_be_nobody" -eq 1 ]; then
        shared=$work/shared
        mkdir -p "$shared"
        chmod 1777 "$shared"
        cp "$work/sf_old" "$work/rootonly"
        chmod 600 "$work/rootonly"
        "${as_nobody[@]}" ln -s "$work/rootonly" "$shared/trap.csv"
        batch_run "$batch" --def "$work/sort.def" "$shared/trap.csv"
        { [ "$rc" -eq 2 ] && [[ "$out" == *"$shared/trap.csv (誰でも書き込めるフォルダーのシンボリック リンクはたどりません)"* ]]; } ||
            fail "another user's link in place: exit $rc ($out)"
        same "$work/rootonly" "$work/sf_old" || fail "another user's link in place: file written"
        check
        cp "$work/sf_old" "$work/sf_input"
        for link_owner in nobody root; do
            rm -f "$shared/out.csv"
            if [ "$link_owner" = nobody ]; then
                "${as_nobody[@]}" ln -s "$work/rootonly" "$shared/out.csv"
            else
                ln -s "$work/rootonly" "$shared/out.csv"
            fi
            batch_run "$batch" --def "$work/sort.def" --output "$shared/out.csv" "$work/sf_input"
            { [ "$rc" -eq 2 ] && [[ "$out" == *"$shared/out.csv ("*")"* ]]; } ||
                fail "output through a link of $link_owner: exit $rc ($out)"
            same "$work/rootonly" "$work/sf_old" || fail "output through a link of $link_owner: written"
            check
        done
        # A backup in a sticky folder of a file the user may write but not remove: refused
        # before anything is linked there, so the user is left nothing to remove.
        reset_files "$shared/mixed" 1
        chmod 1777 "$shared/mixed"
        chmod 666 "$shared/mixed/f1.csv"
        batch_run "${as_nobody[@]}" "$work/quillon-batch" --def "$work/sort.def" --backup .bak \
            "$shared/mixed/f1.csv"
        [ "$rc" -eq 2 ] || fail "backup in a sticky folder: exit $rc ($out)"
        same "$shared/mixed/f1.csv" "$work/sf_old" || fail "backup in a sticky folder: content"
        [ "$(find "$shared/mixed" -mindepth 1 | wc -l)" -eq 1 ] ||
            fail "backup in a sticky folder: left $(ls -A "$shared/mixed")"
        check
    else
        skip safety "links of another user need root and setpriv"
    fi

    # A name holding escape sequences is printed as text.
    batch_run "$batch" --def "$work/sort.def" "$s/"$'\x1b[2J\x1b]0;owned\x07'"x.csv"
    { [ "$rc" -eq 2 ] && has_no_escape "$out" && [[ "$out" == *'\x1B[2J\x1B]0;owned\x07x.csv'* ]]; } ||
        fail "name with escapes: exit $rc ($(printf '%q' "$out"))"
    check

    if [ -z "$sanitized" ]; then
        # Named temporary files of a process that is gone are removed by the next run in their
        # folder; those of a running one stay.
        reset_files "$s" 1
        dead=$(bash -c 'echo $$')
        touch "$s/.qln-$dead-deadbeef" "$s/.qln-$$-stillrun"
        batch_run env LD_PRELOAD="$shim" QUILLON_FAULT_NO_TMPFILE=1 \
            "$batch" --def "$work/sort.def" "$s/f1.csv"
        [ "$rc" -eq 0 ] || fail "stale temporaries: exit $rc ($out)"
        [ ! -e "$s/.qln-$dead-deadbeef" ] || fail "stale temporaries: a dead process's file stayed"
        [ -e "$s/.qln-$$-stillrun" ] || fail "stale temporaries: a running process's file went"
        check

        # Backups under every failing call: the run replaces the file and keeps the original,
        # or leaves both the file and the older backup; never a temporary file.
        for mode in "" --check; do
            reset_files "$s" 1
            cp "$work/sf_older" "$s/f1.csv.bak"
            env LD_PRELOAD="$shim" QUILLON_FAULT_ARMED=1 QUILLON_FAULT_COUNT_FILE="$work/counts" \
                "$batch" --def "$work/sort.def" --backup .bak $mode "$s/f1.csv" >/dev/null 2>&1
            replaced=0
            kept=0
            for call in rename linkat fsync close write fchmod; do
                n=$(awk -v c="$call" '$1 == c {print $2}' "$work/counts")
                for ((k = 1; k <= n; k++)); do
                    reset_files "$s" 1
                    cp "$work/sf_older" "$s/f1.csv.bak"
                    batch_run env LD_PRELOAD="$shim" QUILLON_FAULT_ARMED=1 \
                        QUILLON_FAULT_CALL="$call" QUILLON_FAULT_AT="$k" \
                        "$batch" --def "$work/sort.def" --backup .bak $mode "$s/f1.csv"
                    label="backup $mode $call #$k"
                    if same "$s/f1.csv" "$work/sf_new"; then
                        same "$s/f1.csv.bak" "$work/sf_old" || fail "$label: replaced, no backup"
                        replaced=$((replaced + 1))
                    elif same "$s/f1.csv" "$work/sf_old"; then
                        same "$s/f1.csv.bak" "$work/sf_older" || fail "$label: older backup lost"
                        [ "$rc" -ne 0 ] || fail "$label: nothing done, exit 0"
                        kept=$((kept + 1))
                    else
                        fail "$label: the file is neither old nor new"
                    fi
                    [ "$(find "$s" -mindepth 1 | wc -l)" -eq 2 ] || fail "$label: left $(ls -A "$s")"
                    check
                done
            done
            echo "safety: backups${mode:+ $mode} under failing calls: $replaced replaced, $kept kept"
        done

        # A checked batch whose renames fail part-way: the files replaced are put back; where
        # even that fails, each file is named as replaced or not, as it is.
        for at in 2 3 2+; do
            reset_files "$s" 5
            batch_run env LD_PRELOAD="$shim" QUILLON_FAULT_ARMED=1 QUILLON_FAULT_CALL=rename \
                QUILLON_FAULT_AT="$at" "$batch" --def "$work/sort.def" --check "$s"/f{1,2,3,4,5}.csv
            [ "$rc" -eq 2 ] || fail "checked renames from #$at: exit $rc ($out)"
            if [ "$at" != 2+ ]; then
                for i in 1 2 3 4 5; do
                    same "$s/f$i.csv" "$work/sf_old" || fail "checked rename #$at: f$i replaced"
                done
                [[ "$out" == *"どのﾌｧｲﾙも置き換えていません"* ]] || fail "checked rename #$at: '$out'"
            else
                for i in 1 2 3 4 5; do
                    if same "$s/f$i.csv" "$work/sf_new"; then
                        [[ "$out" == *"置き換えたままのﾌｧｲﾙです, $s/f$i.csv"* ]] ||
                            fail "checked renames from #2: f$i replaced, not said ($out)"
                    else
                        [[ "$out" == *"置き換えていないﾌｧｲﾙです, $s/f$i.csv"* ]] ||
                            fail "checked renames from #2: f$i not replaced, not said ($out)"
                    fi
                done
            fi
            [ "$(temps_in "$s")" -eq 0 ] || fail "checked renames from #$at: temporary left"
            check
        done
        # A close that fails after the writes: no file is replaced.
        reset_files "$s" 5
        env LD_PRELOAD="$shim" QUILLON_FAULT_ARMED=1 QUILLON_FAULT_COUNT_FILE="$work/counts" \
            "$batch" --def "$work/sort.def" --check "$s"/f{1,2,3,4,5}.csv >/dev/null 2>&1
        n=$(awk '$1 == "close" {print $2}' "$work/counts")
        all_or_none=0
        for ((k = 1; k <= n; k++)); do
            reset_files "$s" 5
            batch_run env LD_PRELOAD="$shim" QUILLON_FAULT_ARMED=1 QUILLON_FAULT_CALL=close \
                QUILLON_FAULT_AT="$k" "$batch" --def "$work/sort.def" --check "$s"/f{1,2,3,4,5}.csv
            want=$work/sf_new
            [ "$rc" -eq 0 ] || want=$work/sf_old
            for i in 1 2 3 4 5; do
                same "$s/f$i.csv" "$want" || fail "checked close #$k: exit $rc but f$i differs"
            done
            [ "$(temps_in "$s")" -eq 0 ] || fail "checked close #$k: temporary left"
            all_or_none=$((all_or_none + 1))
            check
        done
        echo "safety: checked batch of five with close #1..#$n failing: all or none each time"
    else
        sanitized_part "stale temporaries, backups and checked renames under the fault library"
    fi
fi

# The streamed path names the system's reason whatever call fails.
if ! wants streamed; then
    :
elif [ -n "$sanitized" ]; then
    skip streamed "the fault library cannot be preloaded before the sanitizers"
else
    s=$work/streamed
    reset_files "$s" 1
    env LD_PRELOAD="$shim" QUILLON_FAULT_ARMED=1 QUILLON_FAULT_COUNT_FILE="$work/counts" \
        "$batch" --def "$work/sort.def" "$s/f1.csv" >/dev/null 2>&1
    for call in fsync rename linkat close fchmod read write open; do
        n=$(awk -v c="$call" '$1 == c {print $2}' "$work/counts")
        failed=0
        for ((k = 1; k <= n; k++)); do
            reset_files "$s" 1
            batch_run env LD_PRELOAD="$shim" QUILLON_FAULT_ARMED=1 QUILLON_FAULT_CALL="$call" \
                QUILLON_FAULT_AT="$k" "$batch" --def "$work/sort.def" "$s/f1.csv"
            label="streamed $call #$k"
            if [ "$rc" -ne 0 ]; then
                failed=$((failed + 1))
                same "$s/f1.csv" "$work/sf_old" || fail "$label: failed, the file changed"
                while IFS= read -r line; do
                    [[ "$line" == *"$s/f1.csv"* ]] || continue
                    [[ "$line" =~ \ \(.+\)$ ]] || fail "$label: no reason in '$line'"
                done <<<"$out"
            else
                same "$s/f1.csv" "$work/sf_new" || fail "$label: exit 0, the file not converted"
            fi
            [ "$(temps_in "$s")" -eq 0 ] || fail "$label: temporary left"
            check
        done
        echo "streamed: $call: $n calls, $failed failed the run, each with its reason"
    done
fi
