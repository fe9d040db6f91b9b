#!/usr/bin/env bash
# Builds bench_search against the program's search libraries (optimised).
# usage: bench/search/build.sh [BUILD_DIR]   (default build-bench beside the sources)
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$src/build-bench}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIX_BUILD_TESTS=OFF >/dev/null
fi
ninja -C "$build" lumarix_search >/dev/null
g++ -std=c++20 -O2 -fPIC -I"$src/src" $(pkg-config --cflags Qt6Widgets Qt6PrintSupport) \
  "$src/bench/search/bench_search.cpp" -o "$build/bench_search" \
  "$build/src/liblumarix_search.a" "$build/src/liblumarix_links.a" "$build/src/liblumarix_html.a" \
  "$build/src/liblumarix_platform.a" -llitehtml $(pkg-config --libs Qt6Widgets Qt6PrintSupport gumbo)
echo "$build/bench_search"
