#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Vantrel.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config juce-modules-source libgtest-dev libgmock-dev
          libbenchmark-dev libexpat1-dev xvfb xauth
          # The sanitizer and fuzzing job (scripts/sanitize.sh): clang with its
          # sanitizer and libFuzzer runtimes, the symboliser for reports, addr2line.
          clang-14 libclang-rt-14-dev llvm-14 binutils)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
