#!/usr/bin/env bash
# Runs the whole CTest suite of a build folder on a private 1920 x 1080 X
# server, where every test must run: the display tests fail instead of
# skipping (VANTREL_REQUIRE_DISPLAY), and a test skipped for any other reason
# fails the run.
#
#   scripts/ctest-xvfb.sh BUILD_DIR [more ctest options]
set -euo pipefail

build_dir=$1
shift

log=$(mktemp)
trap 'rm -f "$log"' EXIT

VANTREL_REQUIRE_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure "$@" | tee "$log"

if grep -q '(Skipped)$' "$log"; then
    echo "Skipped tests, where every test must run:"
    grep '(Skipped)$' "$log"
    exit 1
fi
