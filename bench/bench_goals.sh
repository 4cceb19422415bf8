#!/usr/bin/env bash
# The performance goal table: the whole player on the demo scene, full screen
# on a private Xvfb screen at 1920x1080 and 3840x2160, with sound and music on
# and off; the engine's ratios from the benchmark's own goal rows; and the
# peer, the water hack of Debian's screen-saver collection, rippling the same
# picture on the same screen for the same time, against the player run as a
# hack on the root window as the peer is. The X server's work on each one's
# frames counts as theirs. The player writes its own counts at exit
# (--stats); this script only launches, waits, reads /proc and does the
# arithmetic.
#   bench/bench_goals.sh PLAYER SCENE ENGINE_OUTPUT [SECONDS [TOOL]]
# ENGINE_OUTPUT is what bench_engine printed (its "Goal rows" lines are read);
# TOOL is the veldra tool that renders the scene's picture for the peer
# (default: tools/veldra of PLAYER's build tree).
set -euo pipefail
player=$1
scene=$2
engine_output=$3
seconds=${4:-12}
tool=${5:-$(dirname "$player")/../../../tools/veldra}
# The peer and its image loader, which its daemon would put on PATH.
peer_dir=/usr/libexec/xscreensaver
peer=$peer_dir/ripples
# Seconds of each run left out before the CPU of the player (or the peer) and
# of the X server is read from /proc: the start-up, which has rows of its own,
# and the peer's image loading, which takes it some seconds at 4K.
settle=4

work=$(mktemp -d)
xvfb_pid=
child_pid=
cleanup() {
  [ -n "$child_pid" ] && kill "$child_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../tests/support/xvfb.sh"

# CPU nanoseconds every thread of process $1 has run so far (printed with
# %.0f: mawk's %d stops at 2^31, two seconds).
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
}

# Waits out the run of $child_pid, reading its CPU and the X server's over
# all but the first $settle seconds; appends "PREFIX_cpu_per_s SIZE value"
# and "PREFIX_x_cpu_per_s SIZE value" (CPU seconds per second) to results.
measure_window() {  # PREFIX SIZE
  local c0 x0 t0 c1 x1 t1
  sleep "$settle"
  c0=$(cpu_ns "$child_pid") x0=$(cpu_ns "$xvfb_pid") t0=$(date +%s%N)
  sleep $((seconds - settle))
  c1=$(cpu_ns "$child_pid") x1=$(cpu_ns "$xvfb_pid") t1=$(date +%s%N)
  awk -v p="$1" -v size="$2" -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v t="$((t1 - t0))" \
    'BEGIN { printf "%s_win_cpu_per_s %s %.4f\n%s_x_cpu_per_s %s %.4f\n", p, size, c / t, p, size, x / t }' \
    >>"$work/results"
}

# Plays the scene for $seconds and appends its figures to $work/results as
# "key size value" lines, the keys prefixed with $1.
run_player() {  # PREFIX SIZE [PLAYER OPTIONS]
  local prefix=$1 size=$2
  shift 2
  local launch_ns
  launch_ns=$(date +%s%N)
  DISPLAY=$display SDL_AUDIODRIVER=dummy TMPDIR=$work \
    "$player" "$scene" --stats "$work/stats" "$@" &
  child_pid=$!
  measure_window "$prefix" "$size"
  kill -TERM "$child_pid"
  wait "$child_pid" || { echo "veldra-player ended with an error" >&2; exit 1; }
  child_pid=
  awk -v launch="$launch_ns" -v size="$size" -v p="$prefix" '
    { v[$1] = $2 }
    END {
      frames = v["frames"]
      if (frames < 2) { print "veldra-player painted fewer than two frames" > "/dev/stderr"; exit 1 }
      run = (v["end_unix_ns"] - v["first_frame_unix_ns"]) / 1e9
      cpu = v["cpu_seconds"] - v["cpu_seconds_at_first_frame"]
      printf "%s_fps %s %.1f\n", p, size, (frames - 1) / run
      printf "%s_cpu_ms %s %.2f\n", p, size, cpu * 1000 / (frames - 1)
      printf "%s_cpu_per_s %s %.4f\n", p, size, cpu / run
      printf "%s_launch_ms %s %.0f\n", p, size, (v["first_frame_unix_ns"] - launch) / 1e6
      printf "%s_peak_mib %s %.1f\n", p, size, v["vm_hwm_kib"] / 1024
      printf "%s_late_p99_ms %s %.2f\n", p, size, v["interval_p99_ms"] - 32
    }' "$work/stats" >>"$work/results"
}

