#!/usr/bin/env bash
# Installs what is missing, builds the Vantrel plug-in and its render tool,
# installs the plug-in into ~/.vst3 and shows it working: renders an audio
# file through the installed plug-in, as a host would load it.
#
#   scripts/run.sh                                        # the built-in test signal
#   scripts/run.sh --in voice.wav --out doubled.wav --mode 0.3 --timing 0.5 --pitch 1 --phase 0
#
# Relative paths mean what they mean in the folder you run this from.
# Parameter values are what a host sends: 0 to 1. --help tells the rest.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

echo "[1/3] Debian packages"
"$root/scripts/install-deps.sh" run

echo "[2/3] Building the plug-in and the render tool in $build (the first time takes a few minutes)"
mkdir -p "$build"
log="$build/build.log"
SECONDS=0
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_COPY_PLUGIN=ON \
           -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF &&
       cmake --build "$build" -j "$(nproc)" --target Vantrel_VST3 vantrel_render vantrel_test_signal; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "The build failed; its whole log is $log" >&2
    exit 1
fi
installed="$HOME/.vst3/Vantrel.vst3"
test -d "$installed" || { echo "The build did not install $installed (its log: $log)" >&2; exit 1; }
echo "      built in $SECONDS s; the plug-in is installed in $installed"

args=("$@")
has() { local a; for a in "${args[@]}"; do [[ "$a" == "$1" || "$a" == "$1="* ]] && return 0; done; return 1; }
if ! has --help && ! has -h; then
    has --plugin || args+=(--plugin "$installed")
    has --in || args+=(--in "$build/test-signal.wav")
    has --out || args+=(--out "$build/vantrel-demo.wav")
fi

echo "[3/3] Rendering"
exec "$build/render/vantrel_render" "${args[@]}"
