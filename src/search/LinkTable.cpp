#include "search/LinkTable.h"

#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Memory.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// The run-time library's numbers: 2 file not found, 5 access denied.
// Anything but a regular file is missing.
int IoErrorCode(const QFile &f) { return !QFileInfo(f.fileName()).isFile() ? 2 : 5; }

QByteArray ReadBytes(const QString &path) {
  QFile f(Files::Resolve(path));
  if (!Files::OpenRegular(f))
    throw EInOutError(IoErrorCode(f), path);
  return f.readAll();
}

// Calls line(begin, end) for every line; a last line without CR LF counts too.
template <typename F> void ForEachLine(const char *p, const char *end, F line) {
  while (p < end) {
    const char *nl = static_cast<const char *>(memchr(p, '\n', end - p));
    const char *stop = nl ? nl : end;
    const char *e = stop;
    if (e > p && e[-1] == '\r')
      --e;
    line(p, e);
    p = nl ? nl + 1 : end;
  }
}

// Bytes that may be read past the end of the lines (Head::Padded).
constexpr int Padding = 32;

inline quint64 Load64(const char *p) {
  quint64 v;
  memcpy(&v, p, 8);
  return v;
}

// Keywords are short: a multiply-and-mix over 8-byte words is enough.
inline quint32 KeyHash(const char *p, quint32 n) {
  quint64 h = 0x9E3779B97F4A7C15ull ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    h = (h ^ Load64(p)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  quint64 tail = 0;
  for (quint32 i = 0; i < n; ++i)
    tail |= quint64(quint8(p[i])) << (8 * i);
  h = (h ^ tail) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return quint32(h ^ (h >> 32));
}

inline char *PutVarint(char *out, quint32 v) {
  while (v >= 0x80) {
    *out++ = char(v | 0x80);
    v >>= 7;
  }
  *out++ = char(v);
  return out;
}

inline const char *GetVarint(const char *in, quint32 &v) {
  v = 0;
  for (int shift = 0;; shift += 7) {
    const quint8 b = quint8(*in++);
    v |= quint32(b & 0x7F) << shift;
    if (b < 0x80)
      return in;
  }
}

inline quint32 VarintSize(quint32 v) {
  return v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : v < (1u << 28) ? 4 : 5;
}
inline quint32 Zigzag(qint32 v) { return (quint32(v) << 1) ^ quint32(v >> 31); }
inline qint32 Unzigzag(quint32 v) { return qint32(v >> 1) ^ -qint32(v & 1); }

// A row as the table keeps it: the file number's difference to the keyword's
// previous row, the count with a flag for leading zeros, and their number.
constexpr quint32 LargestRow = 11;
inline quint32 RowSize(qint32 delta, quint32 countZ) {
  return VarintSize(Zigzag(delta)) + VarintSize(countZ) + (countZ & 1);
}
inline char *PutRow(char *out, qint32 delta, quint32 countZ, quint8 zeros) {
  out = PutVarint(out, Zigzag(delta));
  out = PutVarint(out, countZ);
  if (countZ & 1)
    *out++ = char(zeros);
  return out;
}

// One line's fields: a positive decimal without sign (at most 10 digits,
// below 2^31) as the builder writes it; 0 for anything else.
struct ParsedLine {
  const char *key;
  quint32 keyLength;
  quint32 hash;
  quint32 number;
  quint32 countZ; // count << 1 | leading zeros
  quint8 zeros;
};

inline quint32 Decimal(const char *&c, quint32 &zeros) {
  zeros = 0;
  while (*c == '0')
    ++c, ++zeros;
  quint64 v = 0;
  int digits = 0;
  for (; quint8(*c - '0') < 10; ++c, ++digits)
    v = v * 10 + quint8(*c - '0');
  return digits + zeros <= 10 && v > 0 && v <= 0x7FFFFFFF ? quint32(v) : 0;
}

// Parses the line at p, which ends in '\n'; returns the start of the next
// line, and whether the line is one the builder writes.
inline const char *ParseLine(const char *p, ParsedLine &out, bool &valid) {
  const char *c = p;
  while (*c != '\t' && *c != '\n')
    ++c;
  valid = false;
  if (*c == '\n')
    return c + 1;
  out.key = p;
  out.keyLength = quint32(c - p);
  ++c;
  quint32 zeros;
  out.number = Decimal(c, zeros);
  if (*c == '\t' && out.number) {
    ++c;
    const quint32 count = Decimal(c, zeros);
    if (*c == '\r' && c[1] == '\n')
      ++c;
    if (*c == '\n' && count) {
      valid = true;
      out.zeros = quint8(zeros);
      out.countZ = count << 1 | (zeros ? 1 : 0);
      return c + 1;
    }
  }
  while (*c != '\n')
    ++c;
  return c + 1;
}

// Calls lines(begin, end) for pieces of whole lines that start in
// [begin, end) of the file, each ending in '\n' (one is added to a last line
// without it), reading the file in 1 MB pieces.
template <typename F> void ReadPieces(const QString &path, qint64 begin, qint64 end, F lines) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || !f.seek(begin))
    throw EInOutError(IoErrorCode(f));
  QByteArray buffer;
  qsizetype kept = 0;
  const qint64 piece = 1 << 20;
  qint64 left = end - begin;
  for (;;) {
    const qint64 want = qMin(piece, left);
    buffer.resize(kept + want + 1 + Padding);
    const qint64 got = want ? f.read(buffer.data() + kept, want) : 0;
    if (got < 0)
      throw EInOutError(100);
    left -= got;
    const bool last = got == 0 || left == 0;
    qsizetype size = kept + got;
    char *p = buffer.data();
    if (last && size > 0 && p[size - 1] != '\n')
      p[size++] = '\n';
    const char *stop = last ? p + size : static_cast<const char *>(memrchr(p, '\n', size));
    if (stop) {
      if (!last)
        ++stop;
      lines(p, stop);
      kept = p + size - stop;
      memmove(p, stop, kept);
    } else {
      kept = size; // a line longer than a piece
    }
    if (last)
      return;
  }
}

