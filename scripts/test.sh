#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test twice: a normal
# build and one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
run_suite() {
    local dir="$1"; shift
    echo "== $dir: configure and build"
    cmake -S . -B "$dir" -G Ninja -DMESHFX_BUILD_TESTS=ON -DMESHFX_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    echo "== $dir: tests"
    (cd "$dir" && ctest --output-on-failure)
}

run_suite build
run_suite build-sanitize -DMESHFX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
