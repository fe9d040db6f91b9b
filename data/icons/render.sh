#!/usr/bin/env bash
# Renders the PNG icons from the drawing (needs librsvg2-bin); the PNGs are
# committed, so building needs nothing of this.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 256; do rsvg-convert -w $size -h $size lumarix.svg -o lumarix-$size.png; done
