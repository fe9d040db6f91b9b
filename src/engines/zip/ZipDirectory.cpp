#include "engines/zip/ZipDirectory.h"

#include "platform/Files.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <zlib.h>

namespace ZipDirectory {
namespace {

uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16; }
uint64_t Get64(const uint8_t *p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

// Code page 437 as libzip reads it, the control codes as their pictures.
constexpr uint16_t kCp437[256] = {
    0x0000, 0x263a, 0x263b, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25d8, 0x25cb, 0x25d9, 0x2642, 0x2640, 0x266a,
    0x266b, 0x263c, 0x25ba, 0x25c4, 0x2195, 0x203c, 0x00b6, 0x00a7, 0x25ac, 0x21a8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221f, 0x2194, 0x25b2, 0x25bc, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002a, 0x002b, 0x002c, 0x002d, 0x002e, 0x002f, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003a, 0x003b, 0x003c, 0x003d, 0x003e, 0x003f, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004a, 0x004b, 0x004c, 0x004d, 0x004e, 0x004f, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005a, 0x005b, 0x005c, 0x005d, 0x005e, 0x005f, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006a, 0x006b, 0x006c, 0x006d, 0x006e, 0x006f,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007a, 0x007b, 0x007c, 0x007d,
    0x007e, 0x2302, 0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef,
    0x00ee, 0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6,
    0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba,
    0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514, 0x2534, 0x252c, 0x251c,
    0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6,
    0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a,
    0x207f, 0x00b2, 0x25a0, 0x00a0};

enum class Encoding { Ascii, Utf8, Cp437 };

// libzip's guess, byte for byte: control codes other than tab and line ends
// are not ASCII; a lead byte needs its continuation bytes and one more byte
// after them.
Encoding Guess(QByteArrayView s) {
  const auto *p = reinterpret_cast<const uint8_t *>(s.data());
  const size_t n = size_t(s.size());
  Encoding encoding = Encoding::Ascii;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t')
      continue;
    encoding = Encoding::Utf8;
    size_t more = 0;
    if ((c & 0xe0) == 0xc0)
      more = 1;
    else if ((c & 0xf0) == 0xe0)
      more = 2;
    else if ((c & 0xf8) == 0xf0)
      more = 3;
    else
      return Encoding::Cp437;
    if (i + more >= n)
      return Encoding::Cp437;
    for (size_t j = 1; j <= more; ++j)
      if ((p[i + j] & 0xc0) != 0x80)
        return Encoding::Cp437;
    i += more;
  }
  return encoding;
}

void AppendUtf8(QByteArray &out, uint16_t u) {
  if (u < 0x80) {
    out.append(char(u));
  } else if (u < 0x800) {
    out.append(char(0xc0 | u >> 6));
    out.append(char(0x80 | (u & 0x3f)));
  } else {
    out.append(char(0xe0 | u >> 12));
    out.append(char(0x80 | ((u >> 6) & 0x3f)));
    out.append(char(0x80 | (u & 0x3f)));
  }
}

// Seconds since 1970 of a DOS date and time in local time, as libzip
// computes them; the last one is kept (entries of one archive mostly share it).
int64_t DosTime(uint16_t time, uint16_t date) {
  static thread_local uint32_t lastKey = 0;
  static thread_local int64_t lastValue = kNoTime;
  const uint32_t key = uint32_t(date) << 16 | time;
  if (lastValue != kNoTime && key == lastKey)
    return lastValue;
  struct tm tm = {};
  tm.tm_isdst = -1;
  tm.tm_year = ((date >> 9) & 127) + 1980 - 1900;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = (time >> 11) & 31;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time << 1) & 62;
  const int64_t value = int64_t(mktime(&tm));
  lastKey = key;
  lastValue = value;
  return value;
}

bool ReadFully(int fd, uint64_t at, uint8_t *data, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, data + got, size - got, off_t(at + got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    got += size_t(n);
  }
  return true;
}

constexpr uint64_t kMaxDirectory = 256u * 1024 * 1024;
constexpr size_t kChunk = 1 << 20;
constexpr size_t kTail = 65535 + 22 + 20; // the longest comment, the end record, the zip64 locator

struct End {
  uint64_t entries = 0, cdSize = 0, cdOffset = 0;
};

