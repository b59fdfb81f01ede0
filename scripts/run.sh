#!/usr/bin/env bash
# Installs what is missing, builds Vantrel, installs the VST3 module into
# ~/.vst3 and shows it working: renders a WAV file through the installed
# module, as a host would load it.
#
#   scripts/run.sh                                # the build's test signal, default settings
#   scripts/run.sh --in voice.wav --out doubled.wav --mode 0.3 --timing 0.5 --pitch 1 --phase 0
#
# Parameter values are what a host sends: 0 to 1.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_COPY_PLUGIN=ON >/dev/null
cmake --build build -j "$(nproc)"

installed="$HOME/.vst3/Vantrel.vst3"
test -d "$installed" || { echo "The build did not install $installed" >&2; exit 1; }
echo
echo "Installed the VST3 module: $installed"

args=("$@")
[[ " ${args[*]-} " == *" --in "* ]] || args+=(--in build/test-signal.wav)
[[ " ${args[*]-} " == *" --out "* ]] || args+=(--out build/vantrel-demo.wav)

echo
build/tests/host/vantrel_render --plugin "$installed" "${args[@]}"

echo
echo "Engine cost per sample at 48 kHz (mode, block size):"
build/bench/engine_bench --benchmark_min_time=0.2 --benchmark_counters_tabular=true
