#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ and runs the engine's: cost per sample
# and real-time factor per mode and block size, beside the straightforward
# form. Options go to Google Benchmark, for example --benchmark_min_time=1.
# build-bench/bench/ also holds plugin_bench, processor_bench and editor_bench.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh bench

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_COPY_PLUGIN=OFF \
    -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target engine_bench plugin_bench processor_bench editor_bench >/dev/null

build-bench/bench/engine_bench --benchmark_min_time=0.2 --benchmark_counters_tabular=true "$@"
