#!/usr/bin/env bash
# The long soak: every effect for 10,000 frames (or the count given) of
# random host values, times and channels, through the module as a host loads
# it. Usage: scripts/soak.sh [FRAMES] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

frames="${1:-10000}"
dir="${2:-build}"
if [ ! -x "$dir/tests/blackbox_tests" ]; then
    cmake -S . -B "$dir" -G Ninja -DMESHFX_BUILD_TESTS=ON -DMESHFX_WERROR=ON >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target blackbox_tests
fi
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
echo "soak: $frames frames per effect, LP_NUM_THREADS=$LP_NUM_THREADS"
MESHFX_SOAK_FRAMES="$frames" "$dir/tests/blackbox_tests" --gtest_brief=1 --gtest_filter='EveryEffect/SoakTest.*'
