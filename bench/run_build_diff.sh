#!/usr/bin/env bash
# run_build_diff.sh: two builds of quillon-batch on the same inputs and definitions, which must
# give the same bytes and the same exit code: a check that a change meant to be faster changed
# no output. Inputs (bench/build_diff_inputs.py): generated records with every kind of line end,
# every field quoted, TAB-separated, one field per line, UTF-8, with a header, and a copy full
# of dirt; definitions: none, data/Default.def, bench/floor_sample.def and each step of
# Default.def alone; --jobs 1 and 8.
#
#   bench/run_build_diff.sh OLD_BUILD NEW_BUILD
#
# Environment: RECORDS (default 200000), WORK (scratch folder, default
# ${TMPDIR:-/tmp}/quillon-bench; the script works in its subfolder diff/, removed at the end
# unless KEEP=1; the outputs of a difference are kept there as fail_N_old and fail_N_new).
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 OLD_BUILD NEW_BUILD" >&2; exit 64; }
old=$(realpath "$1/src/cli/quillon-batch")
new=$(realpath "$2/src/cli/quillon-batch")
gen=$(realpath "$2/bench/quillon-gen")
here=$(realpath "$(dirname "$0")")
. "$here/lib.sh"
bench_work_folder diff
"$gen" "${RECORDS:-200000}" records.csv 7
python3 "$here/build_diff_inputs.py" records.csv .
python3 -c "
for i, l in enumerate(open('Default.def', 'rb').read().split(b'\r\n')):
    if l:
        open('step%02d.def' % (i + 1), 'wb').write(l + b'\r\n')
"
defs=(empty.def Default.def sample.def step*.def)
cases=0
differences=0

# compare NAME INPUT OPTIONS...: every definition, one worker and eight.
compare() {
    local name=$1 input=$2 def jobs rc_old rc_new
    shift 2
    for def in "${defs[@]}"; do
        for jobs in 1 8; do
            rc_old=0; rc_new=0
            "$old" --def "$def" --jobs "$jobs" "$@" --output out_old "$input" >/dev/null 2>&1 || rc_old=$?
            "$new" --def "$def" --jobs "$jobs" "$@" --output out_new "$input" >/dev/null 2>&1 || rc_new=$?
            cases=$((cases + 1))
            if [ "$rc_old" != "$rc_new" ] || ! cmp -s out_old out_new; then
                differences=$((differences + 1))
                echo "differ: $name, $def, --jobs $jobs $*: exit $rc_old / $rc_new"
                cp out_old "fail_${differences}_old" 2>/dev/null || true
                cp out_new "fail_${differences}_new" 2>/dev/null || true
            fi
            rm -f out_old out_new
        done
    done
}

compare "CR LF" base.csv
compare "LF, kept" lf.csv --newline auto
compare "LF, written CR LF" lf.csv
compare "CR, kept" cr.csv --newline auto
compare "mixed ends" mixed.csv --newline auto
compare "quoted" quoted.csv
compare "quoted, standard" quoted.csv --csv standard
compare "dirty" dirty.csv
compare "dirty, no 0x1A, standard" dirty_no1a.csv --csv standard
compare "dirty, no 0x1A, ends kept" dirty_no1a.csv --newline auto
compare "TAB" tab.csv --sep tab
compare "one field per line" lf.csv --sep line --newline auto
compare "UTF-8" u8.csv --encoding utf-8
compare "UTF-8 to code page 932" u8.csv --encoding auto --output-encoding cp932
compare "header" base.csv --header
echo "$cases cases, $differences differences"
[ "$differences" = 0 ]
