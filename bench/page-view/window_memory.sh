#!/bin/bash
# The window process with one page open: its peak and its resident memory once
# the page is laid out (offscreen). Usage: window_memory.sh LUMARIX PAGE [SECONDS]
# The page is taken as laid out when the resident size has not changed for a
# second; SECONDS (default 20) bounds the wait.
set -u
bin=$1 page=$2 limit=${3:-20}
QT_QPA_PLATFORM=offscreen "$bin" "$page" >/dev/null 2>&1 &
pid=$!
start=$(date +%s%N)
last=0 same=0 peak=0 rss=0
while kill -0 "$pid" 2>/dev/null; do
  sleep 0.05
  rss=$(awk '/^VmRSS:/ {print $2}' /proc/$pid/status 2>/dev/null) || break
  peak=$(awk '/^VmHWM:/ {print $2}' /proc/$pid/status 2>/dev/null) || break
  [ -z "$rss" ] && break
  if [ $((rss - last)) -lt 256 ] && [ $((last - rss)) -lt 256 ]; then same=$((same + 1)); else same=0; last=$rss; fi
  now=$(date +%s%N)
  [ $same -ge 20 ] && [ $(((now - start) / 1000000)) -gt 1500 ] && break
  [ $(((now - start) / 1000000000)) -ge "$limit" ] && break
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
printf 'peak %d MB, resident once laid out %d MB\n' $((peak / 1024)) $((rss / 1024))
