#!/usr/bin/env bash
# Installs the Debian packages that the scripts need, when any is missing: building and running
# the program (scripts/run.sh), the test suite (scripts/test.sh), the benchmarks under bench/.
# Usage: scripts/install-deps.sh [build|test|bench]
set -euo pipefail

# Qt's CMake files look for some of their dependencies through pkg-config; the window needs the
# Japanese dialog texts and a Gothic font at run time.
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
          qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n fonts-ipafont-gothic)
case "${1:-build}" in
    build) ;;
    # The cluster driver's test runs on a local Dask cluster; the format check needs version 14.
    test) packages+=(python3 python3-distributed python3-pandas clang-format-14) ;;
    # The comparison tools of run_batch_bench.sh (nkf, uconv, gawk) are used when present.
    bench) packages+=(python3 perl time libbenchmark-dev nkf icu-devtools gawk python3-distributed
                      python3-pandas) ;;
    *) echo "usage: scripts/install-deps.sh [build|test|bench]" >&2; exit 64 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "Missing packages: ${missing[*]}; run this script as root or install sudo." >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