// The end records of an ordinary archive: exactly one end record signature
// in the part libzip searches (it weighs several against each other), the
// comment reaching exactly to the end of the file, one disk, and the central
// directory ending where the end records begin.
bool ReadEnd(int fd, uint64_t fileSize, End &end) {
  const size_t tailSize = size_t(std::min<uint64_t>(fileSize, kTail));
  if (tailSize < 22)
    return false;
  std::vector<uint8_t> tail(tailSize);
  const uint64_t tailAt = fileSize - tailSize;
  if (!ReadFully(fd, tailAt, tail.data(), tailSize))
    return false;
  size_t at = SIZE_MAX;
  for (size_t i = 0; i + 4 <= tailSize; ++i)
    if (std::memcmp(&tail[i], "PK\5\6", 4) == 0) {
      if (at != SIZE_MAX)
        return false;
      at = i;
    }
  if (at == SIZE_MAX || at + 22 > tailSize || at + 22 + Get16(&tail[at + 20]) != tailSize)
    return false;
  const uint8_t *e = &tail[at];
  const uint16_t disk = Get16(e + 4), cdDisk = Get16(e + 6), onDisk = Get16(e + 8), entries16 = Get16(e + 10);
  const uint32_t size32 = Get32(e + 12), offset32 = Get32(e + 16);
  const uint64_t endAt = tailAt + at;
  if (at >= 20 && std::memcmp(&tail[at - 20], "PK\6\7", 4) == 0) {
    const uint8_t *locator = &tail[at - 20];
    const uint64_t recordAt = Get64(locator + 8);
    if (Get32(locator + 4) != 0 || Get32(locator + 16) != 1 || recordAt > endAt - 20 || endAt - 20 - recordAt != 56)
      return false;
    uint8_t r[56];
    if (!ReadFully(fd, recordAt, r, sizeof r) || std::memcmp(r, "PK\6\6", 4) != 0 || Get64(r + 4) != 44 ||
        Get32(r + 16) != 0 || Get32(r + 20) != 0 || Get64(r + 24) != Get64(r + 32))
      return false;
    end.entries = Get64(r + 32);
    end.cdSize = Get64(r + 40);
    end.cdOffset = Get64(r + 48);
    // The short record agrees, or says to look in the long one.
    if ((disk != 0 && disk != 0xFFFF) || (cdDisk != 0 && cdDisk != 0xFFFF) ||
        (onDisk != 0xFFFF && onDisk != end.entries) || (entries16 != 0xFFFF && entries16 != end.entries) ||
        (size32 != 0xFFFFFFFFu && size32 != end.cdSize) || (offset32 != 0xFFFFFFFFu && offset32 != end.cdOffset))
      return false;
    if (end.cdOffset > recordAt || recordAt - end.cdOffset != end.cdSize)
      return false;
  } else {
    if (disk != 0 || cdDisk != 0 || onDisk != entries16 || entries16 == 0xFFFF || size32 == 0xFFFFFFFFu ||
        offset32 == 0xFFFFFFFFu)
      return false;
    end.entries = entries16;
    end.cdSize = size32;
    end.cdOffset = offset32;
    if (end.cdOffset > endAt || endAt - end.cdOffset != end.cdSize)
      return false;
  }
  return end.cdSize <= kMaxDirectory && end.entries <= end.cdSize / 46;
}

// The central directory read a piece at a time.
class Pieces {
public:
  Pieces(int fd, uint64_t from, uint64_t size) : fd(fd), next(from), left(size) {}
  // n bytes at Data(), or false when the directory ends first.
  bool Need(size_t n) {
    if (buffer.size() - at >= n)
      return true;
    buffer.erase(buffer.begin(), buffer.begin() + ptrdiff_t(at));
    at = 0;
    const size_t have = buffer.size();
    const uint64_t want = std::min<uint64_t>(left, std::max(kChunk, n - have));
    if (have + want < n)
      return false;
    buffer.resize(have + size_t(want));
    if (!ReadFully(fd, next, buffer.data() + have, size_t(want)))
      return false;
    next += want;
    left -= want;
    return true;
  }
  const uint8_t *Data() const { return buffer.data() + at; }
  void Skip(size_t n) { at += n; }
  bool Done() const { return left == 0 && at == buffer.size(); }

private:
  int fd;
  uint64_t next, left;
  std::vector<uint8_t> buffer;
  size_t at = 0;
};