// Append-only byte streams in chunks taken from large slabs.
class ChunkPool {
public:
  static constexpr quint32 ChunkSize = 4096, SlabSize = 4 << 20;
  struct Chunk {
    Chunk *next;
    quint32 used;
    char bytes[ChunkSize - 16];
  };
  Chunk *New() {
    if (slabs.empty() || slabUsed == SlabSize / ChunkSize) {
      slabs.emplace_back(SlabSize);
      slabUsed = 0;
    }
    Chunk *c = reinterpret_cast<Chunk *>(slabs.back().Data()) + slabUsed++;
    c->next = nullptr;
    c->used = 0;
    return c;
  }

private:
  std::vector<LargeBuffer> slabs;
  quint32 slabUsed = 0;
};

// The write position stands here, not in the chunk, so that writing a
// record touches only the record's own cache line.
struct Stream {
  ChunkPool::Chunk *head = nullptr, *tail = nullptr;
  char *pos = nullptr, *end = nullptr;
  // Room for a record of at most largest bytes.
  char *Reserve(ChunkPool &pool, quint32 largest) {
    if (end - pos < qptrdiff(largest)) {
      ChunkPool::Chunk *c = pool.New();
      if (tail)
        tail->used = quint32(pos - tail->bytes);
      (tail ? tail->next : head) = c;
      tail = c;
      pos = c->bytes;
      end = pos + sizeof c->bytes;
    }
    return pos;
  }
  void Commit(char *recordEnd) { pos = recordEnd; }
  template <typename F> void ForEach(F record) const {
    for (const ChunkPool::Chunk *c = head; c; c = c->next)
      for (const char *p = c->bytes, *e = c == tail ? pos : c->bytes + c->used; p < e;)
        p = record(p);
  }
};

} // namespace

QString LinkRow::CountText() const {
  QString text(Zeros, QLatin1Char('0'));
  text += QString::number(Count);
  return text;
}

LinkTable::LinkTable() = default;
LinkTable::~LinkTable() = default;

