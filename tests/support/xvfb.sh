# A private Xvfb screen, sourced by the shell tests, the soaks and the goal
# table; $work must name their work folder. start_xvfb WIDTHxHEIGHT starts
# one on a free display and sets $xvfb_pid and $display; stop_xvfb ends it.
# Without -noreset the server resets when its last client leaves, and a client
# that connects in that moment is dropped.
start_xvfb() {
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display=:$(head -1 "$work/display")
}

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}
