#!/usr/bin/env bash
# Renders every page in pages/ with our page view (pageview_render, the same
# code as `lumarix --render`) and with headless Chromium, writes side-by-side
# PNGs and prints the share of differing pixels per page.
# Usage: bench/fidelity/run.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build directory}"
out="${2:-$build/fidelity}"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
width=800
printf "%-20s %s\n" page "difference %"
for page in "$here"/pages/*.htm; do
  name="$(basename "$page" .htm)"
  "$build/bin/pageview_render" --render "$page" --width "$width" --height 1000 --out "$out/$name.ours.png" 2>/dev/null
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size="$width,1000" \
    --screenshot="$out/$name.chromium.png" "file://$page" >/dev/null 2>&1
  diff="$("$build/bin/fidelity_compare" "$out/$name.ours.png" "$out/$name.chromium.png" "$out/$name.side.png" 2>/dev/null)"
  printf "%-20s %s\n" "$name" "$diff"
done
echo "side-by-side pictures: $out/*.side.png (ours left, Chromium right)"