void LinkTable::Keywords::Place(quint32 number, quint32 hash) {
  size_t s = hash & mask;
  while (hashSlots[s].number)
    s = (s + 1) & mask;
  Slot &slot = hashSlots[s];
  slot.hash = hash;
  slot.number = number + 1;
  slot.length = keys[number].length;
  memset(slot.head, 0, sizeof slot.head);
  memcpy(slot.head, Bytes(number), qMin<size_t>(slot.length, sizeof slot.head));
}

void LinkTable::Keywords::Reserve(size_t count) {
  size_t size = 1024;
  while (size < count + count / 2 + 16)
    size *= 2;
  if (size <= slotCount)
    return;
  slotMemory = LargeBuffer(size * sizeof(Slot));
  hashSlots = reinterpret_cast<Slot *>(slotMemory.Data());
  slotCount = size;
  mask = size - 1;
  for (quint32 number = 0; number < keys.size(); ++number)
    Place(number, KeyHash(Bytes(number), keys[number].length));
}

// The first bytes of a keyword as a slot holds them.
struct LinkTable::Keywords::Head {
  quint64 a, b;
  quint32 c;
  // Reads the 20 bytes at key, of which length are the keyword's.
  static Head Padded(const char *key, quint32 length) {
    Head h;
    memcpy(&h.a, key, 8);
    memcpy(&h.b, key + 8, 8);
    memcpy(&h.c, key + 16, 4);
    const auto keep = [](quint32 bytes) { return bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1; };
    h.a &= keep(length);
    h.b &= keep(length > 8 ? length - 8 : 0);
    h.c &= quint32(keep(length > 16 ? length - 16 : 0));
    return h;
  }
  static Head Copied(const char *key, quint32 length) {
    char bytes[20] = {};
    memcpy(bytes, key, qMin<quint32>(length, 20));
    return Padded(bytes, 20);
  }
  bool In(const char *head) const {
    quint64 x, y;
    quint32 z;
    memcpy(&x, head, 8);
    memcpy(&y, head + 8, 8);
    memcpy(&z, head + 16, 4);
    return ((x ^ a) | (y ^ b) | (z ^ c)) == 0;
  }
};

quint32 LinkTable::Keywords::Find(const char *key, quint32 length, quint32 hash) const {
  return Find(key, length, hash, Keywords::Head::Copied(key, length));
}

inline quint32 LinkTable::Keywords::Find(const char *key, quint32 length, quint32 hash, const Head &head) const {
  if (!hashSlots)
    return None;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const Slot &slot = hashSlots[s];
    if (!slot.number)
      return None;
    if (slot.hash == hash && slot.length == length && head.In(slot.head) &&
        (length <= sizeof slot.head ||
         memcmp(Bytes(slot.number - 1) + sizeof slot.head, key + sizeof slot.head, length - sizeof slot.head) == 0))
      return slot.number - 1;
  }
}

quint32 LinkTable::Keywords::Add(const char *key, quint32 length, quint32 hash) {
  Reserve(keys.size() + 1);
  const quint32 number = quint32(keys.size());
  keys.push_back({quint32(extra.size()), length});
  extra.append(key, length);
  Place(number, hash);
  return number;
}

void LinkTable::Keywords::Know(const QByteArray &file) {
  known = file;
  const char *base = known.constData();
  const char *end = base + known.size();
  size_t lines = 1;
  for (const char *p = base; (p = static_cast<const char *>(memchr(p, '\n', end - p))); ++p)
    ++lines;
  keys.reserve(lines);
  Reserve(lines);
  ForEachLine(base, end, [&](const char *p, const char *e) {
    const quint32 length = quint32(e - p), hash = KeyHash(p, length);
    if (Find(p, length, hash) != None)
      return; // a line twice
    keys.push_back({quint32(p - base), length});
    knownCount = quint32(keys.size());
    Place(knownCount - 1, hash);
  });
  knownCount = quint32(keys.size());
}

qint64 LinkTable::Keywords::MemoryBytes() const {
  return known.size() + extra.capacity() + qint64(keys.capacity() * sizeof(Key)) + qint64(slotMemory.Size());
}

