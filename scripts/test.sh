#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the concurrency
# stress test once more under ThreadSanitizer, then the hardening jobs
# (AddressSanitizer, UndefinedBehaviorSanitizer, fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${VANTREL_TEST_BUILD_DIR:-build-tests}
jobs=$(nproc)

# Tests never install the plug-in into the user's VST3 folder.
echo "== Job 1/3: build and run the whole test suite ($build_dir)"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_COPY_PLUGIN=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"

# Tests never touch the real user's folders.
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/.config"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME"

# Editor tests need a display; run everything under a private X server,
# where none may skip.
scripts/ctest-xvfb.sh "$build_dir" -j "$jobs" --timeout 600
echo "== Job 1/3 took $SECONDS s"
SECONDS=0

# The stress test processes blocks while other threads change parameters,
# restore states and reset, and creates processors on two threads while an
# editor saves the settings; ThreadSanitizer fails it on any data race. Only
# that test (and the shared code it links) is built with the sanitizer.
tsan_dir="$build_dir-tsan"
tsan_flags="-fsanitize=thread -g"
echo "== Job 2/3: concurrency stress test under ThreadSanitizer ($tsan_dir)"
cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_COPY_PLUGIN=OFF -DVANTREL_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$tsan_flags" -DCMAKE_CXX_FLAGS="$tsan_flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
    -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$tsan_dir" -j "$jobs" --target processor_stress_tests
TSAN_OPTIONS="halt_on_error=1 exitcode=66" xvfb-run -a "$tsan_dir/tests/processor/processor_stress_tests"

echo "== Job 2/3 took $SECONDS s"
SECONDS=0

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# bounded run of every fuzz target: a clang build of its own.
echo "== Job 3/3: sanitizers and fuzzing ($build_dir-sanitize)"
# 45 s of each of the four fuzz targets: the same 3 minutes as 60 s of three.
VANTREL_SANITIZE_BUILD_DIR="$build_dir-sanitize" VANTREL_FUZZ_SECONDS=${VANTREL_FUZZ_SECONDS:-45} scripts/sanitize.sh
echo "== Job 3/3 took $SECONDS s"
