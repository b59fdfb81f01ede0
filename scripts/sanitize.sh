#!/usr/bin/env bash
# Hardening jobs, on one clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer:
#   1. the whole test suite under both sanitizers (no report allowed);
#   2. a bounded libFuzzer run of every fuzz target, from a copy of its
#      committed corpus and regression inputs.
# Any sanitizer report, crash, hang or out-of-memory fails the script.
#
#   VANTREL_SANITIZE_BUILD_DIR  build folder (default build-sanitize)
#   VANTREL_FUZZ_SECONDS        length of each fuzz run (default 60; 0 skips fuzzing)
#   VANTREL_FUZZ_TARGETS        the targets to fuzz (default: state settings engine audio)
#   VANTREL_SANITIZE_SUITE      0 builds only those targets and runs no test suite (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VANTREL_SANITIZE_BUILD_DIR:-build-sanitize}
fuzz_seconds=${VANTREL_FUZZ_SECONDS:-60}
fuzz_targets=${VANTREL_FUZZ_TARGETS:-state settings engine audio}
suite=${VANTREL_SANITIZE_SUITE:-1}
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

# The VST3 module takes the sanitizer runtimes from the program that loads it:
# "-z undefs" at the end of every link line overrides JUCE's --no-undefined.
# fuzzer-no-link: coverage feedback for the fuzzers from the code under test;
# the fuzz targets alone link libFuzzer's driver.
# Signed overflow and shifts of negative values stay recoverable only so that
# scripts/ubsan.supp can name proven third-party reports (a suppressed report
# of an unrecoverable check still aborts); halt_on_error=1 below stops at every
# other one.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=signed-integer-overflow,shift-base"
sanitize+=" -fno-omit-frame-pointer -fsanitize=fuzzer-no-link"

cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" \
    -DCMAKE_CXX_STANDARD_LIBRARIES="-Wl,-z,undefs" \
    -DVANTREL_BUILD_BENCH=OFF -DVANTREL_COPY_PLUGIN=OFF -DVANTREL_FUZZ=ON >/dev/null
if [ "$suite" = 1 ]; then
    cmake --build "$build_dir" -j "$jobs"
else
    cmake --build "$build_dir" -j "$jobs" --target $(printf '%s_fuzzer ' $fuzz_targets)
fi

# Tests never touch the real user's folders.
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/.config"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME"

symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
export ASAN_SYMBOLIZER_PATH="$symbolizer"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

if [ "$suite" = 1 ]; then
    echo "== Test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    scripts/ctest-xvfb.sh "$build_dir" -j "$jobs" --timeout 900
fi

[ "$fuzz_seconds" -gt 0 ] || exit 0

# Every target gets the machine's cores (at most 4) for the same wall time:
# libFuzzer's fork mode runs that many workers on one shared corpus. Fork
# mode would pass over hangs and out-of-memory by default; here they fail
# the run like a crash or sanitizer report, and the first one stops it.
workers=$jobs
echo "== Fuzzing, ${fuzz_seconds} s per target, ${workers} workers"
for target in $fuzz_targets; do
    work="$sandbox/fuzz-$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp tests/fuzz/corpus/$target/* "$work/corpus/"
    if compgen -G "tests/fuzz/regressions/$target/*" >/dev/null; then
        cp tests/fuzz/regressions/$target/* "$work/corpus/"
    fi

    log="$work/log"
    status=0
    "$build_dir/tests/fuzz/${target}_fuzzer" "$work/corpus" \
        -fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
        -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -max_len=65536 -artifact_prefix="$work/artifacts/" >"$log" 2>&1 || status=$?

    # Fork mode's progress lines: "#<executions>: cov: ... exec/s <rate> ...".
    progress=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
    execs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$progress")
    speed=$(sed -n 's/.* exec\/s:\{0,1\} \([0-9]*\).*/\1/p' <<<"$progress")
    echo "$target: ${execs:-?} executions, ${speed:-?} per second, exit status $status"
    # Fork mode keeps an input that fails among the starting corpus but exits
    # with 0: any kept input fails the job.
    if [ "$status" -ne 0 ] || compgen -G "$work/artifacts/*" >/dev/null; then
        tail -n 60 "$log"
        # Each kept input once more on its own, for its report, and shown
        # whole: a CI machine's build folder does not outlive the run.
        for input in "$work/artifacts/"*; do
            [ -f "$input" ] || continue
            echo "== $(basename "$input") on its own"
            timeout 60 "$build_dir/tests/fuzz/${target}_fuzzer" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 "$input" 2>&1 | tail -n 40 || true
            echo "$(basename "$input") (base64): $(base64 -w 0 "$input")"
        done
        mkdir -p "$build_dir/fuzz-artifacts/$target"
        cp "$work/artifacts/"* "$build_dir/fuzz-artifacts/$target/" 2>/dev/null || true
        echo "Failing input kept in $build_dir/fuzz-artifacts/$target; copy it to tests/fuzz/regressions/$target/."
        exit 1
    fi
done
