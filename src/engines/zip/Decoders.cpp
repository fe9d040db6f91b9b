#include "engines/zip/Decoders.h"

#include <algorithm>
#include <array>
#include <vector>
#include <zlib.h>

namespace ZipDecoders {
namespace {

struct InputEnded {};
struct InvalidData {};
struct OutputFull {}; // the announced size is reached
struct Overflow {};   // more was to come after the announced size

// Bits are taken least significant first, as all ZIP methods store them.
class BitReader {
public:
  explicit BitReader(const ReadFn &r) : read(r) {}

  uint32_t Bits(int n) {
    while (count < n) {
      bits |= uint64_t(NextByte()) << count;
      count += 8;
    }
    const uint32_t value = uint32_t(bits & ((uint64_t(1) << n) - 1));
    bits >>= n;
    count -= n;
    return value;
  }
  uint32_t Bit() { return Bits(1); }
  void AlignToByte() {
    bits >>= count % 8;
    count -= count % 8;
  }
  bool AtEnd() {
    if (count > 0 || pos < len)
      return false;
    Refill();
    return len == 0;
  }

private:
  uint8_t NextByte() {
    if (pos == len) {
      Refill();
      if (len == 0)
        throw InputEnded{};
    }
    return buffer[pos++];
  }
  void Refill() {
    pos = 0;
    len = read(buffer.data(), buffer.size());
  }

  const ReadFn &read;
  std::array<uint8_t, 16384> buffer{};
  size_t pos = 0, len = 0;
  uint64_t bits = 0;
  int count = 0;
};

// Output with a 64K history. Copies from before the start yield zeros for the
// legacy methods (as their encoders assumed) and are an error for Deflate.
class Window {
public:
  // legacy: the method has no end marker, so reaching the size is the end; it
  // also means copies from before the start yield zeros.
  Window(const WriteFn &w, uint64_t expectedSize, bool legacy)
      : write(w), expected(expectedSize), zeros(legacy), endsAtSize(legacy), ring(kSize) {}
  ~Window() = default;

  void Put(uint8_t c) {
    if (total == expected)
      throw Overflow{};
    ring[total & kMask] = c;
    ++total;
    if (total - flushed == kSize / 2)
      Flush();
    if (endsAtSize && total == expected)
      throw OutputFull{};
  }
  void Copy(uint64_t distance, uint64_t length) {
    if (distance == 0 || distance > kSize)
      throw InvalidData{};
    for (uint64_t i = 0; i < length; ++i) {
      if (distance > total) {
        if (!zeros)
          throw InvalidData{};
        Put(0);
      } else {
        Put(ring[(total - distance) & kMask]);
      }
    }
  }
  void Flush() {
    if (total > flushed)
      write(ring.data() + (flushed & kMask), size_t(total - flushed));
    flushed = total;
  }
  bool Full() const { return total == expected; }

private:
  static constexpr uint64_t kSize = 65536, kMask = kSize - 1;
  const WriteFn &write;
  uint64_t expected, total = 0, flushed = 0;
  bool zeros, endsAtSize;
  std::vector<uint8_t> ring;
};

// Runs a decoder body and turns its exits into results. Legacy methods have
// no end marker: reaching the announced size is their normal end.
template <class Body> Result Run(Window &out, bool endsAtSize, Body body) {
  try {
    body();
    out.Flush();
    return out.Full() ? Result::Ok : Result::Damaged;
  } catch (const OutputFull &) {
    out.Flush();
    return Result::Ok;
  } catch (const Overflow &) {
    out.Flush();
    return endsAtSize ? Result::Ok : Result::Oversized;
  } catch (const InputEnded &) {
    out.Flush();
    return Result::Damaged;
  } catch (const InvalidData &) {
    out.Flush();
    return Result::Damaged;
  }
}

// Canonical Huffman code in the form of counts per length and symbols sorted
// by (length, value); decoded one bit at a time.
struct Huffman {
  std::array<uint16_t, 17> count{};
  std::vector<uint16_t> symbol;