# The peer on the root window for $seconds in its water mode, rippling the
# picture the player shows: its image loader on PATH, as its daemon puts it,
# and a settings file that points it at a folder holding only that picture,
# rendered by our tool at the screen's size. It prints no frame count, so it
# is compared per second, not per frame.
run_peer() {  # SIZE
  local size=$1
  mkdir -p "$work/peer-home" "$work/peer-images"
  rm -f "$work/peer-images"/*
  "$tool" render "$scene" --frames 0 --fit "$size" --out "$work/peer-images/picture.png" >/dev/null
  printf '%s\n' "grabDesktopImages: False" "grabVideoFrames: False" "chooseRandomImages: True" \
    "imageDirectory: $work/peer-images" >"$work/peer-home/.xscreensaver"
  DISPLAY=$display HOME=$work/peer-home PATH=$peer_dir:$PATH "$peer" -root -water >/dev/null 2>&1 &
  child_pid=$!
  measure_window peer "$size"
  kill -TERM "$child_pid"
  wait "$child_pid" 2>/dev/null || true
  child_pid=
}

: >"$work/results"
for size in 1920x1080 3840x2160; do
  start_xvfb "$size"
  # A desktop's frame buffer is in use long before a saver starts: painted
  # once here, so the first frame does not pay for the server's first touch.
  DISPLAY=$display xsetroot -solid black
  run_player on "$size" --fullscreen
  run_player off "$size" --fullscreen --no-sound --no-music
  if [ -x "$peer" ] && [ -x "$tool" ]; then
    run_player hack "$size" --root
    run_peer "$size"
  fi
  stop_xvfb
done

# The engine's ratios, as its benchmark printed them.
awk '/^ +(RenderFrame|Prepare) \/ memcpy +[0-9]+x[0-9]+ +[0-9.]+x/ {
       key = ($1 == "RenderFrame") ? "render_ratio" : "prepare_ratio"
       print key, $4, substr($5, 1, length($5) - 1)
     }' "$engine_output" >>"$work/results"

awk -v seconds="$seconds" -v settle="$settle" -v peer_present="$([ -x "$peer" ] && [ -x "$tool" ] && echo 1 || echo 0)" '
  { v[$1 " " $2] = $3; have[$1 " " $2] = 1 }
  function cell(key, size, unit) {
    return have[key " " size] ? sprintf("%s%s", v[key " " size], unit) : "-"
  }
  # One row: its label, then per size the figure, the goal and met or missed.
  # cmp is "<=" or ">="; a goal of "" means none at that size.
  function row(label, key, unit, cmp, g1, g2,   out, i, size, goal, fig, verdict) {
    out = sprintf("%-48s", label)
    for (i = 1; i <= 2; ++i) {
      size = sizes[i]; goal = (i == 1) ? g1 : g2
      fig = cell(key, size, unit)
      if (goal == "" || !have[key " " size]) verdict = (goal == "") ? "" : "no figure"
      else if (cmp == "<=") verdict = (v[key " " size] + 0 <= goal + 0) ? "met" : "missed"
      else verdict = (v[key " " size] + 0 >= goal + 0) ? "met" : "missed"
      out = out sprintf(" | %10s  %-12s %-9s", fig, goal == "" ? "" : cmp " " goal unit, verdict)
    }
    print out
  }
  END {
    sizes[1] = "1920x1080"; sizes[2] = "3840x2160"
    for (i = 1; i <= 2; ++i) {
      s = sizes[i]
      if (!have["hack_win_cpu_per_s " s] || !have["peer_win_cpu_per_s " s]) continue
      ours = v["hack_win_cpu_per_s " s] + v["hack_x_cpu_per_s " s]
      theirs = v["peer_win_cpu_per_s " s] + v["peer_x_cpu_per_s " s]
      if (theirs <= 0) continue
      v["peer_ratio " s] = sprintf("%.2f", ours / theirs); have["peer_ratio " s] = 1
      v["peer_alone_ratio " s] = sprintf("%.2f", v["hack_win_cpu_per_s " s] / v["peer_win_cpu_per_s " s])
      have["peer_alone_ratio " s] = 1
      for (k = 1; k <= 3; ++k) {
        who = (k == 1) ? "on" : (k == 2) ? "hack" : "peer"
        if (have[who "_x_cpu_per_s " s]) {
          v[who "_x_pct " s] = sprintf("%.1f", v[who "_x_cpu_per_s " s] * 100); have[who "_x_pct " s] = 1
          v[who "_win_pct " s] = sprintf("%.1f", v[who "_win_cpu_per_s " s] * 100); have[who "_win_pct " s] = 1
        }
      }
    }
    printf "\nGoal table (demo scene full screen on Xvfb, %d s a run; load average %s)\n", seconds, load
    printf "%-48s | %-34s | %-34s\n", "", "1920x1080", "3840x2160"
    row("whole player, CPU per frame, sound+music on", "on_cpu_ms", " ms", "<=", "1.6", "4.8")
    row("whole player, frames per second, sound+music on", "on_fps", "", ">=", "", "30.5")
    row("whole player, CPU per frame, sound+music off", "off_cpu_ms", " ms", "<=", "1.2", "3.6")
    row("launch to first frame (sound+music on)", "on_launch_ms", " ms", "<=", "80", "200")
    row("turns late, 99th percentile (past the 32 ms)", "on_late_p99_ms", " ms", "<=", "", "5")
    row("peak resident memory, with music", "on_peak_mib", " MiB", "<=", "60", "128")
    row("peak resident memory, without music", "off_peak_mib", " MiB", "<=", "", "")
    row("RenderFrame / memcpy of one frame", "render_ratio", "x", "<=", "2.0", "1.6")
    row("Prepare / memcpy of one frame", "prepare_ratio", "x", "<=", "12", "8")
    row("ours+X server / peer+X server, same picture", "peer_ratio", "x", "<=", "0.5", "0.5")
    row("  ours / peer, without the X server", "peer_alone_ratio", "x", "<=", "", "")
    row("  ours as a hack, % of a core", "hack_win_pct", "%", "<=", "", "")
    row("  X server on our hack frames, % of a core", "hack_x_pct", "%", "<=", "", "")
    row("  peer, % of a core", "peer_win_pct", "%", "<=", "", "")
    row("  X server on the peer frames, % of a core", "peer_x_pct", "%", "<=", "", "")
    row("  X server on our full-screen frames, % of a core", "on_x_pct", "%", "<=", "", "")
    if (peer_present) {
      print "Peer: ripples -root -water with its image loader on PATH and an image folder holding only the"
      print "      scene picture at the screen size; ours: veldra-player --root with sound and music, on the"
      printf "      same Xvfb. CPU is read from /proc over %d s after the first %d s of each run, per second of\n",
        seconds - settle, settle
      print "      it (the peer prints no frame count); the X server CPU over the same span counts with each."
    } else {
      print "Peer: /usr/libexec/xscreensaver/ripples or the veldra tool is missing; its rows have no figure."
    }
  }' load="$(cut -d' ' -f1-3 /proc/loadavg)" "$work/results"
