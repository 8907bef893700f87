#!/usr/bin/env bash
# The module must export fx_libinfo, fx_create and fx_delete and nothing else.
set -euo pipefail
module="$1"
exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
expected="fx_create fx_delete fx_libinfo "
if [ "$exports" != "$expected" ]; then
    echo "unexpected exports of $module: $exports (expected: $expected)"
    exit 1
fi
echo "exports: $exports"
