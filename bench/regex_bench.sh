#!/bin/sh
# The pattern engine beside Perl on the 1,000,000-record file: the same replacements on the same
# field bytes in the same run, outputs compared byte for byte, then the slowest patterns.
# Usage: regex_bench.sh BUILD_DIR [RECORDS]
set -eu
build=${1:?build directory}
records=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/quillon-bench-regex"

"$build/bench/quillon-gen" "$records" "$work/records.csv"
"$bench" fields "$work/records.csv" "$work"

printf '%-10s %-12s %12s %12s %8s %10s\n' case field ours_s perl_s ratio changed
run() { # case field-file
    set -- "$1" "$2" $("$bench" run "$1" "$work/$2.txt" "$work/ours.txt") \
        $(perl "$here/regex_perl.pl" "$1" "$work/$2.txt" "$work/perl.txt")
    cmp -s "$work/ours.txt" "$work/perl.txt" || { echo "outputs differ for $1 on $2" >&2; exit 1; }
    [ "$4" = "$6" ] || { echo "changed counts differ for $1 on $2: $4 vs $6" >&2; exit 1; }
    printf '%-10s %-12s %12s %12s %8.2f %10s\n' "$1" "$2" "$3" "$5" \
        "$(awk "BEGIN { print $5 / $3 }")" "$4"
}
run hyphens phone
run phone phone
run leading name
run trailing name
run leading name_padded
run trailing name_padded
echo "ratio = Perl's time / ours (above 1: ours is faster)"
echo
[ "${SKIP_WORST:-}" ] || "$bench" worst
