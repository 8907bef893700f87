#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test.
#
#   bash scripts/test.sh         one build (g++ with AddressSanitizer and
#                                UndefinedBehaviorSanitizer) and every test:
#                                the check to run between changes
#   bash scripts/test.sh --all   the full matrix that CI runs: g++ and clang++,
#                                each plain and with both sanitizers, the
#                                benchmarks compiled, and the style and static
#                                checks
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
case "${1:-}" in
"") ;;
--all) all=1 ;;
*)
    echo "usage: bash scripts/test.sh [--all]" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh

jobs=$(nproc)
# The long tests (ctest label "corpus": the importer's test models read one by
# one) run once, in the full matrix's plain g++ build; every other run leaves
# them out.
ctest_args=(-LE corpus)
run_suite() {
    local dir="$1"; shift
    echo "== $dir: configure and build"
    cmake -S . -B "$dir" -G Ninja -DMESHFX_BUILD_TESTS=ON -DMESHFX_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    echo "== $dir: tests"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]}")
}

clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
sanitize=(-DMESHFX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)

if [ "$all" -eq 0 ]; then
    run_suite build-sanitize "${sanitize[@]}"
    exit 0
fi

# The first build also compiles the benchmarks (scripts/bench.sh runs them),
# so that they stay in step with the code they measure.
ctest_args=()
run_suite build -DMESHFX_BUILD_BENCH=ON
ctest_args=(-LE corpus)
run_suite build-sanitize "${sanitize[@]}"
run_suite build-clang "${clang[@]}"
run_suite build-clang-sanitize "${clang[@]}" "${sanitize[@]}"

echo "== lint"
bash scripts/lint.sh build
