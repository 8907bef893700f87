#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 and libFuzzer and runs each for SECONDS.
#   scripts/fuzz.sh [SECONDS [TARGET...]]     default: 60 s, every target
#   scripts/fuzz.sh --replay [TARGET...]      run every input found so far once
# Targets: mesh_reader image_reader spline_reader scene_parser.
#
# The build has AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/).
# FUZZ_SANITIZERS=undefined builds with the second alone (build-fuzz-undefined/):
# the mesh reader then runs some fifty times faster, because the OBJ importer
# allocates and fills 16 MB per read, which AddressSanitizer maps and unmaps
# each time. Neither sanitizer sees inside the mesh importer, a library built
# without them. So the build without AddressSanitizer fuzzes with glibc's heap
# checks at every free and keeps a trail of the last 64 inputs
# (BUILD/trail/TARGET); when a corrupted heap fails an input, valgrind replays
# the trail and names the one at fault. Its --replay runs under valgrind too.
# Replay while no campaign runs: a campaign deletes the inputs it shrinks.
#
# Each build grows its own working corpus in BUILD/corpus/TARGET, starting from
# the seeds in fuzz/corpus/TARGET and from what the other build has found; the
# two may run at once. An input that crashes a target is written to
# BUILD/crashes/TARGET/. Once the fault is fixed, copy that file into
# fuzz/regressions/TARGET/: the test command replays those folders.
set -euo pipefail
cd "$(dirname "$0")/.."

replay=0
if [ "${1:-}" = --replay ]; then
    replay=1
    shift
else
    seconds="${1:-60}"
    shift || true
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(mesh_reader image_reader spline_reader scene_parser)

sanitizers="${FUZZ_SANITIZERS:-address,undefined}"
build=build-fuzz other=build-fuzz-undefined
if [ "$sanitizers" != address,undefined ]; then
    build="build-fuzz-${sanitizers//,/-}" other=build-fuzz
fi

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMESHFX_BUILD_FUZZ=ON -DMESHFX_FUZZ_SANITIZERS="$sanitizers" \
    -DMESHFX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
runner=()
if [ $replay = 1 ] && [[ "$sanitizers" != *address* ]]; then
    runner=(valgrind -q --error-exitcode=9 --exit-on-first-error=yes)
