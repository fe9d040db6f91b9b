#!/usr/bin/env bash
# The index build on real discs against omindex: Debian's cppreference pages
# (4,425 pages, 165 MB) and the German manuals debian-reference-de,
# developers-reference-de and maint-guide-de (39 pages, 4 MB), all installed by
# `scripts/install-deps --bench`. Each corpus is copied (links followed) into
# WORK_DIR without any Index/ folder, so both programs see the same pages.
# The generated 20,000-page corpus (gen_corpus.py) runs beside them. Before the
# timings, text_check holds the index builder's text of every page (and the
# demo disc and the fidelity pages) to the full layout's, and the three index
# files of both roads to each other.
# Usage: bench/search/real_corpora.sh [BUILD_DIR] [WORK_DIR]   (BUILD_DIR from build.sh)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build-bench}"
work="${2:-/tmp/lumarix-corpora}"
mkdir -p "$work"
copy() { # copy SOURCE NAME
  [ -d "$1" ] || { echo "missing $1 (scripts/install-deps --bench)"; exit 1; }
  if [ ! -d "$work/$2" ]; then
    mkdir -p "$work/$2"
    cp -rL "$1/." "$work/$2/"
  fi
  find "$work/$2" -depth -type d -name Index -exec rm -rf {} +
}
copy /usr/share/cppreference/doc/html cppreference
for m in debian-reference-de developers-reference-de maint-guide-de; do
  copy "/usr/share/doc/$m" "manuals-de/$m"
done
[ -d "$work/gen20k" ] || python3 "$here/gen_corpus.py" "$work/gen20k" >/dev/null

src="$here/../.."
g++ -std=c++20 -O2 -fPIC -I"$src/src" $(pkg-config --cflags Qt6Widgets Qt6PrintSupport) \
  "$here/text_check.cpp" -o "$build/text_check" \
  "$build/src/liblumarix_search.a" "$build/src/liblumarix_links.a" "$build/src/liblumarix_html.a" \
  "$build/src/liblumarix_platform.a" -llitehtml $(pkg-config --libs Qt6Widgets Qt6PrintSupport gumbo)
echo "== text of every page and the index files against the full layout"
QT_QPA_PLATFORM=offscreen "$build/text_check" "$src/examples/demo-disc" "$src/bench/fidelity/pages" \
  "$work/manuals-de" "$work/cppreference" 2> >(grep -v -e "OpenType support missing" -e XDG_RUNTIME >&2) ||
  echo "   TEXT CHECK FAILED"

for corpus in manuals-de cppreference gen20k; do
  echo "== $corpus: $(find "$work/$corpus" -iname '*.htm*' | wc -l) pages, $(du -sm "$work/$corpus" | cut -f1) MB"
  QT_QPA_PLATFORM=offscreen /usr/bin/time -f "   bench process: %e s, peak %M KB" \
    "$build/bench_search" "$work/$corpus" --no-scan --no-click 2> >(grep -v -e "OpenType support missing" -e XDG_RUNTIME >&2)
done
