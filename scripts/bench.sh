#!/usr/bin/env bash
# Builds Release with the benchmarks, runs every benchmark program with
# LP_NUM_THREADS fixed, and prints one table of the hot paths: each path's
# time as a ratio to the baseline measured beside it in the same program and
# run, its goal, and whether it meets it. The table, with a description of the
# machine, is written to docs/benchmarks.md.
#
# Ratios use the main thread's CPU time for paths that make no GL call and
# wall time for paths that draw (the GL's worker threads do part of the
# work). Each benchmark runs REPETITIONS times; the median is used. Programs
# run the cases the table uses (BENCH_ALL=1: every case of every program).
#
#   scripts/bench.sh [build-dir]     (LP_NUM_THREADS=2, REPETITIONS=3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-bench}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
repetitions="${REPETITIONS:-3}"
min_time="${MIN_TIME:-0.3s}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMESHFX_BUILD_BENCH=ON -DMESHFX_BUILD_TESTS=OFF \
    -DMESHFX_WERROR=ON >/dev/null
cmake --build "$build" -j 2

results="$build/bench-results"
mkdir -p "$results"
rm -f "$results"/*.json
for program in "$build"/bench/bench_*; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    # The cases of the table, or every case with BENCH_ALL=1.
    filter=$(python3 scripts/bench_table.py --filter "$name")
    if [ "${BENCH_ALL:-0}" = 1 ]; then
        filter=.
    elif [ -z "$filter" ]; then
        echo "== $name: no row of the table (BENCH_ALL=1 runs it)" >&2
        continue
    fi
    echo "== $name (LP_NUM_THREADS=$LP_NUM_THREADS)" >&2
    "$program" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
        --benchmark_min_time="$min_time" --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json >&2
done

python3 scripts/bench_table.py "$results" docs/benchmarks.md
