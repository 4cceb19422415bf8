#!/usr/bin/env bash
# The installed savers under the real XScreenSaver daemon on a private Xvfb
# screen: a user who picked one saver keeps it when another is installed,
# and an uninstall after the settings window spread an entry over three lines
# leaves a list the daemon runs the user's choice from.
#   tests/install/test_xscreensaver.sh VELDRA PLAYER SCENE
set -euo pipefail
veldra=$1
player=$2
scene=$3
command -v xscreensaver >/dev/null || { echo "xscreensaver is not installed: skipped"; exit 77; }

work=$(mktemp -d)
xvfb_pid=
daemon_pid=
cleanup() {
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null || true
  pkill -f "$work/home/.local/share/veldra/savers/" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/xvfb.sh"
export HOME=$work/home XDG_DATA_HOME= XDG_CONFIG_HOME= VELDRA_INSTALL_ROOT= SDL_AUDIODRIVER=dummy TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
# The daemon launches no saver as root: as root, it runs as nobody, who may
# read the savers and the list and unpack into the temporary folder.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 0755 "$work" "$HOME"
  chmod 1777 "$TMPDIR"
fi

# Runs the daemon on a screen of its own, blanks it at once and says which
# saver runs. A killed daemon's xscreensaver-gfx lingers while it unblanks, and
# a new daemon on that screen would find it and quit, so each run has a fresh
# Xvfb and takes the old one's helpers down with it.
running_saver() {
  chmod -R a+rX "$HOME"
  start_xvfb 640x480
  export DISPLAY=$display
  "${as_user[@]}" xscreensaver -no-splash -verbose >"$work/daemon.log" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 100); do xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.1; done
  xscreensaver-command -activate >/dev/null || true
  local found=
  for _ in $(seq 100); do
    found=$(pgrep -af "$HOME/.local/share/veldra/savers/" | grep -o 'savers/[a-z-]*' | head -1 || true)
    [ -n "$found" ] && break
    sleep 0.1
  done
  kill "$daemon_pid" 2>/dev/null || true
  wait "$daemon_pid" 2>/dev/null || true
  daemon_pid=
  pkill -f "$HOME/.local/share/veldra/savers/" 2>/dev/null || true
  stop_xvfb
  echo "${found#savers/}"
}

printf 'mode:\t\tone\nselected:\t2\nlock:\t\tFalse\nsplash:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nprograms:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze -root\t\t\t\t    \\n\\\n\t\t\t\tqix -root\t\t\t\t    \\n\n' \
  >"$HOME/.xscreensaver"
"$veldra" install "$scene" --name first --player "$player" >/dev/null
[ "$(running_saver)" = first ] || { echo "FAIL: the daemon does not run the chosen saver"; cat "$work/daemon.log"; exit 1; }
"$veldra" install "$scene" --name second --player "$player" >/dev/null
got=$(running_saver)
[ "$got" = first ] || { echo "FAIL: installing another saver changed the choice to '$got'"; exit 1; }

# The user picks the second; the settings window rewrites the first over three lines.
sed -i 's/^selected:.*/selected:\t3/' "$HOME/.xscreensaver"
first=$HOME/.local/share/veldra/savers/first
sed -i "s|^.*\"[^\"]*\" $first --root.*\$|  \"First\" \\\\\n  $first \\\\\n  --root \\\\n\\\\|" "$HOME/.xscreensaver"
grep -q "^  --root \\\\n\\\\$" "$HOME/.xscreensaver" || { echo "FAIL: the fixture has no three-line entry"; exit 1; }
"$veldra" uninstall first >/dev/null
got=$(running_saver)
[ "$got" = second ] || { echo "FAIL: after the uninstall the daemon runs '$got'"; cat "$work/daemon.log"; exit 1; }
if grep -q 'is not installed' "$work/daemon.log" && grep -q -- '"--root"' "$work/daemon.log"; then
  echo "FAIL: the daemon found half an entry"; exit 1
fi
echo "xscreensaver $(dpkg-query -W -f '${Version}' xscreensaver 2>/dev/null || true): the choice held through install and uninstall"
