#!/usr/bin/env bash
# Runs every kept crash or timeout input of one fuzz entry once; any crash,
# sanitizer report or timeout fails.  Usage: run_regressions.sh FUZZER FOLDER
set -euo pipefail
fuzzer=$1 folder=$2
inputs=()
if [ -d "$folder" ]; then
  while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$folder" -type f ! -name '.*' ! -name '*.md' -print0 | sort -z)
fi
if [ ${#inputs[@]} -eq 0 ]; then
  echo "$(basename "$fuzzer"): no kept inputs in $folder"
  exit 0
fi
exec "$fuzzer" -timeout=10 -rss_limit_mb=2048 "${inputs[@]}"
