#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and shows it working.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

echo
echo "Engine cost per sample at 48 kHz (mode, block size):"
build/bench/engine_bench --benchmark_min_time=0.2 --benchmark_counters_tabular=true