  bool Build(const uint8_t *lengths, int n) {
    count.fill(0);
    for (int i = 0; i < n; ++i)
      ++count[lengths[i]];
    if (count[0] == n) {
      symbol.clear();
      return true;
    }
    int left = 1;
    for (int len = 1; len <= 16; ++len) {
      left <<= 1;
      left -= count[len];
      if (left < 0)
        return false; // over-subscribed
    }
    std::array<uint16_t, 17> offs{};
    for (int len = 1; len < 16; ++len)
      offs[len + 1] = uint16_t(offs[len] + count[len]);
    symbol.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i)
      if (lengths[i] != 0)
        symbol[offs[lengths[i]]++] = uint16_t(i);
    return true;
  }

  // invert: the Implode trees are stored as the complement of canonical codes
  int Decode(BitReader &in, bool invert = false) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 16; ++len) {
      code |= int(in.Bit() ^ (invert ? 1u : 0u));
      const int n = count[len];
      if (code - n < first)
        return symbol[size_t(index + (code - first))];
      index += n;
      first += n;
      first <<= 1;
      code <<= 1;
    }
    throw InvalidData{};
  }
};

} // namespace

// ---- Shrink: LZW with 9 to 13 bit codes; code 256 escapes "grow" (1) and
// "partial clear" (2, drops every code that is nobody's prefix).

Result Unshrink(const ReadFn &read, const WriteFn &write, uint64_t expected) {
  constexpr int kCodes = 8192;
  constexpr uint16_t kFree = 0xFFFF, kRoot = 256;
  BitReader in(read);
  Window out(write, expected, true);
  std::vector<uint16_t> parent(kCodes, kFree);
  std::vector<uint8_t> value(kCodes, 0);
  std::vector<uint8_t> stack(kCodes + 1);
  for (int c = 0; c < 256; ++c) {
    parent[size_t(c)] = kRoot;
    value[size_t(c)] = uint8_t(c);
  }
  if (expected == 0)
    return Result::Ok;
  return Run(out, true, [&] {
    int bits = 9;
    int lastFree = kRoot;
    int old = int(in.Bits(bits));
    if (old > 255)
      throw InvalidData{};
    out.Put(uint8_t(old));
    for (;;) {
      int code = int(in.Bits(bits));
      if (code == kRoot) {
        const int control = int(in.Bits(bits));
        if (control == 1) {
          if (bits < 13)
            ++bits;
        } else if (control == 2) {
          std::vector<bool> hasChild(kCodes, false);
          for (int c = kRoot + 1; c < kCodes; ++c)
            if (parent[size_t(c)] != kFree && parent[size_t(c)] > kRoot)
              hasChild[parent[size_t(c)]] = true;
          for (int c = kRoot + 1; c < kCodes; ++c)
            if (!hasChild[size_t(c)])
              parent[size_t(c)] = kFree;
          lastFree = kRoot;
        }
        continue;
      }
      // Walk from the leaf to the root; a code not yet defined is the one
      // about to be defined (previous string plus its own first byte).
      size_t top = stack.size();
      int cur = code;
      const bool pending = parent[size_t(code)] == kFree;
      if (pending) {
        --top; // filled with the first byte below
        cur = old;
      }
      int guard = 0;
      while (cur != kRoot) {
        if (cur < 0 || cur >= kCodes || parent[size_t(cur)] == kFree || ++guard > kCodes || top == 0)
          throw InvalidData{};
        stack[--top] = value[size_t(cur)];
        cur = parent[size_t(cur)];
      }
      const uint8_t first = stack[top];
      if (pending)
        stack[stack.size() - 1] = first;
      for (size_t i = top; i < stack.size(); ++i)
        out.Put(stack[i]);
      int freeCode = lastFree + 1;
      while (freeCode < kCodes && parent[size_t(freeCode)] != kFree)
        ++freeCode;
      if (freeCode < kCodes) {
        value[size_t(freeCode)] = first;
        parent[size_t(freeCode)] = uint16_t(old);
        lastFree = freeCode;
      }
      old = code;
    }
  });
}

// ---- Reduce: bytes drawn through follower sets, then DLE-escaped LZ77.

