#!/usr/bin/env bash
# The threaded soak: the player built with ThreadSanitizer runs a scene full
# screen on a private Xvfb screen, and must end with no report and with flat
# memory: its peak resident memory near the end (read from /proc from
# outside) within 5% of the peak after the first fifth of the run (minute 2
# of 10). On 150 threads the ThreadSanitizer runtime's own memory settles only
# over the first minute or so (the plain player's is flat from its first
# seconds), so a run shorter than 5 minutes is measured over its last quarter:
# a leak fast enough to show there still fails it, slower ones need the long run.
#   tests/soak/soak_player.sh PLAYER SCENE SECONDS SUPPRESSIONS [WIDTHxHEIGHT]
set -euo pipefail
player=$1
scene=$2
seconds=$3
suppressions=$4
size=${5:-1024x768}

source "$(dirname "$0")/soak_common.sh"
start_xvfb "$size"

# Reports go to files, one per process; the run goes on after a report so
# that every report of the run is seen.
DISPLAY=$display SDL_AUDIODRIVER=dummy TMPDIR=$work \
  TSAN_OPTIONS="suppressions=$suppressions halt_on_error=0 second_deadlock_stack=1 log_path=$work/tsan" \
  "$player" "$scene" --fullscreen --stats "$work/stats" &
player_pid=$!

status_kib() {  # KEY: the value of a line of /proc/PID/status, in KiB
  awk -v key="$1:" '$1 == key { print $2 }' "/proc/$player_pid/status"
}
early=$((seconds >= 300 ? seconds / 5 : seconds * 3 / 4))
sleep "$early"
kill -0 "$player_pid" 2>/dev/null || { echo "veldra-player ended early" >&2; cat "$work"/tsan.* 2>/dev/null; exit 1; }
early_hwm=$(status_kib VmHWM)
early_rss=$(status_kib VmRSS)
sleep $((seconds - early - 1))
late_hwm=$(status_kib VmHWM)
late_rss=$(status_kib VmRSS)
sleep 1
kill -TERM "$player_pid"
code=0
wait "$player_pid" || code=$?
player_pid=

frames=$(awk '$1 == "frames" { print $2 }' "$work/stats" 2>/dev/null || echo 0)
reports=$(cat "$work"/tsan.* 2>/dev/null | grep -c "^WARNING: ThreadSanitizer" || true)
echo "soak ${seconds}s at $size: frames ${frames:-0}, ThreadSanitizer reports $reports," \
  "peak resident memory ${early_hwm} KiB at ${early}s, ${late_hwm} KiB at $((seconds - 1))s" \
  "(resident ${early_rss} / ${late_rss} KiB)"
fail=0
if [ "$code" -ne 0 ]; then echo "veldra-player ended with status $code" >&2; fail=1; fi
if [ "$reports" -ne 0 ]; then cat "$work"/tsan.* >&2; fail=1; fi
if [ "${frames:-0}" -lt 2 ]; then echo "veldra-player painted fewer than two frames" >&2; fail=1; fi
if [ $((late_hwm * 100)) -gt $((early_hwm * 105)) ]; then
  echo "peak resident memory grew by more than 5%: $early_hwm KiB to $late_hwm KiB" >&2
  fail=1
fi
exit $fail
