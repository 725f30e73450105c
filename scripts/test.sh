#!/usr/bin/env bash
# Checks the formatting and the layers' includes, then builds everything and runs the whole test
# suite twice: a warnings-as-errors build, then a build under the address and undefined-behaviour
# sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/check_format.sh
scripts/check_layers.sh

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Fontconfig and Qt write caches under HOME; a CI runner may have none.
export HOME=${HOME:-/tmp}

run_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DQUILLON_WERROR=ON -DQUILLON_BUILD_BENCH=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON
echo "All tests passed."
