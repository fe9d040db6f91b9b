#!/usr/bin/env bash
# Extraction of generated archives with our engine (unzip_cli, the same code
# as `lumarix --unzip`) against Info-ZIP unzip and bsdtar (Debian: unzip,
# libarchive-tools): about 300 MB of mixed files, 20,000 files of 3 KB and
# 100,000 tiny files. Warm cache; the three programs take turns, ROUNDS rounds
# (default 5), each into a fresh folder; medians of time and peak memory.
# Usage: bench/zip/run.sh BUILD_DIR [WORK_DIR] [ROUNDS] [SHAPES]
#   SHAPES: any of "large small tiny" (default all three)
#   BEFORE=OTHER_BUILD_DIR: an older build of ours takes its turn in the same rounds
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?build directory}" && pwd)"
work="${2:-$build/zip-bench}"
rounds="${3:-5}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
shapes="${4:-large small tiny}"
before="${BEFORE:+$(cd "$BEFORE" && pwd)}"

once() { # "seconds peak-KB" of one run of "$@" inside a fresh folder
  rm -rf "$work/out" && mkdir -p "$work/out"
  (cd "$work/out" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null)
  cat "$work/time.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for shape in $shapes; do
  archive="$work/bench-$shape.zip"
  [ -f "$archive" ] || python3 "$here/make_archive.py" "$archive" "$shape"
  cat "$archive" > /dev/null
  ours=() infozip=() bsd=() old=()
  for ((r = 0; r < rounds; ++r)); do
    ours+=("$(once "$build/bin/unzip_cli" --unzip "$archive" --to "$work/out")")
    [ -z "$before" ] || old+=("$(once "$before/bin/unzip_cli" --unzip "$archive" --to "$work/out")")
    bsd+=("$(once bsdtar -xf "$archive")")
    infozip+=("$(once unzip -o -q "$archive" -d "$work/out")")
  done
  rm -rf "$work/out"
  col() { printf "%s\n" "${@:2}" | awk -v c="$1" '{ print $c }' | median; }
  m_ours=$(col 1 "${ours[@]}") k_ours=$(col 2 "${ours[@]}")
  m_unzip=$(col 1 "${infozip[@]}") k_unzip=$(col 2 "${infozip[@]}")
  m_bsd=$(col 1 "${bsd[@]}") k_bsd=$(col 2 "${bsd[@]}")
  echo "== $shape ($(stat -c %s "$archive") bytes): runs as 'seconds peak-KB'"
  printf "   ours   %s\n   bsdtar %s\n   unzip  %s\n" "${ours[*]}" "${bsd[*]}" "${infozip[*]}"
  printf "lumarix --unzip  median %6.3f s %6.0f MB\n" "$m_ours" "$(echo "$k_ours / 1024" | bc -l)"
  printf "unzip -o -q      median %6.3f s %6.0f MB   ratio ours/unzip  %.2f\n" "$m_unzip" \
    "$(echo "$k_unzip / 1024" | bc -l)" "$(echo "$m_ours / $m_unzip" | bc -l)"
  printf "bsdtar -xf       median %6.3f s %6.0f MB   ratio ours/bsdtar %.2f (goal <= 1.0)\n" "$m_bsd" \
    "$(echo "$k_bsd / 1024" | bc -l)" "$(echo "$m_ours / $m_bsd" | bc -l)"
  if [ -n "$before" ]; then
    printf "   before %s\n" "${old[*]}"
    printf "before           median %6.3f s %6.0f MB   ratio before/bsdtar %.2f\n" "$(col 1 "${old[@]}")" \
      "$(echo "$(col 2 "${old[@]}") / 1024" | bc -l)" "$(echo "$(col 1 "${old[@]}") / $m_bsd" | bc -l)"
  fi
done