// Loads a LinkTable: each stretch of the file is read on its own thread,
// which sorts its rows into streams by groups of known keywords (keywords
// not in the list go to a stream and a table of their own); then each
// group's rows are laid out, stretch after stretch, in the group's buffer.
class LinkTable::Builder {
public:
  explicit Builder(LinkTable &t) : table(t), words(t.keywords) {}

  // One thread's stretch, in file order.
  struct Part {
    ChunkPool pool;
    std::vector<Stream> groups;
    Stream others; // local number, file number, count
    Keywords otherWords;
    std::vector<quint32> otherNumber; // local number -> keyword number
  };

  static size_t Groups(size_t keywords) { return (keywords + (1u << GroupBits) - 1) >> GroupBits; }

  void Read(Part &part, const char *p, const char *end) {
    if (part.groups.empty())
      part.groups.resize(Groups(words.knownCount));
    ParsedLine batch[Batch];
    int n = 0;
    while (p < end) {
      bool valid;
      p = ParseLine(p, batch[n], valid);
      if (!valid)
        continue;
      batch[n].hash = KeyHash(batch[n].key, batch[n].keyLength);
      if (const Keywords::Slot *slot = words.SlotFor(batch[n].hash))
        __builtin_prefetch(slot);
      if (++n == Batch) {
        Store(part, batch, n);
        n = 0;
      }
    }
    Store(part, batch, n);
  }

