#!/usr/bin/env bash
# Runs veldra-player full screen on a private Xvfb screen and reports its frame
# rate, CPU time per frame (every thread of the process), launch-to-first-frame
# time and peak resident memory. The player writes its own counts at exit
# (--stats); this script only launches, waits and does the arithmetic.
#   bench/bench_player.sh PLAYER SCENE [SECONDS] [WIDTHxHEIGHT]
set -euo pipefail
player=$1
scene=$2
seconds=${3:-20}
size=${4:-1920x1080}

work=$(mktemp -d)
xvfb_pid=
player_pid=
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to a file descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(head -1 "$work/display")

launch_ns=$(date +%s%N)
DISPLAY=$display SDL_AUDIODRIVER=dummy TMPDIR=$work \
  "$player" "$scene" --fullscreen --stats "$work/stats" &
player_pid=$!
sleep "$seconds"
kill -TERM "$player_pid"
wait "$player_pid" || { echo "veldra-player ended with an error" >&2; exit 1; }
player_pid=

awk -v launch="$launch_ns" -v size="$size" -v seconds="$seconds" '
  { v[$1] = $2 }
  END {
    frames = v["frames"]
    if (frames < 2) { print "veldra-player painted fewer than two frames" > "/dev/stderr"; exit 1 }
    run = (v["end_unix_ns"] - v["first_frame_unix_ns"]) / 1e9
    printf "veldra-player full screen %s, %d s: %d frames\n", size, seconds, frames
    printf "  frames per second          %.1f\n", (frames - 1) / run
    printf "  CPU per frame (running)    %.2f ms\n", (v["cpu_seconds"] - v["cpu_seconds_at_first_frame"]) * 1000 / (frames - 1)
    printf "  CPU per frame (with start) %.2f ms\n", v["cpu_seconds"] * 1000 / frames
    printf "  launch to first frame      %.0f ms\n", (v["first_frame_unix_ns"] - launch) / 1e6
    printf "  peak resident memory       %.1f MiB\n", v["vm_hwm_kib"] / 1024
  }' "$work/stats"
