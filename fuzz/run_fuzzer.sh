#!/usr/bin/env bash
# A time-limited fuzzing session that grows the corpus from the seeds and the
# kept regression inputs, with the format's dictionary; at the end it prints
# the session's rate on one line (executions per second of the run, and per
# second of CPU time, which a machine shared with other work slows less).
#   run_fuzzer.sh FUZZER CORPUS SEEDS REGRESSIONS SECONDS [DICTIONARY]
set -euo pipefail
fuzzer=$1 corpus=$2 seeds=$3 regressions=$4 seconds=$5 dict=${6:-}
name=$(basename "$fuzzer")
mkdir -p "$corpus"
artifacts=$(dirname "$corpus")/artifacts/$name/
mkdir -p "$artifacts"
inputs=("$corpus" "$seeds")
[ -d "$regressions" ] && inputs+=("$regressions")
# Inputs grow to 64 KiB, enough for a picture, a sound or a project with
# both; an INI text shows every form it can take in far less, and the
# longer texts only slowed each run down (a third fewer runs by the half hour).
max_len=65536
[ "$name" = fuzz_ini_text ] && max_len=8192
options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048
         -artifact_prefix="$artifacts" -print_final_stats=1 -print_funcs=0
         -entropic_feature_frequency_threshold=32)
# A feature seen more than 32 times counts as common (the default is 255):
# libFuzzer looks up every rarer feature in its list of rare ones on every
# run, which cost the entries that reach deepest half their time; with it
# they run 1.5 times as many inputs and still weigh the rare features most.
[ -n "$dict" ] && options+=(-dict="$dict")

log=$(mktemp)
trap 'rm -f "$log" "$log.time"' EXIT
status=0
TIMEFORMAT='%U %S'
{ time "$fuzzer" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || status=$?; } 2>"$log.time"
cat "$log"
runs=$(grep -oP 'stat::number_of_executed_units: *\K[0-9]+' "$log" || echo 0)
rate=$(grep -oP 'stat::average_exec_per_sec: *\K[0-9]+' "$log" || echo 0)
cpu=$(awk '{ print $1 + $2 }' "$log.time")
awk -v name="$name" -v runs="$runs" -v rate="$rate" -v cpu="$cpu" -v status="$status" 'BEGIN {
  printf "RATE %-22s %10d inputs  %7d per second  %7d per CPU second  %s\n", name, runs, rate,
    (cpu > 0 ? runs / cpu : 0), (status == 0 ? "no crash" : "FAILED (see the artifacts)") }'
exit "$status"
