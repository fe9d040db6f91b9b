#!/usr/bin/env bash
# Builds the ZIP fuzzer with Debian's clang and libFuzzer (clang, libclang-rt-14-dev).
# Usage: fuzz/zip/build.sh [OUTDIR]; then OUTDIR/fuzz_zip fuzz/zip/corpus
# SANITIZERS=fuzzer builds without ASan/UBSan (several times more executions per second).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../../src" && pwd)"
out="${1:-$here/../../build-fuzz}"
mkdir -p "$out"
sources=("$src"/engines/zip/*.cpp "$src"/platform/Files.cpp "$src"/platform/Prompts.cpp "$src"/platform/Errors.cpp
         "$src"/platform/OrderedWork.cpp)
sanitizers="${SANITIZERS:-fuzzer,address,undefined}"
flags=(-std=c++20 -O1 -g -fPIC -fsanitize="$sanitizers" -fno-sanitize-recover=undefined
       -I"$src" $(pkg-config --cflags Qt6Widgets libzip libcrypto zlib))
clang++ "${flags[@]}" "$here/fuzz_zip.cpp" "${sources[@]}" -o "$out/fuzz_zip" \
  $(pkg-config --libs Qt6Widgets libzip libcrypto zlib)
echo "$out/fuzz_zip"
