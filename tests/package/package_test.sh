#!/usr/bin/env bash
# The package as a user gets it: built from the tested build, unpacked into a scratch root and run
# from there, from a working directory that holds none of the program's files.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in dpkg-deb lintian appstreamcli desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

package=$("$source_dir/scripts/package.sh" --build-dir "$build_dir" --out "$scratch/out" | tail -n 1)
echo "package: $(basename "$package"), $(stat -c %s "$package") bytes"
case $(basename "$package") in
    quillon_"$("$build_dir/src/cli/quillon-batch" --version | sed 's/^quillon-batch //')"_*.deb) ;;
    *) fail "the package name does not carry the program's version" ;;
esac

# lintian may report warnings; an error fails. It is loud about running as root, which CI does.
if ! lintian --fail-on error "$package" 2> >(grep -v 'root privileges' >&2); then
    fail "lintian reports errors"
fi

root=$scratch/root
dpkg-deb -x "$package" "$root"
share=$root/usr/share
desktop-file-validate "$share/applications/org.quillon.Quillon.desktop" || fail "desktop entry"
grep -qx 'Exec=quillon %f' "$share/applications/org.quillon.Quillon.desktop" || fail "Exec line"
appstreamcli validate --no-net "$share/metainfo/org.quillon.Quillon.metainfo.xml" >/dev/null ||
    fail "AppStream metadata"
for size in 48 128 256; do
    [ -s "$share/icons/hicolor/${size}x${size}/apps/quillon.png" ] || fail "no ${size}px icon"
done
[ -s "$share/man/man1/quillon-batch.1.gz" ] || fail "no manual page"
if [ -f "$build_dir/data/Postal.txt" ]; then
    cmp -s "$build_dir/data/Postal.txt" "$share/quillon/Postal.txt" || fail "the postal table"
fi
# The installed files stay as they are, whatever the user does: checked against md5sums below.
chmod -R a-w "$share/quillon"
sums=$(dpkg-deb -I "$package" md5sums)

# A user whose folders are all in the scratch folder, so nothing of the real user's gets in.
home=$scratch/home
work=$scratch/work
mkdir -p "$home" "$work"
user_env=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home")
sample=$source_dir/data/sample.csv

# The build tree's output, run beside the shipped files as the README does.
(cd "$source_dir/data" && "$build_dir/src/cli/quillon-batch" --def Default.def --header \
    --output "$scratch/expected.csv" sample.csv)
# The installed command, from a working directory without any of them: by the installed
# definition's path, and by its bare name, which is looked for among the program's data files.
for definition in "$share/quillon/Default.def" Default.def; do
    rm -f "$scratch/installed.csv"
    (cd "$work" && "${user_env[@]}" "$root/usr/bin/quillon-batch" --def "$definition" --header \
        --output "$scratch/installed.csv" "$sample") || fail "installed quillon-batch --def $definition"
    cmp -s "$scratch/expected.csv" "$scratch/installed.csv" ||
        fail "installed quillon-batch --def $definition differs from the build tree's"
done

# A user's copy of the list is read before the installed one.
mkdir -p "$home/.local/share/quillon"
printf '\x87\x8a\t(USER)\r\n' >"$home/.local/share/quillon/SpKanji.txt" # ㈱
printf '0000001,,,,,,,\x87\x8a\r\n' >"$work/company.csv"
(cd "$work" && "${user_env[@]}" "$root/usr/bin/quillon-batch" --def Default.def --output - company.csv \
    >"$scratch/company.out") || fail "the run with the user's list"
grep -q '(USER)' "$scratch/company.out" || fail "the user's copy of SpKanji.txt was not read"

# The program, started offscreen with a file, opens it: its caption names the file.
caption=$(cd "$work" && "${user_env[@]}" QT_QPA_PLATFORM=offscreen timeout 60 \
    "$root/usr/bin/quillon" --grab-window="$scratch/window.png" "$sample") || fail "the program did not start and end"
case $caption in
    *sample.csv*) ;;
    *) fail "the program did not open the file (caption: $caption)" ;;
esac
[ -s "$scratch/window.png" ] || fail "no picture of the window"

(cd "$root" && md5sum --quiet -c <<<"$sums") || fail "an installed file changed"

if [ "$failures" -gt 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
