#!/usr/bin/env bash
# Builds the fuzz targets (clang-14: libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     default: 60 s, every target
# Targets: mesh_reader image_reader spline_reader scene_parser. Each starts
# from its seeds in fuzz/corpus/TARGET and grows a working corpus in
# build-fuzz/corpus/TARGET; an input that crashes a target is written to
# build-fuzz/crashes/TARGET/. Once the fault is fixed, copy that file into
# fuzz/regressions/TARGET/: the test command replays those folders.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(mesh_reader image_reader spline_reader scene_parser)

bash scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHFX_BUILD_FUZZ=ON -DMESHFX_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t" "build-fuzz/crashes/$t"
    options=(-max_total_time="$seconds" -rss_limit_mb=2560 -malloc_limit_mb=2048 -timeout=30 -print_final_stats=1
             -artifact_prefix="build-fuzz/crashes/$t/")
    case "$t" in
        image_reader) options+=(-max_len=16384) ;;
        *) options+=(-max_len=4096) ;;
    esac
    [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
    echo "== fuzz_$t: $seconds s"
    if ! "build-fuzz/fuzz/fuzz_$t" "${options[@]}" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
            >"build-fuzz/fuzz_$t.log" 2>&1; then
        status=1
        echo "fuzz_$t: FAILED; see build-fuzz/fuzz_$t.log and build-fuzz/crashes/$t/"
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build-fuzz/fuzz_$t.log" | sed "s/^/fuzz_$t: /" || true
done
exit $status