  // After all parts are read: numbers for the other keywords, then the rows.
  void Finish(std::vector<Part> &parts, int threads) {
    for (Part &part : parts) {
      part.otherNumber.resize(part.otherWords.keys.size());
      for (quint32 local = 0; local < part.otherWords.keys.size(); ++local) {
        const char *key = part.otherWords.Bytes(local);
        const quint32 length = part.otherWords.keys[local].length, hash = KeyHash(key, length);
        quint32 number = words.Find(key, length, hash);
        if (number == Keywords::None)
          number = words.Add(key, length, hash);
        part.otherNumber[local] = number;
      }
    }
    const size_t groupCount = Groups(words.keys.size());
    for (Part &part : parts) {
      part.groups.resize(groupCount);
      part.others.ForEach([&](const char *p) {
        quint32 local, number, countZ;
        p = GetVarint(p, local);
        p = GetVarint(p, number);
        p = GetVarint(p, countZ);
        const quint8 zeros = countZ & 1 ? quint8(*p++) : 0;
        Put(part, part.otherNumber[local], number, countZ, zeros);
        return p;
      });
    }
    table.groups.resize(groupCount);
    table.groupBytes.assign(groupCount, 0);
    table.rowStart.assign(words.keys.size(), 0);
    table.rowCount.assign(words.keys.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<qint64> rows{0};
    const auto work = [&] {
      for (size_t g; (g = next++) < groupCount;)
        rows += LayOut(parts, g);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads && size_t(i) < groupCount; ++i)
      helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
      t.join();
    table.rows = rows;
  }

private:
  static constexpr int Batch = 16;
  static constexpr quint32 GroupSize = 1u << GroupBits;
  LinkTable &table;
  Keywords &words;

  static void Put(Part &part, quint32 keyword, quint32 number, quint32 countZ, quint8 zeros) {
    Stream &s = part.groups[keyword >> GroupBits];
    char *out = s.Reserve(part.pool, 12);
    *out++ = char(keyword & (GroupSize - 1));
    out = PutVarint(out, number);
    out = PutVarint(out, countZ);
    if (countZ & 1)
      *out++ = char(zeros);
    s.Commit(out);
  }

  // The batch's hash slots were asked for as its lines were parsed, so the
  // memory waits of a large table overlap.
  void Store(Part &part, ParsedLine *batch, int n) {
    for (int i = 0; i < n; ++i) {
      const ParsedLine &l = batch[i];
      const Keywords::Head head = Keywords::Head::Padded(l.key, l.keyLength);
      const quint32 number = words.Find(l.key, l.keyLength, l.hash, head);
      if (number != Keywords::None) {
        Put(part, number, l.number, l.countZ, l.zeros);
        continue;
      }
      quint32 local = part.otherWords.Find(l.key, l.keyLength, l.hash, head);
      if (local == Keywords::None)
        local = part.otherWords.Add(l.key, l.keyLength, l.hash);
      char *out = part.others.Reserve(part.pool, 16);
      out = PutVarint(out, local);
      out = PutVarint(out, l.number);
      out = PutVarint(out, l.countZ);
      if (l.zeros)
        *out++ = char(l.zeros);
      part.others.Commit(out);
    }
  }

  // Group g's rows: sized first, then written, both stretch after stretch.
  qint64 LayOut(const std::vector<Part> &parts, size_t g) {
    const quint32 firstKeyword = quint32(g << GroupBits);
    const quint32 keywordsHere = qMin<quint32>(GroupSize, quint32(words.keys.size()) - firstKeyword);
    qint32 last[GroupSize] = {};
    quint32 bytes[GroupSize] = {}, count[GroupSize] = {};
    const auto each = [&](auto row) {
      for (const Part &part : parts)
        part.groups[g].ForEach([&](const char *p) {
          const quint8 k = quint8(*p++);
          quint32 number, countZ;
          p = GetVarint(p, number);
          p = GetVarint(p, countZ);
          const quint8 zeros = countZ & 1 ? quint8(*p++) : 0;
          row(k, qint32(number), countZ, zeros);
          return p;
        });
    };
    each([&](quint8 k, qint32 number, quint32 countZ, quint8) {
      bytes[k] += RowSize(number - last[k], countZ);
      last[k] = number;
      ++count[k];
    });
    quint32 total = 0;
    qint64 rows = 0;
    quint32 at[GroupSize];
    for (quint32 k = 0; k < keywordsHere; ++k) {
      at[k] = total;
      table.rowStart[firstKeyword + k] = total;
      table.rowCount[firstKeyword + k] = count[k];
      total += bytes[k];
      rows += count[k];
      last[k] = 0;
    }
    if (!total)
      return 0;
    char *out = new char[total];
    table.groups[g].reset(out);
    table.groupBytes[g] = total;
    each([&](quint8 k, qint32 number, quint32 countZ, quint8 zeros) {
      at[k] = quint32(PutRow(out + at[k], number - last[k], countZ, zeros) - out);
      last[k] = number;
    });
    return rows;
  }
};

void LinkTable::Clear() {
  keywords = Keywords();
  groups.clear();
  groupBytes.clear();
  rowStart.clear();
  rowCount.clear();
  rows = 0;
}

qint64 LinkTable::MemoryBytes() const {
  qint64 bytes = keywords.MemoryBytes() + qint64(groups.capacity() * sizeof(groups[0])) +
                 qint64((groupBytes.capacity() + rowStart.capacity() + rowCount.capacity()) * sizeof(quint32));
  for (quint32 b : groupBytes)
    bytes += b;
  return bytes;
}

void LinkTable::LoadBytes(const QByteArray &file, const QByteArray &knownKeywords) {
  Clear();
  keywords.Know(knownKeywords);
  Builder builder(*this);
  std::vector<Builder::Part> parts(1);
  QByteArray lines = file;
  if (!lines.isEmpty() && !lines.endsWith('\n'))
    lines.append('\n'); // every line ends in '\n' for the parser
  const qsizetype size = lines.size();
  lines.resize(size + Padding);
  builder.Read(parts[0], lines.constData(), lines.constData() + size);
  builder.Finish(parts, 1);
}

void LinkTable::Load(const QString &path, const QByteArray &knownKeywords) {
  const QString resolved = Files::Resolve(path);
  QFile f(resolved);
  if (!f.open(QIODevice::ReadOnly))
    throw EInOutError(IoErrorCode(f));
  Clear();
  const qint64 size = f.size();
  // A large index is read by a few threads, each from a line start on.
  int count = size < (8 << 20) ? 1 : qBound(1, int(std::thread::hardware_concurrency()), 4);
  if (qEnvironmentVariableIsSet("LUMARIX_LINK_THREADS")) // for measuring
    count = qMax(1, qEnvironmentVariableIntValue("LUMARIX_LINK_THREADS"));
  std::vector<qint64> starts{0};
  for (int i = 1; i < count; ++i) {
    qint64 at = qMax(starts.back(), size * i / count);
    if (!f.seek(at))
      throw EInOutError(100);
    for (;;) { // to just after the next line end
      const QByteArray chunk = f.read(64 << 10);
      if (chunk.isEmpty()) {
        at = size;
        break;
      }
      const qsizetype nl = chunk.indexOf('\n');
      if (nl >= 0) {
        at += nl + 1;
        break;
      }
      at += chunk.size();
    }
    starts.push_back(at);
  }
  starts.push_back(size);
  f.close();
  keywords.Know(knownKeywords);
  Builder builder(*this);
  {
    std::vector<Builder::Part> parts(count);
    std::vector<std::exception_ptr> errors(count);
    const auto readPart = [&](int i) {
      try {
        ReadPieces(resolved, starts[i], starts[i + 1],
                   [&](const char *p, const char *e) { builder.Read(parts[i], p, e); });
      } catch (...) {
        errors[i] = std::current_exception();
      }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < count; ++i)
      threads.emplace_back(readPart, i);
    readPart(0);
    for (std::thread &t : threads)
      t.join();
    for (const std::exception_ptr &e : errors)
      if (e) {
        Clear();
        std::rethrow_exception(e);
      }
    builder.Finish(parts, count);
  }
  ReturnFreedMemory(); // the streams were most of the peak
}

int LinkTable::RowCount(const QString &keyword) const {
  const QByteArray key = EncodeWin1252(keyword);
  const quint32 number = keywords.Find(key.constData(), quint32(key.size()), KeyHash(key.constData(), key.size()));
  return number == Keywords::None ? 0 : int(rowCount[number]);
}

QList<LinkRow> LinkTable::RowsOf(const QString &keyword) const {
  QList<LinkRow> out;
  const QByteArray key = EncodeWin1252(keyword);
  const quint32 number = keywords.Find(key.constData(), quint32(key.size()), KeyHash(key.constData(), key.size()));
  if (number == Keywords::None || !rowCount[number])
    return out;
  out.reserve(rowCount[number]);
  const char *in = groups[number >> GroupBits].get() + rowStart[number];
  qint32 file = 0;
  for (quint32 i = rowCount[number]; i; --i) {
    quint32 delta, countZ;
    in = GetVarint(in, delta);
    in = GetVarint(in, countZ);
    const quint8 zeros = countZ & 1 ? quint8(*in++) : 0;
    file += Unzigzag(delta);
    out.append({file, countZ >> 1, zeros});
  }
  return out;
}

QList<Occurrence> LinkTable::Find(const QString &keyword) const {
  QList<Occurrence> found;
  const QList<LinkRow> rowsOfKeyword = RowsOf(keyword);
  found.reserve(rowsOfKeyword.size());
  for (const LinkRow &r : rowsOfKeyword)
    found.append({r.FileNumber, r.CountText()});
  return found;
}

QList<Occurrence> ScanLinkFile(const QString &path, const QString &keyword) {
  return ScanLinkBytes(ReadBytes(path), keyword);
}

QList<Occurrence> ScanLinkBytes(const QByteArray &bytes, const QString &keyword) {
  const QByteArray key = EncodeWin1252(keyword);
  QList<Occurrence> found;
  ForEachLine(bytes.constData(), bytes.constData() + bytes.size(), [&](const char *p, const char *e) {
    const char *t1 = static_cast<const char *>(memchr(p, '\t', e - p));
    if (!t1 || t1 - p != key.size() || memcmp(p, key.constData(), key.size()) != 0)
      return;
    const LinkEntry entry = SplitLinkLine(DecodeWin1252(QByteArray(p, e - p)));
    if (entry.Valid)
      found.append({entry.FileNumber, entry.Count});
  });
  return found;
}
