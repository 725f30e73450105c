#!/bin/sh
# check_generator.sh GEN ROUNDTRIP: the generator's promises, checked on a small file.
set -eu
gen=$1
roundtrip=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=3000

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$gen" "$n" "$work/a.csv" 42
"$gen" "$n" - 42 >"$work/b.csv"
cmp -s "$work/a.csv" "$work/b.csv" || fail "same seed gave different bytes"
"$gen" "$n" "$work/c.csv" 43
cmp -s "$work/a.csv" "$work/c.csv" && fail "another seed gave the same bytes"

iconv -f CP932 -t UTF-8 "$work/a.csv" >/dev/null || fail "output is not valid code page 932"

crs=$(tr -cd '\r' <"$work/a.csv" | wc -c)
lfs=$(tr -cd '\n' <"$work/a.csv" | wc -c)
[ "$crs" -eq "$n" ] && [ "$lfs" -eq "$n" ] || fail "expected $n CR and LF, got $crs and $lfs"
LC_ALL=C awk '!/\r$/ { bad = 1 } END { exit bad }' "$work/a.csv" || fail "a line without CR LF"
[ "$(tr -cd '\032' <"$work/a.csv" | wc -c)" -eq 0 ] || fail "output holds a 0x1A byte"

# Our reader and writer give the file back unchanged only if every line is canonical comma
# rules; the report shows the record and column counts.
report=$("$roundtrip" "$work/a.csv" "$work/a.out")
case "$report" in
*"records=$n columns=8 "*) ;;
*) fail "unexpected shape: $report" ;;
esac
cmp -s "$work/a.csv" "$work/a.out" || fail "read and save changed the file"

"$gen" --header 2 "$work/h.csv" 42
head -n 1 "$work/h.csv" | iconv -f CP932 -t UTF-8 | grep -q '^ID,氏名,フリガナ,郵便番号,住所,電話,メール,会社' ||
    fail "header line missing"

if "$gen" 12x "$work/bad.csv" 2>/dev/null; then fail "a bad count was accepted"; fi
if "$gen" 5 "$work/no/such/dir.csv" 2>/dev/null; then fail "an uncreatable file was accepted"; fi
echo "generator checks passed"