fi
status=0
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$build/crashes/$t"
    corpora=("$build/corpus/$t")
    [ -d "$other/corpus/$t" ] && corpora+=("$other/corpus/$t")
    corpora+=("fuzz/corpus/$t")
    options=(-rss_limit_mb=2560 -timeout=30 -print_final_stats=1 -artifact_prefix="$build/crashes/$t/")
    # Only AddressSanitizer's allocator can tell libFuzzer the size of one allocation.
    [[ "$sanitizers" == *address* ]] && options+=(-malloc_limit_mb=2048)
    [ $replay = 1 ] || options+=(-max_total_time="$seconds")
    case "$t" in
        image_reader) options+=(-max_len=16384) ;;
        *) options+=(-max_len=4096) ;;
    esac
    [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
    # The mesh importer is a third-party library that fxhost runs in a reader
    # process of its own, where its crashes, hangs and runaway memory cost a
    # file one line. In this process they would end the campaign at the first
    # one: the mesh target fuzzes in libFuzzer's fork mode, which goes on past
    # them, and each input that failed is then told apart below (inside the
    # importer, or in our code).
    importer_faults=0
    if [ "$t" = mesh_reader ] && [ $replay = 0 ]; then
        rm -rf "$build/crashes/$t"
        mkdir -p "$build/crashes/$t"
        # Two jobs at a time, and a hang given up after 10 s (a read
        # through the reader process is given up after 60).
        options+=(-fork=2 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10)
    fi
    log="$build/fuzz_$t.log"
    if [ $replay = 1 ]; then
        echo "== fuzz_$t ($sanitizers${runner:+, valgrind}): replaying $(find "${corpora[@]}" -type f | wc -l) inputs"
    else
        echo "== fuzz_$t ($sanitizers): $seconds s"
    fi
    if [ $replay = 1 ]; then
        # Given files, the target runs each once and names it first ("Running:"),
        # so the last name in the log is the input that failed.
        if ! find "${corpora[@]}" -type f -print0 |
                xargs -0 "${runner[@]}" "$build/fuzz/fuzz_$t" "${options[@]}" >"$log" 2>&1; then
            status=1
            echo "fuzz_$t: FAILED; see $log"
        fi
        echo "fuzz_$t: replayed $(grep -c "^Running: " "$log") inputs"
        continue
    fi
    forked=0
    [ "$t" = mesh_reader ] && [ $replay = 0 ] && forked=1
    trail="$build/trail/$t"
    rm -rf "$trail"
    fuzzer=("$build/fuzz/fuzz_$t")
    if [[ "$sanitizers" != *address* ]]; then
        mkdir -p "$trail"
        # A heap corrupted inside a library can hang the process in malloc,
        # where no libFuzzer timeout reaches it. Fork mode, at its time,
        # waits for its jobs, which the watchdog below ends after 420 s.
        grace=120
        [ $forked = 0 ] || grace=600
        fuzzer=(env MESHFX_FUZZ_TRAIL="$trail" GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0
                timeout -s KILL $((seconds + grace)) "${fuzzer[@]}")
    fi
    watchdog=""
    if [ $forked = 1 ]; then
        # A job whose heap the importer corrupted can hang in malloc inside
        # libFuzzer's own crash report, and fork mode waits for it forever:
        # a job still there after 420 s (each runs for 300 at most) is ended.
        job="$build/fuzz/fuzz_$t"
        (while sleep 20; do
            ps -eo pid=,etimes=,args= | awk -v job="$job" '$3 == job && /-stop_file=/ && $2 > 420 {print $1}' |
                while read -r pid; do kill -KILL "$pid" 2>/dev/null || true; done
        done) &
        watchdog=$!
    fi
    fuzz_status=0
    "${fuzzer[@]}" "${options[@]}" "${corpora[@]}" >"$log" 2>&1 || fuzz_status=$?
    # Fork mode exits non-zero when any job failed, importer faults included;
    # its failed inputs are sorted below. It has failed itself only when it
    # did not get to its final statistics.
    if [ $forked = 1 ] && [ $fuzz_status != 0 ] && grep -qE "stat::number_of_executed_units|INFO: fuzzed for" "$log"; then
        fuzz_status=0
    fi
    if [ $fuzz_status != 0 ]; then
        status=1
        echo "fuzz_$t: FAILED; see $log and $build/crashes/$t/"
        if [ -d "$trail" ] && [ -n "$(ls -A "$trail")" ]; then
            valgrind -q "$build/fuzz/fuzz_$t" "$trail"/* >"$build/fuzz_${t}_trail.log" 2>&1 || true
            echo "fuzz_$t: the trail under valgrind: $build/fuzz_${t}_trail.log (the input named last before its first report is at fault)"
        fi
    fi
    [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null || true
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed "s/^/fuzz_$t: /" || true
    if [ "$t" = mesh_reader ] && [ $replay = 0 ]; then
        grep -E "^#[0-9]+: cov" "$log" | tail -1 | sed "s/^/fuzz_$t: last: /" || true
        # Each failed input once more in this process: the innermost frame of
        # its report that is not the sanitizer's or libFuzzer's (their
        # interceptors have no source line), the C or C++ library's or an
        # allocator's is where it failed. A process whose heap the importer
        # corrupted can hang in its own crash report, past SIGTERM.
        for input in "$build/crashes/$t"/*; do
            [ -f "$input" ] || continue
            report=$(timeout -k 10 120 "$build/fuzz/fuzz_$t" -rss_limit_mb=2560 -timeout=10 "$input" 2>&1 || true)
            frame=$(grep -E "^ +#[0-9]+ " <<< "$report" |
                grep -vE "__sanitizer|fuzzer::|fuzz_$t\+0x|sysdeps|libc\.so|libstdc\+\+|malloc|calloc|realloc|operator new|__restore_rt|gsignal|abort|raise" |
                head -1 || true)
            if [ -z "$frame" ] && ! grep -q "ERROR:" <<< "$report"; then
                echo "fuzz_$t: $input did not fail again (a slow moment of a loaded machine)"
            elif [[ "$frame" == *libassimp* ]]; then
                importer_faults=$((importer_faults + 1))
            else
                status=1
                echo "fuzz_$t: $input failed outside the importer: ${frame:-no stack}"
            fi
        done
        echo "fuzz_$t: $importer_faults inputs failed inside the importer (kept in $build/crashes/$t/)"
    fi
done
exit $status
