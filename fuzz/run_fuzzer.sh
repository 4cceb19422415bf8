#!/usr/bin/env bash
# Runs kept crash inputs once, then a time-limited fuzzing session that grows
# the corpus from the seeds.  Usage: run_fuzzer.sh FUZZER CORPUS SEEDS REGRESSIONS SECONDS
set -euo pipefail
fuzzer=$1 corpus=$2 seeds=$3 regressions=$4 seconds=$5
mkdir -p "$corpus"
if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions" 2>/dev/null)" ]; then
  "$fuzzer" -runs=0 "$regressions"/*
fi
artifacts=$(dirname "$corpus")/artifacts/$(basename "$fuzzer")/
mkdir -p "$artifacts"
exec "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" "$seeds"
