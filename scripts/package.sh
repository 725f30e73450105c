#!/usr/bin/env bash
# Builds the Debian package quillon_<version>_<arch>.deb: a release build of the programs in a
# fresh build folder, installed under /usr into a staging root, its dependencies taken from the
# shared libraries the programs link (dpkg-shlibdeps). The version is the one quillon-batch
# --version reports, which is the project version in CMakeLists.txt.
# Usage: scripts/package.sh [--build-dir DIR] [--out DIR]
# (scripts/install-deps.sh package installs what it needs)
#   --build-dir DIR  package an existing build instead of making a fresh one (the test suite
#                    packages the build it has just tested)
#   --out DIR        where the .deb goes (default: build/)
# Prints the path of the package on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=
out_dir=$source_dir/build
while [ $# -gt 0 ]; do
    case $1 in
        --build-dir) build_dir=$(realpath "$2"); shift 2 ;;
        --out) out_dir=$(realpath -m "$2"); shift 2 ;;
        *) echo "usage: scripts/package.sh [--build-dir DIR] [--out DIR]" >&2; exit 64 ;;
    esac
done

[ -n "$build_dir" ] || scripts/install-deps.sh package
for tool in dpkg-deb dpkg-shlibdeps cmake gzip; do
    command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing (scripts/install-deps.sh package)" >&2; exit 1; }
done

if [ -z "$build_dir" ]; then
    # A fresh build folder, so that nothing left from an earlier configuration gets in; the
    # distribution's hardening flags, as a package built by its own tools would have.
    build_dir=$source_dir/build/package
    rm -rf "$build_dir"
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
        -DQUILLON_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
    cmake --build "$build_dir" -j "${QUILLON_JOBS:-$(nproc 2>/dev/null || echo 2)}"
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
# Files as a package installs them, whatever the umask of the one who builds it.
umask 022
DESTDIR=$root cmake --install "$build_dir" --prefix /usr --strip >/dev/null

if [ ! -f "$root/usr/share/quillon/Postal.txt" ]; then
    echo "package.sh: warning: no postal table (scripts/install-deps.sh fetches its data); the" \
        "package's address step will say that its table is missing" >&2
fi
version=$("$root/usr/bin/quillon-batch" --version | sed -n 's/^quillon-batch //p')
[ -n "$version" ] || { echo "package.sh: quillon-batch reported no version" >&2; exit 1; }
changelog_version=$(zcat "$root/usr/share/doc/quillon/changelog.gz" | sed -n '1s/^quillon (\([^)]*\)).*/\1/p')
if [ "$changelog_version" != "$version" ]; then
    echo "package.sh: packaging/changelog is at $changelog_version, the project at $version" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)

# dpkg-shlibdeps reads the source package's name from debian/control in its working folder.
mkdir -p "$stage/debian"
printf 'Source: quillon\n\nPackage: quillon\nArchitecture: any\n' >"$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e root/usr/bin/quillon -e root/usr/bin/quillon-batch 2>/dev/null |
          sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
# The windows need a Japanese Gothic face and Qt's Japanese dialog texts, which no library link
# names; they are recommended, as the program still runs without them.
cat >"$root/DEBIAN/control" <<EOF
Package: quillon
Version: $version
Architecture: $arch
Maintainer: The Quillon developers <quillon@users.noreply.example.org>
Installed-Size: $installed_size
Depends: $depends
Recommends: fonts-ipafont-gothic, qt6-translations-l10n
Section: utils
Priority: optional
Description: clean tables of people and addresses before records are matched
 Quillon opens a delimited file of Japanese text in code page 932 (Shift-JIS) or
 UTF-8, shows its records in a grid and runs a processing definition over them:
 width, case and kana conversions, variant kanji, rare characters by a list, pattern
 replacement, sorting with duplicate removal and record selection.
 .
 The package holds the program with its windows, the quillon-batch command for
 scripts, the shipped conversion table, lists, hints, default definition and
 help.
EOF
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out_dir"
package=$out_dir/quillon_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
