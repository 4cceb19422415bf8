#!/usr/bin/env bash
# The night-long soak of the optimised player: a scene full screen on a
# private Xvfb screen for SECONDS (an hour by default through ./do soak
# --release), its resident memory, open files and threads read from /proc
# every 10 s. From minute 5 on (or the run's first fifth, for a short run)
# nothing may grow: resident memory at the end within 1% of its value then,
# and no more open files or threads than then.
#   tests/soak/soak_release.sh PLAYER SCENE SECONDS [WIDTHxHEIGHT]
set -euo pipefail
player=$1
scene=$2
seconds=$3
size=${4:-1920x1080}

source "$(dirname "$0")/soak_common.sh"
start_xvfb "$size"

DISPLAY=$display SDL_AUDIODRIVER=dummy TMPDIR=$work "$player" "$scene" --fullscreen --stats "$work/stats" &
player_pid=$!

sample() {  # one line: seconds, resident KiB, open files, threads
  local rss threads files
  rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$player_pid/status")
  threads=$(awk '$1 == "Threads:" { print $2 }' "/proc/$player_pid/status")
  files=$(find "/proc/$player_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
  echo "$1 $rss $files $threads"
}
reference=$((seconds >= 1500 ? 300 : seconds / 5))
echo "second resident_kib open_files threads" >"$work/samples"
for ((t = 10; t < seconds; t += 10)); do
  sleep 10
  kill -0 "$player_pid" 2>/dev/null || { echo "veldra-player ended early" >&2; exit 1; }
  sample "$t" >>"$work/samples"
done
kill -TERM "$player_pid"
code=0
wait "$player_pid" || code=$?
player_pid=

ref=$(awk -v r="$reference" 'NR > 1 && $1 >= r { print; exit }' "$work/samples")
end=$(tail -1 "$work/samples")
frames=$(awk '$1 == "frames" { print $2 }' "$work/stats" 2>/dev/null || echo 0)
read -r ref_t ref_rss ref_files ref_threads <<<"$ref"
read -r end_t end_rss end_files end_threads <<<"$end"
echo "soak ${seconds}s at $size: frames ${frames:-0}; at ${ref_t}s resident $ref_rss KiB, $ref_files files," \
  "$ref_threads threads; at ${end_t}s resident $end_rss KiB, $end_files files, $end_threads threads"
awk 'NR > 1 && ($1 % 300 == 0) { printf "  %5ds %8d KiB %4d files %4d threads\n", $1, $2, $3, $4 }' "$work/samples"
fail=0
if [ "$code" -ne 0 ]; then echo "veldra-player ended with status $code" >&2; fail=1; fi
if [ $((end_rss * 100)) -gt $((ref_rss * 101)) ]; then
  echo "resident memory grew by more than 1%: $ref_rss KiB to $end_rss KiB" >&2
  fail=1
fi
if [ "$end_files" -gt "$ref_files" ]; then echo "open files grew: $ref_files to $end_files" >&2; fail=1; fi
if [ "$end_threads" -gt "$ref_threads" ]; then echo "threads grew: $ref_threads to $end_threads" >&2; fail=1; fi
exit $fail
