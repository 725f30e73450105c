#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# Usage: scripts/install-deps.sh [build|test|bench]
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libgtest-dev
          qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n fonts-ipafont-gothic)
case "${1:-build}" in
    test) packages+=(xvfb xauth) ;;
    bench) packages+=(python3 nkf icu-devtools gawk perl hyperfine time libbenchmark-dev) ;;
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
