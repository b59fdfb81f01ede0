#!/usr/bin/env bash
# Installs the Debian 12 packages that a job needs and this machine lacks.
# Quiet when everything is there. While another program holds the package
# manager's lock it waits, up to 10 minutes in all.
#
#   scripts/install-deps.sh run     build the plug-in and the render tool
#   scripts/install-deps.sh bench   ... and the benchmarks
#   scripts/install-deps.sh test    ... and the whole test suite (the default)
set -euo pipefail

job=${1:-test}

# juce-modules-source brings JUCE's own build dependencies (X11, ALSA,
# FreeType, libFLAC, libvorbis and the rest) with it; the render tool reads
# audio files through libsndfile, decodes FLAC with libFLAC, and finds an Ogg
# file's pages with libogg.
packages=(cmake ninja-build g++ pkg-config juce-modules-source libexpat1-dev libsndfile1-dev libflac-dev libogg-dev)
case "$job" in
    run) ;;
    bench) packages+=(libbenchmark-dev) ;;
    test) packages+=(libbenchmark-dev libgtest-dev libgmock-dev xvfb xauth sox
                     # The sanitizer and fuzzing job (scripts/sanitize.sh): clang with its
                     # sanitizer and libFuzzer runtimes, the symboliser for reports, addr2line.
                     clang-14 libclang-rt-14-dev llvm-14 binutils) ;;
    *) echo "usage: scripts/install-deps.sh [run|bench|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Vantrel needs these Debian packages: ${missing[*]}" >&2
        echo "Installing them takes root, and this machine has no sudo: run this as root," >&2
        echo "or ask an administrator to run: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi

# apt-get waits for dpkg's lock itself (DPkg::Lock::Timeout) but not for the
# package lists' lock that "apt-get update" takes, so any lock message is
# retried here. One deadline covers both calls.
deadline=$((SECONDS + 600))
told=0
apt_get() {
    local log status
    log=$(mktemp)
    while :; do
        status=0
        LC_ALL=C DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 1)) "$@" >"$log" 2>&1 || status=$?
        if [ "$status" -eq 0 ]; then rm -f "$log"; return 0; fi
        if ! grep -q -E "Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock" "$log" || [ "$SECONDS" -ge "$deadline" ]; then
            cat "$log" >&2
            rm -f "$log"
            return "$status"
        fi
        if [ "$told" -eq 0 ]; then
            echo "Waiting for another program to finish with the package manager (up to 10 minutes in all)..."
            told=1
        fi
        sleep 5
    done
}

echo "Installing Debian packages: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
