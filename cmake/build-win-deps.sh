#!/usr/bin/env bash
# Cross-builds libjpeg-turbo and giflib for Win64 from Debian's source packages
# (with Debian's patches applied) into DEST/prefix. Nothing of their sources is
# kept in the repository.  Usage: build-win-deps.sh DEST
set -euo pipefail
dest=$(realpath -m "$1")
here=$(cd "$(dirname "$0")" && pwd)
prefix=$dest/prefix
[ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/lib/libgif.a" ] && exit 0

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

jpeg_src=$(ls -d "$dest"/src/libjpeg-turbo-*/ | head -1)
cmake -S "$jpeg_src" -B "$dest/jpeg-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF >/dev/null
cmake --build "$dest/jpeg-build" --target jpeg-static
cp "$dest/jpeg-build/libjpeg.a" "$prefix/lib/"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$dest/jpeg-build/jconfig.h" "$prefix/include/"

gif_src=$(ls -d "$dest"/src/giflib-*/ | head -1)
mkdir -p "$dest/gif-build"
objs=()
for f in dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c; do
  x86_64-w64-mingw32-gcc-posix -O2 -c "$gif_src/$f" -o "$dest/gif-build/${f%.c}.o"
  objs+=("$dest/gif-build/${f%.c}.o")
done
x86_64-w64-mingw32-ar rcs "$prefix/lib/libgif.a" "${objs[@]}"
cp "$gif_src/gif_lib.h" "$prefix/include/"
