#include "ZipFixture.h"

#include <QMap>
#include <algorithm>
#include <array>
#include <map>
#include <vector>
#include <zlib.h>

namespace {

class BitWriter {
public:
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      acc |= ((value >> i) & 1u) << count;
      if (++count == 8)
        FlushByte();
    }
  }
  // A Huffman code, most significant bit first.
  void Code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i)
      Bits((code >> i) & 1u, 1);
  }
  QByteArray Finish() {
    if (count)
      FlushByte();
    return out;
  }

private:
  void FlushByte() {
    out.append(char(acc));
    acc = 0;
    count = 0;
  }
  QByteArray out;
  uint32_t acc = 0;
  int count = 0;
};

// Canonical codes for the given lengths (shortest first, then by value).
std::vector<uint32_t> CanonicalCodes(const std::vector<int> &lengths) {
  std::array<int, 17> count{};
  for (int l : lengths)
    ++count[size_t(l)];
  count[0] = 0;
  std::array<uint32_t, 17> next{};
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    code = (code + uint32_t(count[size_t(bits - 1)])) << 1;
    next[size_t(bits)] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i])
      codes[i] = next[size_t(lengths[i])]++;
  return codes;
}

// Longest earlier match within window, at least minLength long.
struct Finder {
  const QByteArray &data;
  int window, maxLength;
  std::multimap<uint32_t, int> seen;
  int lastIndexed = 0;

  std::pair<int, int> Find(int at, int minLength) {
    for (; lastIndexed < at; ++lastIndexed)
      if (lastIndexed + 3 <= data.size())
        seen.emplace(Key(lastIndexed), lastIndexed);
    int bestLength = 0, bestDistance = 0;
    if (at + 3 > data.size())
      return {0, 0};
    auto range = seen.equal_range(Key(at));
    int tries = 0;
    for (auto it = range.second; it != range.first && tries < 64;) {
      --it;
      ++tries;
      const int from = it->second;
      if (at - from > window)
        break;
      int len = 0;
      while (at + len < data.size() && len < maxLength && data[from + len] == data[at + len])
        ++len;
      if (len > bestLength) {
        bestLength = len;
        bestDistance = at - from;
      }
    }
    if (bestLength < minLength)
      return {0, 0};
    return {bestDistance, bestLength};
  }
  uint32_t Key(int i) const {
    return uint32_t(uint8_t(data[i])) | uint32_t(uint8_t(data[i + 1])) << 8 | uint32_t(uint8_t(data[i + 2])) << 16;
  }
};

} // namespace

uint32_t Crc32(const QByteArray &data) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

