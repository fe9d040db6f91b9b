#!/usr/bin/env bash
# Builds the page fuzzer with Debian's clang and libFuzzer (clang, libclang-rt-14-dev).
# Usage: fuzz/html/build.sh [OUTDIR]; then OUTDIR/fuzz_page fuzz/html/corpus
# SANITIZERS=fuzzer builds without ASan/UBSan (several times more executions per second).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../../src" && pwd)"
out="${1:-$here/../../build-fuzz}"
mkdir -p "$out"
sources=("$src"/engines/html/Html*.cpp "$src"/engines/html/GumboBounded.cpp "$src"/platform/Codec.cpp
         "$src"/platform/Files.cpp "$src"/platform/Fonts.cpp "$src"/platform/Errors.cpp "$src"/platform/Memory.cpp
         "$src"/platform/OrderedWork.cpp)
sanitizers="${SANITIZERS:-fuzzer,address,undefined}"
flags=(-std=c++20 -O1 -g -fPIC -fsanitize="$sanitizers" -fno-sanitize-recover=all -DLITEHTML_UTF8
       -I"$src" -I/usr/include/litehtml $(pkg-config --cflags Qt6Gui Qt6PrintSupport))
name=fuzz_page
[ "$sanitizers" = fuzzer ] && name=fuzz_page_fast
clang++ "${flags[@]}" "$here/fuzz_page.cpp" "${sources[@]}" -o "$out/$name" \
  -llitehtml -lgumbo $(pkg-config --libs Qt6Gui Qt6PrintSupport)
echo "$out/$name"
