#!/usr/bin/env bash
# Builds the search fuzz targets with clang and libFuzzer (ASan, UBSan). The
# program libraries they link are built with the same instrumentation, so the
# code they call is sanitized and coverage-guided too.
# usage: fuzz/search/build.sh [BUILD_DIR]; then e.g.
#   BUILD/fuzz_query -runs=1000000 fuzz/search/corpus/query
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$src/build-fuzz-search}"
sanitize=(-fsanitize=address,undefined -fno-sanitize-recover=all)
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DLUMARIX_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-O1 -g ${sanitize[*]} -fsanitize=fuzzer-no-link" >/dev/null
fi
ninja -C "$build" -j "${JOBS:-4}" lumarix_links lumarix_html lumarix_platform >/dev/null
flags=(-std=c++20 -O1 -g -fPIC -fsanitize=fuzzer "${sanitize[@]}" -I"$src/src" $(pkg-config --cflags Qt6Widgets))
libs=("$build/src/liblumarix_links.a" "$build/src/liblumarix_html.a" "$build/src/liblumarix_platform.a"
      -llitehtml $(pkg-config --libs Qt6Widgets Qt6PrintSupport gumbo))
search="$src/src/search"
clang++ "${flags[@]}" "$src/fuzz/search/fuzz_query.cpp" "$search/TextSearch/SimpleParser.cpp" \
  "$search/FileSearch.cpp" -o "$build/fuzz_query" "${libs[@]}"
clang++ "${flags[@]}" "$src/fuzz/search/fuzz_indexreaders.cpp" "$search/IndexFiles.cpp" "$search/LinkTable.cpp" \
  "$search/QuickSearch.cpp" -o "$build/fuzz_indexreaders" "${libs[@]}"
echo "$build/fuzz_query $build/fuzz_indexreaders"
