#!/usr/bin/env bash
# Style and static checks over every C++ source of the tree: clang-format
# (no file differs from the format), clang-tidy with .clang-tidy, and the
# include layers. Needs a configured build directory for its compile commands
# (default: build). Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
status=0

mapfile -t sources < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inl' ':!:third_party/*')

echo "== clang-format"
if ! clang-format --dry-run --Werror "${sources[@]}"; then status=1; fi

echo "== unused parameters are left unnamed, never cast to void"
if grep -nE '^\s*\(void\)\s*[A-Za-z_][A-Za-z0-9_]*\s*;' "${sources[@]}"; then status=1; fi

echo "== include layers"
if ! python3 scripts/check_layers.py .; then status=1; fi

echo "== clang-tidy"
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '\.(c|cc|cpp)$')
if ! run-clang-tidy -p "$build" -j "$(nproc)" -quiet "${units[@]/#/$(pwd)/}" >"$build/clang-tidy.log" 2>&1; then
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u
    status=1
fi
exit $status
