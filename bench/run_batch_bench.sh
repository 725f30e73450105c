#!/usr/bin/env bash
# run_batch_bench.sh: each processing step alone through quillon-batch on one generated file,
# beside the tool a user would reach for instead, in the same run and on the same bytes.
#
#   bench/run_batch_bench.sh BUILD_DIR
#   bench/run_batch_bench.sh QUILLON_BATCH QUILLON_GEN
#
# Environment: RECORDS (default 1000000), RUNS (timed runs per command, the median is shown;
# default 5), WORK (scratch folder, default ${TMPDIR:-/tmp}/quillon-bench; the script works in
# its subfolder batch/ and removes it at the end unless KEEP=1).
# Builds nothing: the binaries must exist. Peers that are not installed are left out.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() {
    echo "usage: $0 BUILD_DIR | $0 QUILLON_BATCH QUILLON_GEN" >&2
    exit 64
}

case $# in
1)
    batch=$1/src/cli/quillon-batch
    gen=$1/bench/quillon-gen
    ;;
2)
    batch=$1
    gen=$2
    ;;
*) usage ;;
esac
for tool in "$batch" "$gen"; do
    [ -x "$tool" ] || {
        echo "$0: $tool is missing or not executable (build it first)" >&2
        exit 2
    }
done
batch=$(realpath "$batch")
gen=$(realpath "$gen")

