#pragma once
// Decoders for the compression methods libzip does not handle: Shrink (1),
// Reduce (2-5), Implode (6) and Deflate64 (9), plus plain Deflate for AES
// entries. They are fed the raw (already decrypted) entry data and never
// produce more than the size the directory announced.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ZipDecoders {

// Fills up to size bytes, returns how many; 0 means the input has ended.
using ReadFn = std::function<size_t(uint8_t *buffer, size_t size)>;
// Receives the decoded bytes in order.
using WriteFn = std::function<void(const uint8_t *data, size_t size)>;

enum class Result {
  Ok,       // exactly `expected` bytes produced
  Damaged,  // input ended early or is not valid for the method
  Oversized // the data would go on beyond `expected`; output was cut off there
};

Result Unshrink(const ReadFn &read, const WriteFn &write, uint64_t expected);
// factor 1-4 (methods 2-5)
Result Unreduce(const ReadFn &read, const WriteFn &write, uint64_t expected, int factor);
// bigWindow: 8K dictionary (general purpose bit 1); literalTree: three trees (bit 2)
Result Explode(const ReadFn &read, const WriteFn &write, uint64_t expected, bool bigWindow, bool literalTree);
// deflate64 selects the 64K window and the extended length and distance codes.
Result Inflate(const ReadFn &read, const WriteFn &write, uint64_t expected, bool deflate64);

// Plain Deflate through zlib, the fast path for method 8.
Result InflateZlib(const ReadFn &read, const WriteFn &write, uint64_t expected);

} // namespace ZipDecoders
