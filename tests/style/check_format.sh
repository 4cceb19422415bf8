#!/usr/bin/env bash
# Fails when any C++ source of the repository differs from what clang-format
# makes of it, so formatting drift shows up in the test run, not in review.
set -euo pipefail
cd "$1"
formatter=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tools tests bench fuzz -name '*.cpp' -o -name '*.h')
[ ${#files[@]} -gt 0 ] || { echo "no sources found under $1" >&2; exit 1; }
"$formatter" --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
