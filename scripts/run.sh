#!/usr/bin/env bash
# Builds the program and quillon-batch, and starts the program in its own folder, where the build
# has put the help file, the conversion table, the kanji list, the hint file and the
# default definition (the program looks for them in the working directory first, then in the
# user's data folder and beside itself). Extra arguments go to
# the program; a file named by a relative path is passed on as an absolute one, as it was meant
# from where the script was started.
set -euo pipefail
start_dir=$PWD
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target quillon quillon-batch
program_dir=$PWD/build/release/src/app
args=()
for arg in "$@"; do
    if [[ $arg != -* && $arg != /* && -e $start_dir/$arg ]]; then
        args+=("$start_dir/$arg")
    else
        args+=("$arg")
    fi
done
cd "$program_dir"
exec ./quillon "${args[@]}"
