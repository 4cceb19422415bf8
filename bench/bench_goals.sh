#!/usr/bin/env bash
# The performance goal table: the whole player on the demo scene, full screen
# on a private Xvfb screen at 1920x1080 and 3840x2160, with sound and music on
# and off; the engine's ratios from the benchmark's own goal rows; and the
# peer, the water hack of Debian's screen-saver collection, run on the same
# screen for the same time. The player writes its own counts at exit
# (--stats); this script only launches, waits and does the arithmetic.
#   bench/bench_goals.sh PLAYER SCENE ENGINE_OUTPUT [SECONDS]
# ENGINE_OUTPUT is what bench_engine printed (its "Goal rows" lines are read).
set -euo pipefail
player=$1
scene=$2
engine_output=$3
seconds=${4:-12}
peer=/usr/libexec/xscreensaver/ripples

work=$(mktemp -d)
xvfb_pid=
child_pid=
cleanup() {
  [ -n "$child_pid" ] && kill "$child_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {  # WIDTHxHEIGHT
  rm -f "$work/display"
  # Xvfb picks a free display and writes its number to a file descriptor.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  display=:$(head -1 "$work/display")
}

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

# Plays the scene for $seconds and appends its figures to $work/results as
# "key size value" lines, the keys prefixed with $1.
run_player() {  # PREFIX SIZE [PLAYER OPTIONS]
  local prefix=$1 size=$2
  shift 2
  local launch_ns
  launch_ns=$(date +%s%N)
  DISPLAY=$display SDL_AUDIODRIVER=dummy TMPDIR=$work \
    "$player" "$scene" --fullscreen --stats "$work/stats" "$@" &
  child_pid=$!
  sleep "$seconds"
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
    }' "$work/stats" >>"$work/results"
}

# The peer on the root window for $seconds in its water mode: its CPU time
# (its own and its waited-for children's, such as the screen grabber) per
# second of the run. It prints no frame count, so it is compared per second,
# not per frame. It has no option for a picture file; the picture it would
# ripple is its screen grabber's, which on a bare Xvfb never arrives.
run_peer() {  # SIZE
  local size=$1 start_ns end_ns ticks
  start_ns=$(date +%s%N)
  DISPLAY=$display "$peer" -root -water >/dev/null 2>&1 &
  child_pid=$!
  sleep "$seconds"
  # utime stime cutime cstime, in clock ticks; read before it ends.
  ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$child_pid/stat")
  end_ns=$(date +%s%N)
  kill -TERM "$child_pid"
  wait "$child_pid" 2>/dev/null || true
  child_pid=
  awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v s="$start_ns" -v e="$end_ns" -v size="$size" \
    'BEGIN { printf "peer_cpu_per_s %s %.4f\n", size, t / hz / ((e - s) / 1e9) }' >>"$work/results"
}

: >"$work/results"
for size in 1920x1080 3840x2160; do
  start_xvfb "$size"
  run_player on "$size"
  run_player off "$size" --no-sound --no-music
  [ -x "$peer" ] && run_peer "$size"
  stop_xvfb
done

# The engine's ratios, as its benchmark printed them.
awk '/^ +(RenderFrame|Prepare) \/ memcpy +[0-9]+x[0-9]+ +[0-9.]+x/ {
       key = ($1 == "RenderFrame") ? "render_ratio" : "prepare_ratio"
       print key, $4, substr($5, 1, length($5) - 1)
     }' "$engine_output" >>"$work/results"

awk -v seconds="$seconds" -v peer_present="$([ -x "$peer" ] && echo 1 || echo 0)" '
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
    for (i = 1; i <= 2; ++i)
      if (have["on_cpu_per_s " sizes[i]] && have["peer_cpu_per_s " sizes[i]] && v["peer_cpu_per_s " sizes[i]] > 0) {
        v["peer_ratio " sizes[i]] = sprintf("%.2f", v["on_cpu_per_s " sizes[i]] / v["peer_cpu_per_s " sizes[i]])
        have["peer_ratio " sizes[i]] = 1
      }
    printf "\nGoal table (demo scene full screen on Xvfb, %d s a run; load average %s)\n", seconds, load
    printf "%-48s | %-34s | %-34s\n", "", "1920x1080", "3840x2160"
    row("whole player, CPU per frame, sound+music on", "on_cpu_ms", " ms", "<=", "1.6", "4.8")
    row("whole player, frames per second, sound+music on", "on_fps", "", ">=", "", "30.5")
    row("whole player, CPU per frame, sound+music off", "off_cpu_ms", " ms", "<=", "1.2", "3.6")
    row("launch to first frame (sound+music on)", "on_launch_ms", " ms", "<=", "80", "200")
    row("peak resident memory, with music", "on_peak_mib", " MiB", "<=", "60", "128")
    row("peak resident memory, without music", "off_peak_mib", " MiB", "<=", "", "")
    row("RenderFrame / memcpy of one frame", "render_ratio", "x", "<=", "2.0", "1.6")
    row("Prepare / memcpy of one frame", "prepare_ratio", "x", "<=", "12", "8")
    row("our CPU / peer CPU (ripples -root -water)", "peer_ratio", "x", "<=", "0.5", "0.5")
    if (peer_present) {
      printf "Peer: CPU per second of the run, ours (sound+music on) / %s %s: %s / %s at 1080p, %s / %s at 4K.\n",
        "ripples", "-root -water", cell("on_cpu_per_s", sizes[1], ""), cell("peer_cpu_per_s", sizes[1], ""),
        cell("on_cpu_per_s", sizes[2], ""), cell("peer_cpu_per_s", sizes[2], "")
      print "      It prints no frame count, so the ratio is of CPU seconds per second, not per frame. It takes no"
      print "      picture file: its own screen grabber gives it one, and on a bare Xvfb none comes (it shows"
      print "      \"Loading...\" and ripples over black), so its figure is the water without a picture."
    } else {
      print "Peer: /usr/libexec/xscreensaver/ripples is not installed; its row has no figure."
    }
  }' load="$(cut -d' ' -f1-3 /proc/loadavg)" "$work/results"
