#!/usr/bin/env bash
# Extraction of a generated archive of about 300 MB with our engine
# (unzip_cli, the same code as `lumarix --unzip`) against Info-ZIP unzip and
# bsdtar (Debian: unzip, libarchive-tools). Warm cache; the three programs
# take turns, ROUNDS rounds (default 5), each into a fresh folder; medians.
# Usage: bench/zip/run.sh BUILD_DIR [WORK_DIR] [ROUNDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?build directory}" && pwd)"
work="${2:-$build/zip-bench}"
rounds="${3:-5}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
archive="$work/bench.zip"
[ -f "$archive" ] || python3 "$here/make_archive.py" "$archive"
cat "$archive" > /dev/null

once() { # wall time of one run of "$@" inside a fresh folder
  rm -rf "$work/out" && mkdir -p "$work/out"
  local start end
  start=$(date +%s.%N)
  (cd "$work/out" && "$@" > /dev/null)
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=() infozip=() bsd=()
for ((r = 0; r < rounds; ++r)); do
  ours+=("$(once "$build/bin/unzip_cli" --unzip "$archive" --to "$work/out")")
  bsd+=("$(once bsdtar -xf "$archive")")
  infozip+=("$(once unzip -o -q "$archive" -d "$work/out")")
done
rm -rf "$work/out"
m_ours=$(printf "%s\n" "${ours[@]}" | median)
m_unzip=$(printf "%s\n" "${infozip[@]}" | median)
m_bsd=$(printf "%s\n" "${bsd[@]}" | median)
printf "runs (s): ours %s\n          bsdtar %s\n          unzip %s\n" "${ours[*]}" "${bsd[*]}" "${infozip[*]}"
printf "lumarix --unzip  median %6.3f s\n" "$m_ours"
printf "unzip -o -q      median %6.3f s   ratio ours/unzip  %.2f\n" "$m_unzip" "$(echo "$m_ours / $m_unzip" | bc -l)"
printf "bsdtar -xf       median %6.3f s   ratio ours/bsdtar %.2f\n" "$m_bsd" "$(echo "$m_ours / $m_bsd" | bc -l)"
