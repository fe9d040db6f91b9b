#!/usr/bin/env bash
# `lumarix --build-index` against omindex in alternating rounds, wall time,
# CPU time (user + sys) and peak from GNU time. The index goes to a copy's
# own Index/ folder, which omindex is told to skip.
# Usage: bench/search/cpu_rounds.sh LUMARIX CORPUS [ROUNDS]   (LUMARIX_TASKSET="0" pins ours to CPU 0)
set -euo pipefail
lumarix="$1" corpus="$2" rounds="${3:-3}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for r in $(seq "$rounds"); do
  rm -rf "$corpus/Index" "$tmp/db"
  pin=()
  [ -n "${LUMARIX_TASKSET:-}" ] && pin=(taskset -c "$LUMARIX_TASKSET")
  QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$tmp/ours" -f "%e %U %S %M" "${pin[@]}" "$lumarix" --disc "$corpus" --build-index \
    >/dev/null 2>&1
  /usr/bin/time -o "$tmp/peer" -f "%e %U %S %M" omindex --db "$tmp/db" --url / --mime-type=idb:skip \
    --mime-type=iDB:skip "$corpus" >/dev/null 2>&1
  read -r ow ou os om <"$tmp/ours"
  read -r pw pu ps pm <"$tmp/peer"
  awk -v r="$r" -v ow="$ow" -v ou="$ou" -v os="$os" -v om="$om" -v pw="$pw" -v pu="$pu" -v ps="$ps" -v pm="$pm" \
    -v ld="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "round %d (load %s): ours %.2f s, CPU %.2f s, %d MB   omindex %.2f s, CPU %.2f s, %d MB   wall %.1fx, CPU %.2fx\n",
      r, ld, ow, ou + os, om / 1024, pw, pu + ps, pm / 1024, pw / ow, (ou + os) / (pu + ps) }'
done
