#!/usr/bin/env bash
# Cross-builds libjpeg-turbo, giflib, zlib and libpng from Debian's source
# packages (with Debian's patches applied) into DEST/prefix, for Win64 with
# MinGW-w64 or for WebAssembly with Emscripten, and for Win64 puts there
# cpp-httplib's header-only form for the studio's server. Nothing of their sources is
# kept in the repository; a library already built is kept.
# Usage: build-deps.sh win|web DEST
set -euo pipefail
target=$1
dest=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
case "$target" in
  win)
    cc=(x86_64-w64-mingw32-gcc-posix -O2) ar=x86_64-w64-mingw32-ar zflags=()
    jpeg_cmake=(cmake -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake")
    ;;
  web)
    # Emscripten's optimiser runs on node and needs Debian's node modules.
    export NODE_PATH=/usr/share/nodejs
    cc=(emcc -O2) ar=emar zflags=(-DZ_HAVE_UNISTD_H)
    # The type-size probes cannot read a WebAssembly object; wasm32's sizes are known.
    jpeg_cmake=(emcmake cmake -DWITH_SIMD=0 -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4)
    ;;
  *) echo "usage: build-deps.sh win|web DEST" >&2; exit 2 ;;
esac
prefix=$dest/prefix
have() { [ -f "$prefix/lib/$1" ]; }
needs_httplib() { [ "$target" = win ] && [ ! -f "$prefix/include/httplib.h" ]; }
have libjpeg.a && have libgif.a && have libz.a && have libpng.a && ! needs_httplib && exit 0

if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  cat > /etc/apt/sources.list.d/veldra-deb-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get update -qq
fi

mkdir -p "$dest/src" "$prefix/lib" "$prefix/include"
cd "$dest/src"
[ -d libjpeg-turbo-*/ ] 2>/dev/null || apt-get source -qq libjpeg-turbo >/dev/null
[ -d giflib-*/ ] 2>/dev/null || apt-get source -qq giflib >/dev/null
[ -d zlib-*/ ] 2>/dev/null || apt-get source -qq zlib >/dev/null
[ -d libpng1.6-*/ ] 2>/dev/null || apt-get source -qq libpng1.6 >/dev/null
if needs_httplib; then
  [ -d cpp-httplib-*/ ] 2>/dev/null || apt-get source -qq cpp-httplib >/dev/null
  cp "$(ls -d "$dest"/src/cpp-httplib-*/ | head -1)/httplib.h" "$prefix/include/"
fi

# Compiles C files of a source folder into one static library: c_lib NAME SRC_DIR FLAGS... -- FILES...
c_lib() {
  local name=$1 src=$2 objs=() f
  shift 2
  local flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$dest/$name-build"
  for f in "$@"; do
    "${cc[@]}" "${flags[@]}" -c "$src/$f" -o "$dest/$name-build/${f%.c}.o"
    objs+=("$dest/$name-build/${f%.c}.o")
  done
  rm -f "$prefix/lib/lib$name.a"
  "$ar" rcs "$prefix/lib/lib$name.a" "${objs[@]}"
}

if ! have libjpeg.a; then
  jpeg_src=$(ls -d "$dest"/src/libjpeg-turbo-*/ | head -1)
  "${jpeg_cmake[@]}" -S "$jpeg_src" -B "$dest/jpeg-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$dest/jpeg-build" --target jpeg-static
  cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$dest/jpeg-build/jconfig.h" "$prefix/include/"
  cp "$dest/jpeg-build/libjpeg.a" "$prefix/lib/"
fi

if ! have libgif.a; then
  gif_src=$(ls -d "$dest"/src/giflib-*/ | head -1)
  cp "$gif_src/gif_lib.h" "$prefix/include/"
  c_lib gif "$gif_src" -- dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c \
    openbsd-reallocarray.c quantize.c
fi

if ! have libz.a; then
  zlib_src=$(ls -d "$dest"/src/zlib-*/ | head -1)
  cp "$zlib_src/zlib.h" "$zlib_src/zconf.h" "$prefix/include/"
  c_lib z "$zlib_src" "${zflags[@]}" -- adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
    infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
fi

# libpng with its default configuration (the prebuilt pnglibconf.h) and no
# processor-specific filter code.
if ! have libpng.a; then
  png_src=$(ls -d "$dest"/src/libpng1.6-*/ | head -1)
  cp "$png_src/scripts/pnglibconf.h.prebuilt" "$png_src/pnglibconf.h"
  cp "$png_src/png.h" "$png_src/pngconf.h" "$png_src/pnglibconf.h" "$prefix/include/"
  c_lib png "$png_src" -I"$prefix/include" -DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0 -- \
    png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c \
    pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
fi