// One directory record (all of it at p) into r and name; false when it is
// not an ordinary entry.
bool ReadRecord(const uint8_t *p, uint64_t cdOffset, Record &r, QByteArray &name) {
  const uint16_t flags = Get16(p + 8), method = Get16(p + 10);
  // Encrypted entries (and strong encryption) and other methods go to libzip.
  if ((flags & 0x41) != 0 || (method != 0 && method != 8) || Get16(p + 34) != 0)
    return false;
  const size_t nameLength = Get16(p + 28), extraLength = Get16(p + 30), commentLength = Get16(p + 32);
  const QByteArrayView rawName(reinterpret_cast<const char *>(p + 46), qsizetype(nameLength));
  const uint8_t *extra = p + 46 + nameLength;
  const QByteArrayView comment(reinterpret_cast<const char *>(extra + extraLength), qsizetype(commentLength));
  uint64_t unpacked = Get32(p + 24), packed = Get32(p + 20), offset = Get32(p + 42);
  const bool marked = flags & 0x800;
  if (rawName.contains('\0') || (marked && Guess(comment) == Encoding::Cp437))
    return false;

  // Extra fields must fill their room exactly.
  const uint8_t *zip64 = nullptr, *unicodeName = nullptr;
  size_t zip64Length = 0, unicodeLength = 0;
  for (size_t e = 0; e < extraLength;) {
    if (extraLength - e < 4)
      return false;
    const uint16_t id = Get16(extra + e);
    const size_t length = Get16(extra + e + 2);
    if (extraLength - e - 4 < length)
      return false;
    if (id == 0x0001 && !zip64) {
      zip64 = extra + e + 4;
      zip64Length = length;
    } else if (id == 0x7075 && !unicodeName) {
      unicodeName = extra + e + 4;
      unicodeLength = length;
    }
    e += 4 + length;
  }
  const int wide = int(unpacked == 0xFFFFFFFFu) + int(packed == 0xFFFFFFFFu) + int(offset == 0xFFFFFFFFu);
  if (wide > 0) {
    // Exactly the values the record left out, in their order.
    if (!zip64 || zip64Length != size_t(8 * wide))
      return false;
    const uint8_t *f = zip64;
    if (unpacked == 0xFFFFFFFFu) {
      unpacked = Get64(f);
      f += 8;
    }
    if (packed == 0xFFFFFFFFu) {
      packed = Get64(f);
      f += 8;
    }
    if (offset == 0xFFFFFFFFu)
      offset = Get64(f);
  }
  // Each entry lies before the directory.
  if (unpacked > uint64_t(INT64_MAX) || offset > cdOffset || packed > cdOffset - offset ||
      cdOffset - offset - packed < 30)
    return false;

  if (!NameAsUtf8(rawName, marked, name))
    return false;
  // Info-ZIP's UTF-8 name, taken (as libzip does) when it is made for this very name.
  if (unicodeName && unicodeLength >= 5 && unicodeName[0] == 1) {
    const uLong crc =
        crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(rawName.data()), size_t(rawName.size()));
    if (Get32(unicodeName + 1) == uint32_t(crc)) {
      const QByteArrayView utf8(reinterpret_cast<const char *>(unicodeName + 5), qsizetype(unicodeLength - 5));
      if (utf8.isEmpty() || utf8.contains('\0'))
        return false;
      if (Guess(utf8) != Encoding::Cp437) {
        name = utf8.toByteArray();
        name.replace('\\', '/');
      }
    }
  }
  r.offset = offset;
  r.packed = packed;
  r.unpacked = unpacked;
  r.time = DosTime(Get16(p + 12), Get16(p + 14));
  r.crc = Get32(p + 16);
  r.method = method;
  r.encryption = 0;
  r.flags = flags;
  return true;
}

} // namespace

bool Table::Append(Record r, QByteArrayView name) {
  if (uint64_t(names.size()) + uint64_t(name.size()) > UINT32_MAX)
    return false;
  names.append(name);
  r.nameEnd = uint32_t(names.size());
  records.push_back(r);
  return true;
}

bool NameAsUtf8(QByteArrayView raw, bool markedUtf8, QByteArray &out) {
  const Encoding encoding = Guess(raw);
  if (markedUtf8 && encoding == Encoding::Cp437)
    return false;
  if (encoding != Encoding::Cp437) {
    out = raw.toByteArray();
  } else {
    out.clear();
    out.reserve(raw.size() * 2);
    for (const char c : raw)
      AppendUtf8(out, kCp437[uint8_t(c)]);
  }
  out.replace('\\', '/');
  return true;
}

bool ReadOrdinary(const QString &path, Table &table) {
  table.Clear();
  QFile file(Files::Resolve(path));
  if (!Files::OpenRegular(file))
    return false;
  const int fd = file.handle();
  const qint64 fileSize = file.size();
  End end;
  if (fd < 0 || fileSize <= 0 || !ReadEnd(fd, uint64_t(fileSize), end))
    return false;
  table.records.reserve(size_t(end.entries));
  table.names.reserve(qsizetype(end.cdSize - 46 * end.entries));
  Pieces cd(fd, end.cdOffset, end.cdSize);
  QByteArray name;
  for (uint64_t i = 0; i < end.entries; ++i) {
    if (!cd.Need(46) || std::memcmp(cd.Data(), "PK\1\2", 4) != 0) {
      table.Clear();
      return false;
    }
    const size_t size = 46 + size_t(Get16(cd.Data() + 28)) + Get16(cd.Data() + 30) + Get16(cd.Data() + 32);
    Record r;
    if (!cd.Need(size) || !ReadRecord(cd.Data(), end.cdOffset, r, name) || !table.Append(r, name)) {
      table.Clear();
      return false;
    }
    cd.Skip(size);
  }
  if (!cd.Done()) {
    table.Clear();
    return false;
  }
  table.names.squeeze();
  return true;
}

bool ReadWithLibzip(zip_t *za, Table &table) {
  table.Clear();
  const zip_int64_t n = zip_get_num_entries(za, 0);
  table.records.reserve(size_t(std::clamp<zip_int64_t>(n, 0, 1 << 24)));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0)
      return false;
    QByteArray name(st.name ? st.name : "");
    name.replace('\\', '/');
    Record r;
    r.offset = UINT64_MAX;
    r.time = (st.valid & ZIP_STAT_MTIME) ? int64_t(st.mtime) : kNoTime;
    r.packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    r.unpacked = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    r.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
    r.encryption = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) ? st.encryption_method : 0;
    r.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    if (!table.Append(r, name))
      return false;
  }
  table.names.squeeze();
  return true;
}

} // namespace ZipDirectory
