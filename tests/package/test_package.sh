#!/usr/bin/env bash
# The Debian package end to end: built from the optimised build, checked by
# lintian (no error), unpacked with dpkg-deb, and its demo saver run as the
# daemons run it, drawing into the root window of a private Xvfb screen.
#   tests/package/test_package.sh SOURCE_DIR RELEASE_BUILD_DIR
set -euo pipefail
source_dir=$1
release=$2
for program in tools/veldra src/frontend/sdl/veldra-player src/frontend/sdl/veldra-settings demo/Lake.scn; do
  [ -e "$release/$program" ] || { echo "FAIL: $release/$program is missing: build the release first (./do package)"; exit 1; }
done
work=$(mktemp -d)
xvfb=
saver=
cleanup() {
  { [ -n "$saver" ] && kill -KILL "$saver" && wait "$saver"; } 2>/dev/null || true
  { [ -n "$xvfb" ] && kill -KILL "$xvfb" && wait "$xvfb"; } 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

deb=$("$source_dir/packaging/build-deb.sh" "$release")
echo "package: $deb"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -q '^E:' "$work/lintian.txt"; then
  echo "FAIL: lintian reports errors"
  exit 1
fi

# The player loads the mixer by name, so no link puts it in Depends by itself.
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-mixer-2.0-0 (>= ' || { echo "FAIL: Depends lacks the mixer's package"; exit 1; }

dpkg-deb -x "$deb" "$work/root"
for path in usr/bin/veldra usr/bin/veldra-player usr/libexec/veldra/veldra-settings \
  usr/libexec/xscreensaver/veldra-lake usr/share/xscreensaver/config/veldra-lake.xml \
  usr/share/applications/screensavers/veldra-lake.desktop usr/share/man/man1/veldra.1.gz \
  usr/share/man/man6/veldra-player.6.gz usr/share/man/man6/veldra-lake.6x.gz \
  usr/share/doc/veldra/README.md.gz usr/share/doc/veldra/docs/studio.png usr/share/doc/veldra/copyright; do
  [ -e "$work/root/$path" ] || { echo "FAIL: the package lacks /$path"; exit 1; }
done
grep -qx 'Exec=veldra-lake --root' "$work/root/usr/share/applications/screensavers/veldra-lake.desktop"

# The unpacked saver as a daemon runs it: --root on a screen of its own.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 display <&3 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$display TMPDIR=$work SDL_AUDIODRIVER=dummy
unset XSCREENSAVER_WINDOW
"$work/root/usr/libexec/xscreensaver/veldra-lake" --root >"$work/saver.log" 2>&1 &
saver=$!
colours=0
for _ in $(seq 1 40); do
  sleep 0.5
  import -window root "$work/shot.png" 2>/dev/null || continue
  colours=$(convert "$work/shot.png" -format %k info:)
  [ "$colours" -gt 1000 ] && break
done
if [ "$colours" -le 1000 ]; then
  echo "FAIL: the unpacked saver drew $colours colours"
  cat "$work/saver.log"
  exit 1
fi
kill -TERM "$saver"
wait "$saver" || true
saver=
echo "the unpacked saver drew $colours colours into the root window"
echo "1 passed, 0 failed"
