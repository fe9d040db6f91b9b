#!/bin/sh
# --check-links DIR against linkchecker over Debian's cppreference pages, both
# on file URLs with no network. Needs `scripts/install-deps --bench` and a build.
# Usage: bench/linkcheck/run.sh [BUILD-FOLDER] [WORK-FOLDER]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
work=${2:-${TMPDIR:-/tmp}/lumarix-linkbench}
pages=/usr/share/cppreference/doc/html
program=$build/bin/lumarix

for need in "$program" "$pages" "$(command -v linkchecker || true)"; do
  if [ -z "$need" ] || [ ! -e "$need" ]; then
    echo "missing: ${need:-linkchecker} (build first; scripts/install-deps --bench)" >&2
    exit 2
  fi
done
mkdir -p "$work"
chmod 777 "$work" # linkchecker drops root's rights to nobody

seconds() { date +%s.%N; }

# ours: three runs each, the median counts (the first also warms the page cache)
for mode in default all-tags; do
  : >"$work/ours-$mode.times"
  for run in 1 2 3; do
    start=$(seconds)
    if [ $mode = default ]; then
      "$program" --check-links "$pages" >"$work/ours-$mode.txt" || true
    else
      "$program" --check-links --all-tags "$pages" >"$work/ours-$mode.txt" || true
    fi
    end=$(seconds)
    echo "$start $end" | awk '{printf "%.3f\n", $2 - $1}' >>"$work/ours-$mode.times"
  done
done

# linkchecker: once (it takes minutes); intern URLs only, so nothing leaves the machine
start=$(seconds)
linkchecker --no-status --verbose --output=csv --threads=10 "file://$pages/" >"$work/linkchecker.csv" 2>"$work/linkchecker.err" || true
end=$(seconds)
echo "$start $end" | awk '{printf "%.3f\n", $2 - $1}' >"$work/linkchecker.times"

python3 "$here/compare.py" "$pages" "$work"
