#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 and libFuzzer and runs each for SECONDS.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     default: 60 s, every target
#   scripts/fuzz.sh --replay [TARGET...]      run every input found so far once
# Targets: mesh_reader image_reader spline_reader scene_parser.
#
# The build has AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/).
# FUZZ_SANITIZERS=undefined builds with the second alone (build-fuzz-undefined/):
# the mesh reader then runs some twenty times faster, because the OBJ importer
# allocates and fills 16 MB per read, which AddressSanitizer maps and unmaps
# each time. A long campaign can run that way and then replay what it found
# under both sanitizers with --replay. Both builds may fuzz at once: they share
# one working corpus and pick up each other's finds.
#
# Each target starts from its seeds in fuzz/corpus/TARGET and grows the working
# corpus in build-fuzz/corpus/TARGET; an input that crashes a target is written
# to build-fuzz/crashes/TARGET/. Once the fault is fixed, copy that file into
# fuzz/regressions/TARGET/: the test command replays those folders.
set -euo pipefail
cd "$(dirname "$0")/.."

replay=0
if [ "${1:-}" = --replay ]; then
    replay=1
    shift
    seconds=0
else
    seconds="${1:-60}"
    shift || true
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(mesh_reader image_reader spline_reader scene_parser)

sanitizers="${FUZZ_SANITIZERS:-address,undefined}"
build=build-fuzz
[ "$sanitizers" = address,undefined ] || build="build-fuzz-${sanitizers//,/-}"
work=build-fuzz

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHFX_BUILD_FUZZ=ON -DMESHFX_FUZZ_SANITIZERS="$sanitizers" \
    -DMESHFX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in "${targets[@]}"; do
    mkdir -p "$work/corpus/$t" "$work/crashes/$t"
    options=(-rss_limit_mb=2560 -malloc_limit_mb=2048 -timeout=30 -print_final_stats=1
             -artifact_prefix="$work/crashes/$t/")
    if [ $replay = 1 ]; then
        options+=(-runs=0)
    else
        options+=(-max_total_time="$seconds")
    fi
    case "$t" in
        image_reader) options+=(-max_len=16384) ;;
        *) options+=(-max_len=4096) ;;
    esac
    [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
    log="$build/fuzz_$t.log"
    if [ $replay = 1 ]; then
        echo "== fuzz_$t ($sanitizers): replaying $(ls "$work/corpus/$t" | wc -l) inputs"
    else
        echo "== fuzz_$t ($sanitizers): $seconds s"
    fi
    if ! "$build/fuzz/fuzz_$t" "${options[@]}" "$work/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
        status=1
        echo "fuzz_$t: FAILED; see $log and $work/crashes/$t/"
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed "s/^/fuzz_$t: /" || true
done
exit $status
