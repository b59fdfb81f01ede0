#!/usr/bin/env bash
# Fuzzes the render tool's audio reader against a libsndfile that carries the
# sanitizers and libFuzzer's coverage itself: Debian's own source of the
# installed version, built static with clang. The system's libsndfile, which
# scripts/sanitize.sh links, gives the fuzzer no coverage from inside the
# library and hides its memory from AddressSanitizer. For the long runs
# before a change to the reader lands; CI does not run this.
#
#   scripts/fuzz-audio-deep.sh [SECONDS]   (default 900; the machine's cores, up to 4, as workers)
#
# Needs root or sudo once, to add deb-src entries (a copy of the system's own
# Debian sources) and fetch the source with apt-get source. Builds in
# build-fuzz-sndfile/; scripts/sanitize.sh builds the target there and runs it,
# and keeps a failing input in build-fuzz-sndfile/vantrel/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-900}
work="$PWD/build-fuzz-sndfile"
mkdir -p "$work"

scripts/install-deps.sh test
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
missing=()
for p in dpkg-dev libmp3lame-dev libmpg123-dev libopus-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] || "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

version=$(dpkg-query -W -f='${Version}' libsndfile1-dev)
upstream=${version%%-*}
source="$work/libsndfile-$upstream"
if [ ! -d "$source" ]; then
    # deb-src entries: the system's own Debian sources, as source lines.
    if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            "${as_root[@]}" tee /etc/apt/sources.list.d/vantrel-deb-src.sources >/dev/null
        "${as_root[@]}" apt-get update -qq
    fi
    (cd "$work" && apt-get source -qq "libsndfile=$version")
fi

# The same sanitizers as scripts/sanitize.sh's build. Misaligned access and
# array bounds stay recoverable inside the library only, so that
# scripts/ubsan.supp can pass over its known reports by name (the run stops at
# any other).
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=signed-integer-overflow,shift-base"
flags+=" -fsanitize-recover=alignment,bounds -fno-omit-frame-pointer -fsanitize=fuzzer-no-link"
prefix="$work/prefix"
# Built once; again when these flags change.
if [ ! -f "$prefix/lib/libsndfile.a" ] || [ "$(cat "$prefix/flags" 2>/dev/null)" != "$flags" ]; then
    rm -rf "$work/sndfile" "$prefix"
    CC=clang-14 CXX=clang++-14 cmake -S "$source" -B "$work/sndfile" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
    cmake --build "$work/sndfile"
    cmake --install "$work/sndfile" >/dev/null
    # The project asks pkg-config without --static: the codecs go on the
    # plain link line of this static library.
    cat >"$prefix/lib/pkgconfig/sndfile.pc" <<EOF
Name: sndfile
Description: libsndfile, static, with sanitizers and fuzzer coverage
Version: $upstream
Requires: flac ogg vorbis vorbisenc opus libmpg123
Libs: -L$prefix/lib -lsndfile -lmp3lame -lm
Cflags: -I$prefix/include
EOF
    echo "$flags" >"$prefix/flags"
fi

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[[ "$(pkg-config --libs sndfile)" == *"-L$prefix/lib"* ]] || { echo "pkg-config does not give the instrumented libsndfile" >&2; exit 1; }
echo "== The audio reader against instrumented libsndfile $version"
VANTREL_SANITIZE_BUILD_DIR="$work/vantrel" VANTREL_SANITIZE_SUITE=0 VANTREL_FUZZ_TARGETS=audio \
    VANTREL_FUZZ_SECONDS="$seconds" exec scripts/sanitize.sh