Result Unreduce(const ReadFn &read, const WriteFn &write, uint64_t expected, int factor) {
  if (factor < 1 || factor > 4)
    return Result::Damaged;
  static constexpr uint8_t kLengthMask[] = {0, 0x7f, 0x3f, 0x1f, 0x0f};
  static constexpr uint8_t kDistanceShift[] = {0, 7, 6, 5, 4};
  static constexpr uint8_t kDistanceMask[] = {0, 0x01, 0x03, 0x07, 0x0f};
  constexpr uint8_t kDle = 144;
  auto bitsFor = [](int n) {
    int b = 1;
    while ((1 << b) < n)
      ++b;
    return b;
  };
  BitReader in(read);
  Window out(write, expected, true);
  if (expected == 0)
    return Result::Ok;
  return Run(out, true, [&] {
    std::array<std::array<uint8_t, 64>, 256> followers{};
    std::array<uint8_t, 256> setSize{};
    for (int j = 255; j >= 0; --j) {
      setSize[size_t(j)] = uint8_t(in.Bits(6));
      for (int i = 0; i < setSize[size_t(j)]; ++i)
        followers[size_t(j)][size_t(i)] = uint8_t(in.Bits(8));
    }
    uint8_t last = 0;
    int state = 0;
    uint32_t v = 0, length = 0;
    for (;;) {
      uint8_t c;
      const int n = setSize[last];
      if (n == 0) {
        c = uint8_t(in.Bits(8));
      } else if (in.Bit()) {
        c = uint8_t(in.Bits(8));
      } else {
        const uint32_t i = in.Bits(bitsFor(n));
        if (i >= uint32_t(n))
          throw InvalidData{};
        c = followers[last][i];
      }
      switch (state) {
      case 0:
        if (c != kDle)
          out.Put(c);
        else
          state = 1;
        break;
      case 1:
        if (c == 0) {
          out.Put(kDle);
          state = 0;
        } else {
          v = c;
          length = v & kLengthMask[factor];
          state = length == kLengthMask[factor] ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        const uint32_t distance = (((v >> kDistanceShift[factor]) & kDistanceMask[factor]) << 8) + c + 1;
        out.Copy(distance, length + 3);
        state = 0;
      }
      }
      last = c;
    }
  });
}

// ---- Implode: Shannon-Fano coded literals, lengths and distances.

Result Explode(const ReadFn &read, const WriteFn &write, uint64_t expected, bool bigWindow, bool literalTree) {
  BitReader in(read);
  Window out(write, expected, true);
  // Trees are stored as run-length pairs in whole bytes.
  auto readTree = [&](Huffman &tree, int n) {
    std::vector<uint8_t> lengths;
    const int bytes = int(in.Bits(8)) + 1;
    for (int i = 0; i < bytes; ++i) {
      const uint32_t b = in.Bits(8);
      const int runs = int(b >> 4) + 1, len = int(b & 15) + 1;
      for (int r = 0; r < runs; ++r)
        lengths.push_back(uint8_t(len));
    }
    if (int(lengths.size()) != n || !tree.Build(lengths.data(), n))
      throw InvalidData{};
  };
  if (expected == 0)
    return Result::Ok;
  return Run(out, true, [&] {
    Huffman literals, lengths, distances;
    if (literalTree)
      readTree(literals, 256);
    readTree(lengths, 64);
    readTree(distances, 64);
    const int lowBits = bigWindow ? 7 : 6;
    const uint32_t minMatch = literalTree ? 3 : 2;
    for (;;) {
      if (in.Bit()) {
        out.Put(uint8_t(literalTree ? literals.Decode(in, true) : int(in.Bits(8))));
      } else {
        const uint32_t low = in.Bits(lowBits);
        const uint32_t distance = ((uint32_t(distances.Decode(in, true)) << lowBits) | low) + 1;
        uint32_t length = uint32_t(lengths.Decode(in, true));
        if (length == 63)
          length += in.Bits(8);
        out.Copy(distance, length + minMatch);
      }
    }
  });
}

// ---- Deflate and Deflate64.