records=${RECORDS:-1000000}
runs=${RUNS:-5}
# Our own subfolder, so that cleaning up can never touch anything else in WORK.
work=${WORK:-${TMPDIR:-/tmp}/quillon-bench}/batch
mkdir -p "$work"
if [ "${KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

have() { command -v "$1" >/dev/null 2>&1; }
if [ -x /usr/bin/time ]; then
    timer=/usr/bin/time
else
    timer=""
fi

# --- the data -----------------------------------------------------------------------------
"$gen" "$records" data.csv
file_bytes=$(stat -c %s data.csv)
file_mb=$(awk -v b="$file_bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
cat data.csv >/dev/null
cat data.csv >/dev/null

# --- the definitions: code page 932 bytes, CR LF after every line --------------------------
# Bytes used below: 0x81 0x7C full-width hyphen-minus, 0x81 0x5D hyphen (U+2010), 0x93 0x63 the
# kanji for "rice field", frequent in surnames.
hyphens='-|\x81\x7c|\x81\x5d'
ta='\x93\x63'
def() { printf '%b' "$2" >"$1.def"; }
def empty ''
def width '1,0,0,All,,,\r\n'
def kana '1,4,0,All,,,\r\n'
def pattern4 "4,0,2,4,$hyphens,,\r\n"
def patternall "4,0,2,All,$hyphens,,\r\n"
def sort '5,0,16,"2,4",,,\r\n'
def select "6,0,0,2,$ta,,\r\n"
def four "1,0,0,All,,,\r\n4,0,2,4,$hyphens,,\r\n5,0,16,\"2,4\",,,\r\n6,0,0,2,$ta,,\r\n"

# --- timing -------------------------------------------------------------------------------
# measure NAME EXPECTED_STATUS STDOUT_FILE|- COMMAND...: runs the command RUNS times, each time
# on a fresh output, and sets M_SECONDS (median wall time) and M_KB (largest peak resident set).
# A command that writes to standard output gets it redirected to STDOUT_FILE.
measure() {
    local name=$1 expected=$2 sink=$3
    shift 3
    local times=() peaks=() status start end
    for ((i = 0; i < runs; i++)); do
        rm -f "$name.out"
        start=$(date +%s%N)
        set +e
        if [ -n "$timer" ]; then
            if [ "$sink" = - ]; then
                "$timer" -o "$name.time" -f '%M' "$@" 2>"$name.err"
            else
                "$timer" -o "$name.time" -f '%M' "$@" >"$sink" 2>"$name.err"
            fi
        else
            if [ "$sink" = - ]; then
                "$@" 2>"$name.err"
            else
                "$@" >"$sink" 2>"$name.err"
            fi
        fi
        status=$?
        set -e
        end=$(date +%s%N)
        if [ "$status" -ne "$expected" ]; then
            echo "$0: $name exited with $status, expected $expected:" >&2
            cat "$name.err" >&2
            exit 1
        fi
        times+=("$(((end - start) / 1000000))")
        if [ -n "$timer" ]; then
            peaks+=("$(tail -n 1 "$name.time")")
        else
            peaks+=(0)
        fi
    done
    M_SECONDS=$(printf '%s\n' "${times[@]}" | bench_median 1000 %.3f)
    M_KB=$(printf '%s\n' "${peaks[@]}" | bench_max)
}

# ours NAME EXPECTED_STATUS: quillon-batch with NAME.def over the data, written to NAME.out.
ours() {
    measure "$1" "$2" - "$batch" --def "$1.def" --output "$1.out" data.csv
    O_SECONDS=$M_SECONDS
    O_KB=$M_KB
    cp "$1.out" "ours-$1.csv"
}

rows=()
misses=0
# row CASE PEER TARGET_RATIO TARGET_TEXT OUTPUT_NOTE: one table line from O_* (ours) and M_*
# (the peer). The ratio is peer time / our time; the row meets its target when the ratio reaches
# TARGET_RATIO and our peak memory is at most 2.5 times the file size.
row() {
    local line
    # Texts go through the environment: awk -v would expand their backslashes.
    line=$(C="$1" P="$2" TT="$4" NOTE="$5" awk -v t="$3" -v os="$O_SECONDS" -v ps="$M_SECONDS" \
        -v ok="$O_KB" -v fb="$file_bytes" 'BEGIN {
            c = ENVIRON["C"]; p = ENVIRON["P"]; tt = ENVIRON["TT"]; o = ENVIRON["NOTE"]
            r = os > 0 ? ps / os : 0
            m = ok * 1024 / fb
            met = (r >= t && m <= 2.5) ? "yes" : "no"
            printf "%s\t%-21s %7.3f  %-36s %7.3f %6.2f  %5.2f  %-7s %-4s %s", met, c, os, p, ps,
                r, m, tt, met, o
        }')
    [ "${line%%$'\t'*}" = yes ] || misses=$((misses + 1))
    rows+=("${line#*$'\t'}")
}

# same A B: "same bytes" when the two outputs are identical, else the count of lines that differ.
same() {
    if cmp -s "$1" "$2"; then
        echo "same bytes"
    else
        echo "differs in $(diff "$1" "$2" | grep -c '^<' || true) lines"
    fi
}

# --- 0. reading and writing alone ---------------------------------------------------------
# An empty definition reports -12 for the file, exits 1 and still rewrites it by the writer's
# rules: that run is exactly the read and the write of the batch, with no step.
ours empty 1
rw_seconds=$O_SECONDS
rw_kb=$O_KB
M_SECONDS=$O_SECONDS
row "read+write (no step)" "(itself)" 0 "-" "$(same data.csv ours-empty.csv) as input"

# --- 1. width of letters and digits -------------------------------------------------------
ours width 0
if have nkf; then
    measure nkf-z1 0 nkf-z1.out nkf -S -s -Z1 data.csv
    row "width 0 (All)" "nkf -S -s -Z1" 1 ">=1" "$(same nkf-z1.out ours-width.csv)"
    # -x keeps half-width katakana as they are and -Z0 leaves the ideographic blank: the
    # nearest nkf comes to letters and digits only (it still converts full-width symbols).
    measure nkf-xz0 0 nkf-xz0.out nkf -S -s -x -Z0 data.csv
    row "width 0 (All)" "nkf -S -s -x -Z0" 1 ">=1" "$(same nkf-xz0.out ours-width.csv)"
fi
if have uconv; then
    measure uconv-fh 0 uconv-fh.out uconv -f cp932 -t cp932 -x Fullwidth-Halfwidth data.csv
    row "width 0 (All)" "uconv -x Fullwidth-Halfwidth" 1 ">=1" "$(same uconv-fh.out ours-width.csv)"
    # The same transform limited to full-width digits and letters: exactly our conversion.
    measure uconv-alnum 0 uconv-alnum.out uconv -f cp932 -t cp932 \
        -x '[\uFF10-\uFF19\uFF21-\uFF3A\uFF41-\uFF5A] Fullwidth-Halfwidth' data.csv
    row "width 0 (All)" "uconv -x '[FF10-FF5A alnum] F-H'" 1 ">=1" \
        "$(same uconv-alnum.out ours-width.csv)"
fi

# --- 2. katakana to hiragana --------------------------------------------------------------
ours kana 0
if have nkf; then
    measure nkf-hira 0 nkf-hira.out nkf -S -s --hiragana data.csv
    row "kana 4 (All)" "nkf -S -s --hiragana" 1 ">=1" "$(same nkf-hira.out ours-kana.csv)"
    # Without -x nkf first widens half-width katakana, which our choice 4 leaves alone.
    measure nkf-xhira 0 nkf-xhira.out nkf -S -s -x --hiragana data.csv
    row "kana 4 (All)" "nkf -S -s -x --hiragana" 1 ">=1" "$(same nkf-xhira.out ours-kana.csv)"
fi

# --- 3. pattern replacement: hyphens removed, repeated ------------------------------------
# Fields 1 to 4 never hold a comma (only the address and the company can), so a plain split
# finds field 4 exactly; quoting is untouched because hyphens are neither blanks nor quotes.
ours pattern4 0
# shellcheck disable=SC2016 # Perl's own variables
measure perl-split 0 perl-split.out perl -ne \
    'my @f = split /,/, $_, -1; $f[3] =~ s/-|\x81\x7C|\x81\x5D//g; print join ",", @f' data.csv
row "pattern 4 (field 4)" "perl split, s///g on \$f[3]" 1 ">=1" \
    "$(same perl-split.out ours-pattern4.csv)"
# On every field the same removal is a substitution over the whole line.
ours patternall 0
measure perl-line 0 perl-line.out perl -pe 's/-|\x81\x7C|\x81\x5D//g' data.csv
row "pattern 4 (All)" "perl -pe s///g (whole line)" 1 ">=1" "$(same perl-line.out ours-patternall.csv)"

# --- 4. sort by fields 2 and 4, duplicates removed ----------------------------------------
# GNU sort keeps the quotes of a quoted key, so the order differs where a key is quoted; the
# groups of equal keys are the same, so the kept lines must be the same set.
ours sort 0
sort_same() {
    if LC_ALL=C sort "$1" | cmp -s - <(LC_ALL=C sort "$2"); then
        echo "same lines, other order"
    else
        echo "other lines"
    fi
}
measure sort-u 0 sort-u.out env LC_ALL=C sort -s -u -t, -k2,2 -k4,4 data.csv
row "sort 5 (2,4 unique)" "LC_ALL=C sort -s -u -t, -k2,2 -k4,4" 1 ">=1" \
    "$(sort_same sort-u.out ours-sort.csv)"
measure sort-u1 0 sort-u1.out env LC_ALL=C sort --parallel=1 -s -u -t, -k2,2 -k4,4 data.csv
row "sort 5 (2,4 unique)" "  the same, --parallel=1" 1 ">=1" "$(sort_same sort-u1.out ours-sort.csv)"

# --- 5. selection on field 2 --------------------------------------------------------------
ours select 0
if have gawk; then
    # shellcheck disable=SC2016 # awk's own field
    measure gawk 0 gawk.out env LC_ALL=C gawk -F, '$2 ~ /\x93\x63/' data.csv
    row "select 6 (field 2)" "LC_ALL=C gawk -F, '\$2 ~ /\\x93\\x63/'" 1 ">=1" "$(same gawk.out ours-select.csv)"
fi

# --- 6. four typical steps against reading and writing alone -------------------------------
ours four 0
M_SECONDS=$rw_seconds
row "four steps" "read+write alone (no step)" 0.3334 "<3x rw" \
    "$(wc -l <ours-four.csv) records kept"

# --- the table ----------------------------------------------------------------------------
echo
echo "quillon-batch on $records records, $file_mb MB; median of $runs runs; ratio = peer s / ours s"
echo "(above 1: we are faster); mem = our peak resident set / file size (target <= 2.5)."
printf '%-21s %7s  %-36s %7s %6s  %5s  %-7s %-4s %s\n' case "ours s" peer "peer s" ratio mem \
    target met output
for line in "${rows[@]}"; do
    echo "$line"
done
echo
echo "read+write peak: $(awk -v k="$rw_kb" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }') MB"
[ "$misses" -eq 0 ] || echo "$misses row(s) miss their target"