QByteArray RawDeflate(const QByteArray &data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

FixtureEntry Stored(const QByteArray &name, const QByteArray &content) {
  FixtureEntry e;
  e.name = name;
  e.raw = content;
  e.size = uint64_t(content.size());
  e.crc = Crc32(content);
  return e;
}

FixtureEntry Deflated(const QByteArray &name, const QByteArray &content) {
  FixtureEntry e = Stored(name, content);
  e.raw = RawDeflate(content);
  e.method = 8;
  return e;
}

FixtureEntry Folder(const QByteArray &name) { return Stored(name, {}); }

FixtureEntry Encoded(const QByteArray &name, const QByteArray &content, uint16_t method, const QByteArray &raw,
                     uint16_t flags) {
  FixtureEntry e = Stored(name, content);
  e.raw = raw;
  e.method = method;
  e.flags = flags;
  return e;
}

namespace {

QByteArray LocalHeader(const FixtureEntry &e) {
  QByteArray h;
  Put32(h, 0x04034b50);
  Put16(h, 20);
  Put16(h, e.flags);
  Put16(h, e.method);
  Put16(h, e.dosTime);
  Put16(h, e.dosDate);
  Put32(h, e.crc);
  Put32(h, uint32_t(e.raw.size()));
  Put32(h, uint32_t(e.size));
  Put16(h, uint32_t(e.name.size()));
  Put16(h, 0);
  h += e.name;
  return h;
}

// zip64: disk and offset only in the zip64 extra field, as writers do when they overflow.
QByteArray CentralHeader(const FixtureEntry &e, uint32_t disk, uint32_t offset, bool zip64 = false) {
  QByteArray h;
  Put32(h, 0x02014b50);
  Put16(h, e.madeBy);
  Put16(h, 20);
  Put16(h, e.flags);
  Put16(h, e.method);
  Put16(h, e.dosTime);
  Put16(h, e.dosDate);
  Put32(h, e.crc);
  Put32(h, uint32_t(e.raw.size()));
  Put32(h, uint32_t(e.size));
  Put16(h, uint32_t(e.name.size()));
  Put16(h, zip64 ? 16 : 0);
  Put16(h, 0);
  Put16(h, zip64 ? 0xFFFF : disk);
  Put16(h, 0);
  Put32(h, e.external);
  Put32(h, zip64 ? 0xFFFFFFFFu : offset);
  h += e.name;
  if (zip64) {
    Put16(h, 0x0001);
    Put16(h, 12);
    Put32(h, offset); // 64-bit offset
    Put32(h, 0);
    Put32(h, disk);
  }
  return h;
}

QByteArray EndRecord(uint32_t disk, int count, qsizetype cdSize, qsizetype cdOffset) {
  QByteArray h;
  Put32(h, 0x06054b50);
  Put16(h, disk);
  Put16(h, disk);
  Put16(h, uint32_t(count));
  Put16(h, uint32_t(count));
  Put32(h, uint32_t(cdSize));
  Put32(h, uint32_t(cdOffset));
  Put16(h, 0);
  return h;
}

} // namespace

QByteArray BuildZip(const QList<FixtureEntry> &entries) {
  QByteArray out, cd;
  for (const FixtureEntry &e : entries) {
    cd += CentralHeader(e, 0, uint32_t(out.size()));
    out += LocalHeader(e) + e.raw;
  }
  const qsizetype cdOffset = out.size();
  out += cd;
  out += EndRecord(0, int(entries.size()), cd.size(), cdOffset);
  return out;
}

QList<QByteArray> BuildSplitZip(const QList<FixtureEntry> &entries, int partSize, bool zip64) {
  QByteArray data;
  Put32(data, 0x08074b50); // split archive marker
  QList<qsizetype> offsets;
  for (const FixtureEntry &e : entries) {
    offsets.append(data.size());
    data += LocalHeader(e) + e.raw;
  }
  QList<QByteArray> parts;
  for (qsizetype at = 0; at < data.size(); at += partSize)
    parts.append(data.mid(at, partSize));
  QByteArray cd;
  for (int i = 0; i < entries.size(); ++i)
    cd += CentralHeader(entries[i], uint32_t(offsets[i] / partSize), uint32_t(offsets[i] % partSize), zip64);
  const uint32_t lastDisk = uint32_t(parts.size());
  if (!zip64) {
    parts.append(cd + EndRecord(lastDisk, int(entries.size()), cd.size(), 0));
    return parts;
  }
  // The zip64 end record and its locator on the last disk, after the
  // directory; the classic end record only points to them.
  QByteArray last = cd;
  const uint32_t recordAt = uint32_t(last.size());
  Put32(last, 0x06064b50);
  Put32(last, 44); // size of the rest, 64 bits
  Put32(last, 0);
  Put16(last, 45);
  Put16(last, 45);
  Put32(last, lastDisk);
  Put32(last, lastDisk); // the directory's disk
  for (uint32_t count : {uint32_t(entries.size()), uint32_t(entries.size()), uint32_t(cd.size()), 0u}) {
    Put32(last, count);
    Put32(last, 0);
  }
  Put32(last, 0x07064b50);
  Put32(last, lastDisk);
  Put32(last, recordAt);
  Put32(last, 0);
  Put32(last, lastDisk + 1);
  Put32(last, 0x06054b50);
  Put16(last, 0xFFFF);
  Put16(last, 0xFFFF);
  Put16(last, 0xFFFF);
  Put16(last, 0xFFFF);
  Put32(last, 0xFFFFFFFFu);
  Put32(last, 0xFFFFFFFFu);
  Put16(last, 0);
  parts.append(last);
  return parts;
}

// ---- Shrink: LZW, growing the code size by the escape 256,1 when needed;
// with clearAt, a partial clear (256,2) once that many codes are in use.
// The clear comes right after a literal code, which a clear never frees; new
// codes then take the lowest free numbers, as the decoder hands them out.

QByteArray ShrinkEncode(const QByteArray &data, int clearAt, int *clears) {
  constexpr int kCodes = 8192;
  BitWriter out;
  if (clears)
    *clears = 0;
  if (data.isEmpty())
    return {};
  std::map<std::pair<int, uint8_t>, int> dict;
  std::vector<int> parent(kCodes, -1); // of each code in use above 256
  int used = 257, lastFree = 256, bits = 9;
  auto emitCode = [&](int code) {
    while (code >= (1 << bits) && bits < 13) {
      out.Bits(256, bits);
      out.Bits(1, bits);
      ++bits;
    }
    out.Bits(uint32_t(code), bits);
  };
  auto partialClear = [&] {
    out.Bits(256, bits);
    out.Bits(2, bits);
    std::vector<bool> hasChild(kCodes, false);
    for (int c = 257; c < kCodes; ++c)
      if (parent[size_t(c)] > 256)
        hasChild[size_t(parent[size_t(c)])] = true;
    for (auto it = dict.begin(); it != dict.end();) {
      if (!hasChild[size_t(it->second)]) {
        parent[size_t(it->second)] = -1;
        --used;
        it = dict.erase(it);
      } else {
        ++it;
      }
    }
    lastFree = 256;
    if (clears)
      ++*clears;
  };
  int w = uint8_t(data[0]);
  for (qsizetype i = 1; i < data.size(); ++i) {
    const uint8_t c = uint8_t(data[i]);
    auto it = dict.find({w, c});
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    emitCode(w);
    if (clearAt > 0 && used >= clearAt && w < 256)
      partialClear();
    int code = lastFree + 1;
    while (code < kCodes && parent[size_t(code)] >= 0)
      ++code;
    if (code < kCodes) {
      dict[{w, c}] = code;
      parent[size_t(code)] = w;
      lastFree = code;
      ++used;
    }
    w = c;
  }
  emitCode(w);
  return out.Finish();
}

// ---- Reduce: LZ77 with DLE escapes, then follower sets of up to 16 bytes.

QByteArray ReduceEncode(const QByteArray &data, int factor) {
  static const int lengthMask[] = {0, 0x7f, 0x3f, 0x1f, 0x0f};
  const int maxDistance = (1 << factor) * 256;
  const int maxLength = lengthMask[factor] + 255 + 3;
  std::vector<uint8_t> mid;
  Finder finder{data, maxDistance, maxLength, {}, 0};
  for (int i = 0; i < data.size();) {
    auto [distance, length] = finder.Find(i, 4);
    if (length >= 4) {
      const int len = length - 3, high = (distance - 1) >> 8, low = (distance - 1) & 0xFF;
      const int v = (high << (8 - factor)) | std::min(len, lengthMask[factor]);
      mid.push_back(144);
      mid.push_back(uint8_t(v));
      if (len >= lengthMask[factor])
        mid.push_back(uint8_t(len - lengthMask[factor]));
      mid.push_back(uint8_t(low));
      i += length;
    } else {
      mid.push_back(uint8_t(data[i]));
      if (uint8_t(data[i]) == 144)
        mid.push_back(0);
      ++i;
    }
  }
  // Follower sets: the most frequent successors of each byte.
  std::vector<std::map<uint8_t, int>> freq(256);
  uint8_t last = 0;
  for (uint8_t c : mid) {
    ++freq[last][c];
    last = c;
  }
  std::vector<std::vector<uint8_t>> sets(256);
  for (int j = 0; j < 256; ++j) {
    std::vector<std::pair<int, uint8_t>> order;
    for (auto [c, n] : freq[size_t(j)])
      order.push_back({-n, c});
    std::sort(order.begin(), order.end());
    for (size_t k = 0; k < order.size() && k < 16; ++k)
      sets[size_t(j)].push_back(order[k].second);
  }
  BitWriter out;
  for (int j = 255; j >= 0; --j) {
    out.Bits(uint32_t(sets[size_t(j)].size()), 6);
    for (uint8_t c : sets[size_t(j)])
      out.Bits(c, 8);
  }
  auto bitsFor = [](size_t n) {
    int b = 1;
    while ((size_t(1) << b) < n)
      ++b;
    return b;
  };
  last = 0;
  for (uint8_t c : mid) {
    const auto &set = sets[last];
    if (set.empty()) {
      out.Bits(c, 8);
    } else {
      const auto it = std::find(set.begin(), set.end(), c);
      if (it == set.end()) {
        out.Bits(1, 1);
        out.Bits(c, 8);
      } else {
        out.Bits(0, 1);
        out.Bits(uint32_t(it - set.begin()), bitsFor(set.size()));
      }
    }
    last = c;
  }
  return out.Finish();
}

// ---- Implode: fixed but uneven tree shapes, stored as complemented codes.

QByteArray ImplodeEncode(const QByteArray &data, bool bigWindow, bool literalTree) {
  std::vector<int> litLengths(256), lenLengths(64), distLengths(64);
  for (int i = 0; i < 256; ++i)
    litLengths[size_t(i)] = i < 64 ? 7 : i < 128 ? 8 : 9;
  for (int i = 0; i < 64; ++i)
    lenLengths[size_t(i)] = distLengths[size_t(i)] = i < 16 ? 5 : i < 32 ? 6 : 7;
  BitWriter out;
  auto writeTree = [&](const std::vector<int> &lengths) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < lengths.size();) {
      size_t run = 1;
      while (i + run < lengths.size() && lengths[i + run] == lengths[i] && run < 16)
        ++run;
      bytes.push_back(uint8_t(((run - 1) << 4) | size_t(lengths[i] - 1)));
      i += run;
    }
    out.Bits(uint32_t(bytes.size() - 1), 8);
    for (uint8_t b : bytes)
      out.Bits(b, 8);
  };
  if (literalTree)
    writeTree(litLengths);
  writeTree(lenLengths);
  writeTree(distLengths);
  const auto litCodes = CanonicalCodes(litLengths), lenCodes = CanonicalCodes(lenLengths),
             distCodes = CanonicalCodes(distLengths);
  auto put = [&](const std::vector<uint32_t> &codes, const std::vector<int> &lengths, int symbol) {
    const int len = lengths[size_t(symbol)];
    out.Code(~codes[size_t(symbol)] & ((1u << len) - 1), len);
  };
  const int lowBits = bigWindow ? 7 : 6;
  const int minMatch = literalTree ? 3 : 2;
  Finder finder{data, bigWindow ? 8192 : 4096, minMatch + 63 + 255, {}, 0};
  for (int i = 0; i < data.size();) {
    auto [distance, length] = finder.Find(i, std::max(minMatch, 3));
    if (length >= minMatch) {
      out.Bits(0, 1);
      const uint32_t d = uint32_t(distance - 1);
      out.Bits(d & ((1u << lowBits) - 1), lowBits);
      put(distCodes, distLengths, int(d >> lowBits));
      const int l = length - minMatch;
      put(lenCodes, lenLengths, std::min(l, 63));
      if (l >= 63)
        out.Bits(uint32_t(l - 63), 8);
      i += length;
    } else {
      out.Bits(1, 1);
      if (literalTree)
        put(litCodes, litLengths, uint8_t(data[i]));
      else
        out.Bits(uint8_t(data[i]), 8);
      ++i;
    }
  }
  return out.Finish();
}