Result Inflate(const ReadFn &read, const WriteFn &write, uint64_t expected, bool deflate64) {
  static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr uint32_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                                 49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                                 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
  static constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  const int maxDistanceCodes = deflate64 ? 32 : 30;

  BitReader in(read);
  Window out(write, expected, false);
  return Run(out, false, [&] {
    auto codes = [&](const Huffman &lit, const Huffman &dist) {
      for (;;) {
        const int symbol = lit.Decode(in);
        if (symbol < 256) {
          out.Put(uint8_t(symbol));
        } else if (symbol == 256) {
          return;
        } else {
          const int s = symbol - 257;
          if (s >= 29)
            throw InvalidData{};
          uint32_t length;
          if (deflate64 && s == 28)
            length = 3 + in.Bits(16);
          else
            length = kLengthBase[s] + in.Bits(kLengthExtra[s]);
          const int d = dist.Decode(in);
          if (d >= maxDistanceCodes)
            throw InvalidData{};
          const uint32_t distance = kDistanceBase[d] + in.Bits(kDistanceExtra[d]);
          if (!deflate64 && distance > 32768)
            throw InvalidData{};
          out.Copy(distance, length);
        }
      }
    };
    bool last = false;
    while (!last) {
      last = in.Bit() != 0;
      const uint32_t type = in.Bits(2);
      if (type == 0) {
        in.AlignToByte();
        const uint32_t len = in.Bits(16), nlen = in.Bits(16);
        if ((len ^ 0xFFFF) != nlen)
          throw InvalidData{};
        for (uint32_t i = 0; i < len; ++i)
          out.Put(uint8_t(in.Bits(8)));
      } else if (type == 1) {
        static const auto fixed = [] {
          std::pair<Huffman, Huffman> h;
          uint8_t lengths[288];
          std::fill(lengths, lengths + 144, 8);
          std::fill(lengths + 144, lengths + 256, 9);
          std::fill(lengths + 256, lengths + 280, 7);
          std::fill(lengths + 280, lengths + 288, 8);
          h.first.Build(lengths, 288);
          uint8_t distances[32];
          std::fill(distances, distances + 32, 5);
          h.second.Build(distances, 32);
          return h;
        }();
        codes(fixed.first, fixed.second);
      } else if (type == 2) {
        const int nlen = int(in.Bits(5)) + 257, ndist = int(in.Bits(5)) + 1, ncode = int(in.Bits(4)) + 4;
        if (nlen > 286 || ndist > maxDistanceCodes)
          throw InvalidData{};
        uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; ++i)
          lengths[kOrder[i]] = uint8_t(in.Bits(3));
        Huffman codeLengths;
        if (!codeLengths.Build(lengths, 19))
          throw InvalidData{};
        int index = 0;
        while (index < nlen + ndist) {
          const int symbol = codeLengths.Decode(in);
          if (symbol < 16) {
            lengths[index++] = uint8_t(symbol);
            continue;
          }
          uint8_t len = 0;
          int repeat;
          if (symbol == 16) {
            if (index == 0)
              throw InvalidData{};
            len = lengths[index - 1];
            repeat = 3 + int(in.Bits(2));
          } else if (symbol == 17) {
            repeat = 3 + int(in.Bits(3));
          } else {
            repeat = 11 + int(in.Bits(7));
          }
          if (index + repeat > nlen + ndist)
            throw InvalidData{};
          while (repeat--)
            lengths[index++] = len;
        }
        if (lengths[256] == 0)
          throw InvalidData{};
        Huffman lit, dist;
        if (!lit.Build(lengths, nlen) || !dist.Build(lengths + nlen, ndist))
          throw InvalidData{};
        codes(lit, dist);
      } else {
        throw InvalidData{};
      }
    }
    out.Flush();
    if (!out.Full())
      throw InputEnded{};
  });
}

Result InflateZlib(const ReadFn &read, const WriteFn &write, uint64_t expected) {
  constexpr size_t kChunk = 1024 * 1024;
  constexpr size_t kOutChunk = 128 * 1024; // checksum and write find it still in cache
  // Kept between entries: fresh large buffers cost a page fault per 4K.
  static thread_local std::vector<uint8_t> in(kChunk), out(kOutChunk);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK)
    return Result::Damaged;
  // Released also when a read or write throws (a cancel or a stopped worker).
  struct End {
    z_stream &z;
    ~End() { inflateEnd(&z); }
  } end{z};
  uint64_t produced = 0;
  Result result = Result::Damaged;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0) {
      const size_t n = read(in.data(), in.size());
      if (n == 0)
        break; // ended before the end of the stream
      z.next_in = in.data();
      z.avail_in = uInt(n);
    }
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END)
      break;
    const size_t got = out.size() - z.avail_out;
    if (produced + got > expected) {
      write(out.data(), size_t(expected - produced));
      produced = expected;
      result = Result::Oversized;
      break;
    }
    if (got)
      write(out.data(), got);
    produced += got;
  }
  if (status == Z_STREAM_END && result != Result::Oversized)
    result = produced == expected ? Result::Ok : Result::Damaged;
  return result;
}

} // namespace ZipDecoders
