#!/usr/bin/env bash
# Extraction of a generated archive of about 300 MB with our engine
# (unzip_cli, the same code as `lumarix --unzip`) against Info-ZIP unzip and
# bsdtar (Debian: unzip, libarchive-tools). Warm cache, best of three runs.
# Usage: bench/zip/run.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build directory}"
work="${2:-$build/zip-bench}"
mkdir -p "$work"
archive="$work/bench.zip"
[ -f "$archive" ] || python3 "$here/make_archive.py" "$archive"
cat "$archive" > /dev/null

best() { # best wall time of three runs of "$@" into a fresh folder
  local best=""
  for _ in 1 2 3; do
    rm -rf "$work/out" && mkdir -p "$work/out"
    local start end t
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

ours=$(best "$build/bin/unzip_cli" --unzip "$archive" --to "$work/out")
infozip=$(best unzip -o -q "$archive" -d "$work/out")
bsd=$(best bash -c "cd '$work/out' && bsdtar -xf '$archive'")
rm -rf "$work/out"
printf "lumarix --unzip  %6.2f s\n" "$ours"
printf "unzip -o -q      %6.2f s   ratio ours/unzip  %.2f\n" "$infozip" "$(echo "$ours / $infozip" | bc -l)"
printf "bsdtar -xf       %6.2f s   ratio ours/bsdtar %.2f\n" "$bsd" "$(echo "$ours / $bsd" | bc -l)"