// ---- Deflate64 with the fixed codes.

QByteArray Deflate64Encode(const QByteArray &data, const QList<Match64> &matches) {
  static const int lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const int distanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                       49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                       2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
  static const int distanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
  BitWriter out;
  out.Bits(1, 1);
  out.Bits(1, 2);
  auto symbol = [&](int s) {
    if (s < 144)
      out.Code(uint32_t(0x30 + s), 8);
    else if (s < 256)
      out.Code(uint32_t(0x190 + s - 144), 9);
    else if (s < 280)
      out.Code(uint32_t(s - 256), 7);
    else
      out.Code(uint32_t(0xC0 + s - 280), 8);
  };
  QMap<int, Match64> at;
  for (const Match64 &m : matches)
    at.insert(m.at, m);
  for (int i = 0; i < data.size();) {
    if (at.contains(i)) {
      const Match64 m = at.value(i);
      if (m.length > 258) {
        symbol(285);
        out.Bits(uint32_t(m.length - 3), 16);
      } else {
        int s = 27;
        while (lengthBase[s] > m.length)
          --s;
        symbol(257 + s);
        out.Bits(uint32_t(m.length - lengthBase[s]), lengthExtra[s]);
      }
      int d = 31;
      while (distanceBase[d] > m.distance)
        --d;
      out.Code(uint32_t(d), 5);
      out.Bits(uint32_t(m.distance - distanceBase[d]), distanceExtra[d]);
      i += m.length;
    } else {
      symbol(uint8_t(data[i]));
      ++i;
    }
  }
  symbol(256);
  return out.Finish();
}

QByteArray RandomBytes(int size, uint32_t seed) {
  QByteArray out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = char(x & 0xFF);
  }
  return out;
}

QByteArray TextBytes(int size, uint32_t seed) {
  static const char *const words[] = {"Datei ",  "Archiv ", "entpacken ", "Ordner ", "\r\n", "Lumarix ",
                                      "CD-ROM ", "Seite ",  "Größe ",     "\x90",    "zip ", "Daten "};
  QByteArray out;
  uint32_t x = seed * 2654435761u + 7;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out += words[x % 12];
  }
  out.truncate(size);
  return out;
}
