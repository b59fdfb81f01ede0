#!/usr/bin/env bash
# Fuzzes the render tool's audio reader against a libsndfile that carries the
# sanitizers and libFuzzer's coverage itself: Debian's own source of the
# installed version, built static with clang. The system's libsndfile, which
# scripts/sanitize.sh links, gives the fuzzer no coverage from inside the
# library and hides its memory from AddressSanitizer. For the long runs
# before a change to the reader lands; CI does not run this.
#
#   scripts/fuzz-audio-deep.sh [SECONDS] [WORKERS]   (default 900 s, the machine's cores up to 4)
#
# Needs root or sudo once, to add deb-src entries (a copy of the system's own
# Debian sources) and fetch the source with apt-get source. Builds in
# build-fuzz-sndfile/; a failing input lands in build-fuzz-sndfile/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-900}
workers=${2:-$(nproc)}
[ "$workers" -gt 4 ] && [ -z "${2:-}" ] && workers=4
work="$root/build-fuzz-sndfile"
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

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=signed-integer-overflow,shift-base"
flags+=" -fno-omit-frame-pointer -fsanitize=fuzzer-no-link"
prefix="$work/prefix"
if [ ! -f "$prefix/lib/libsndfile.a" ]; then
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
fi

PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cmake -S . -B "$work/vantrel" -G Ninja \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" \
    -DCMAKE_CXX_STANDARD_LIBRARIES="-Wl,-z,undefs" \
    -DVANTREL_BUILD_BENCH=OFF -DVANTREL_COPY_PLUGIN=OFF -DVANTREL_FUZZ=ON >/dev/null
cmake --build "$work/vantrel" --target audio_fuzzer
fuzzer="$work/vantrel/tests/fuzz/audio_fuzzer"
# Linked in, not taken from the system's shared library.
nm --defined-only "$fuzzer" | grep " sf_open_fd$" >/dev/null || { echo "the fuzzer did not link the instrumented libsndfile" >&2; exit 1; }

mkdir -p "$work/corpus" "$work/artifacts"
cp tests/fuzz/corpus/audio/* tests/fuzz/regressions/audio/* "$work/corpus/"
export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14 || true)
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
echo "== audio reader with instrumented libsndfile $version: $seconds s, $workers workers"
status=0
"$fuzzer" "$work/corpus" -fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 \
    -artifact_prefix="$work/artifacts/" >"$work/fuzz.log" 2>&1 || status=$?
grep -E '^#[0-9]+: cov:' "$work/fuzz.log" | tail -n 1
if [ "$status" -ne 0 ] || compgen -G "$work/artifacts/*" >/dev/null; then
    tail -n 60 "$work/fuzz.log"
    echo "Failing input kept in $work/artifacts; copy it to tests/fuzz/regressions/audio/." >&2
    exit 1
fi
