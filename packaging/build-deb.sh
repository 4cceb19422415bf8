#!/usr/bin/env bash
# Builds the Debian package from an optimised build folder:
#   packaging/build-deb.sh BUILD_DIR
# writes BUILD_DIR/veldra_<version>_amd64.deb and prints its path. The demo is
# installed as the saver veldra-lake by `veldra install --system`, so the
# package holds exactly what that command makes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
version=$("$build/tools/veldra" --version | awk '{print $2}')
root=$build/deb-root
deb=$build/veldra_${version}_amd64.deb
rm -rf "$root" "$deb"
mkdir -p "$root/DEBIAN"

strip_to() { # strip_to SOURCE TARGET: the program without symbols, as Debian ships programs
  install -D -m 0755 "$1" "$2"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$2"
}
strip_to "$build/tools/veldra" "$root/usr/bin/veldra"
strip_to "$build/src/frontend/sdl/veldra-player" "$root/usr/bin/veldra-player"
strip_to "$build/src/frontend/sdl/veldra-settings" "$root/usr/libexec/veldra/veldra-settings"

# The studio's page (the bundled script, the engine module), where
# `veldra studio` looks for it: ../share/veldra/studio beside the program.
if [ -f "$build/tools/studio/index.html" ]; then
  install -d "$root/usr/share/veldra/studio"
  install -m 0644 "$build"/tools/studio/* "$root/usr/share/veldra/studio/"
fi

# The demo as a saver for both daemons; install's own record is not shipped
# (dpkg keeps the package's list).
"$build/tools/veldra" install "$build/demo/Lake.scn" --name veldra-lake --system --dest "$root" \
  --player "$root/usr/bin/veldra-player" >/dev/null
rm -rf "$root/var"

# Manual pages and documents, compressed as Debian asks.
install -d "$root/usr/share/man/man1" "$root/usr/share/man/man6" "$root/usr/share/doc/veldra"
sed "s/@VERSION@/$version/" "$here/veldra.1" | gzip -9n >"$root/usr/share/man/man1/veldra.1.gz"
sed "s/@VERSION@/$version/" "$here/veldra-player.6" | gzip -9n >"$root/usr/share/man/man6/veldra-player.6.gz"
gzip -9n "$root/usr/share/man/man6/veldra-lake.6x"
gzip -9nc "$here/../README.md" >"$root/usr/share/doc/veldra/README.md.gz"
# The README's picture of the studio, where its link points.
install -D -m 0644 "$here/../docs/studio.png" "$root/usr/share/doc/veldra/docs/studio.png"
install -m 0644 "$here/copyright" "$root/usr/share/doc/veldra/copyright"
{
  echo "veldra ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- Veldra developers <veldra@example.org>  $(date -R -d @"${SOURCE_DATE_EPOCH:-1704067200}")"
} | gzip -9n >"$root/usr/share/doc/veldra/changelog.gz"

# The libraries the programs need, as dpkg-shlibdeps finds them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debian"
printf 'Source: veldra\n\nPackage: veldra\nArchitecture: amd64\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O "$root/usr/bin/veldra" "$root/usr/bin/veldra-player" \
  "$root/usr/libexec/veldra/veldra-settings" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# The player loads the mixer by name when a sound first plays, which no link
# shows: its package is named here, at the version whose functions it takes
# (Mix_MusicDuration and Mix_PlayChannel came with 2.6.0).
depends="$depends, libsdl2-mixer-2.0-0 (>= 2.6.0)"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" "$here/control" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
find "$root" -type d -exec chmod 0755 {} +
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
