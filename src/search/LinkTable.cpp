#include "search/LinkTable.h"

#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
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
template <typename F> void ForEachLine(const QByteArray &bytes, F line) {
  const char *p = bytes.constData();
  const char *end = p + bytes.size();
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

// A positive decimal without sign, as the builder writes it; 0 otherwise.
int PositiveNumber(const char *p, const char *e) {
  if (p == e || e - p > 10)
    return 0;
  qint64 v = 0;
  for (; p < e; ++p) {
    if (*p < '0' || *p > '9')
      return 0;
    v = v * 10 + (*p - '0');
  }
  return v > 0 && v <= 0x7FFFFFFF ? static_cast<int>(v) : 0;
}

} // namespace

namespace {
constexpr quint32 SlabBits = 20; // 1 MiB slabs; offsets are slab << SlabBits | position
constexpr quint32 SlabSize = 1u << SlabBits;
constexpr quint32 NoBlock = 0xFFFFFFFFu;
constexpr quint32 FirstBlock = 48, LargestBlock = 4096;
constexpr quint32 BlockHeader = 8; // next block, bytes used
constexpr quint32 LargestRow = 11; // two 5-byte varints and a zeros byte

struct BlockHead {
  quint32 next, used;
};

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

inline quint32 Zigzag(qint32 v) { return (quint32(v) << 1) ^ quint32(v >> 31); }
inline qint32 Unzigzag(quint32 v) { return qint32(v >> 1) ^ -qint32(v & 1); }
} // namespace

// One stretch of Link.iDB: its keywords in an open-addressing hash table, their
// rows as varints in chained blocks carved from 1 MiB slabs.
class LinkTablePart {
public:
  ~LinkTablePart();
  // Lines are taken in batches: Flush before the bytes of the lines change.
  void AddLine(const char *p, const char *e);
  void Flush();
  void Squeeze(); // after the last line
  void AppendRows(const QByteArray &key, QList<LinkRow> &out) const;
  qint64 MemoryBytes() const;
  int rows = 0;

private:
  struct Keyword;
  struct Line {
    const char *key;
    quint32 keyLength, hash;
    int number, count;
    quint32 zeros;
  };
  static constexpr int Batch = 32;
  void Insert(const Line &line);
  Line pending[Batch];
  int pendingCount = 0;
  quint32 NewBlock(quint32 capacity);
  char *At(quint32 offset) const;
  const Keyword *Lookup(const QByteArray &key) const;

  QByteArray keyBytes;                 // all distinct keywords, back to back
  std::vector<Keyword> keywordEntries; // in order of first appearance
  std::vector<quint32> hashSlots;      // index + 1 into keywordEntries
  std::vector<char *> slabs;
  quint32 slabUsed = 0;
};

// Kept small: a large disc has hundreds of thousands of keywords, most of them rare.
struct LinkTablePart::Keyword {
  quint32 hash, keyOffset, keyLength;
  quint32 head, tail;
  qint32 lastFile;
  quint32 rows;
  quint16 tailCapacity;
  quint8 inlineUsed;
  // The first rows stand here: most keywords of a large disc have only a few,
  // and then need no block (and no second cache line) at all.
  char inlineRows[17];

  bool Is(const char *key, quint32 length, quint32 keyHash, const char *allKeys) const {
    return hash == keyHash && keyLength == length && memcmp(allKeys + keyOffset, key, length) == 0;
  }
};

QString LinkRow::CountText() const {
  QString text(Zeros, QLatin1Char('0'));
  text += QString::number(Count);
  return text;
}

LinkTablePart::~LinkTablePart() {
  for (char *slab : slabs)
    delete[] slab;
}

void LinkTablePart::Squeeze() {
  Flush();
  keywordEntries.shrink_to_fit();
  keyBytes.squeeze();
}

qint64 LinkTablePart::MemoryBytes() const {
  return qint64(slabs.size()) * SlabSize + keyBytes.capacity() + qint64(keywordEntries.capacity() * sizeof(Keyword)) +
         qint64(hashSlots.capacity() * sizeof(quint32));
}

char *LinkTablePart::At(quint32 offset) const { return slabs[offset >> SlabBits] + (offset & (SlabSize - 1)); }

quint32 LinkTablePart::NewBlock(quint32 capacity) {
  if (slabs.empty() || slabUsed + capacity > SlabSize) {
    slabs.push_back(new char[SlabSize]);
    slabUsed = 0;
  }
  const quint32 offset = quint32(slabs.size() - 1) << SlabBits | slabUsed;
  slabUsed += capacity;
  BlockHead *h = reinterpret_cast<BlockHead *>(At(offset));
  h->next = NoBlock;
  h->used = 0;
  return offset;
}

void LinkTablePart::AddLine(const char *p, const char *e) {
  // lines are short: a plain loop beats a library call per field
  const char *t1 = p;
  while (t1 < e && *t1 != '\t')
    ++t1;
  if (t1 == e)
    return;
  const char *t2 = t1 + 1;
  while (t2 < e && *t2 != '\t')
    ++t2;
  if (t2 == e)
    return;
  const int number = PositiveNumber(t1 + 1, t2);
  const int count = number > 0 ? PositiveNumber(t2 + 1, e) : 0;
  if (count <= 0)
    return;
  quint32 zeros = 0;
  for (const char *c = t2 + 1; *c == '0'; ++c)
    ++zeros;
  const quint32 keyLength = quint32(t1 - p);
  pending[pendingCount++] = {p, keyLength, quint32(qHashBits(p, keyLength)), number, count, zeros};
  if (pendingCount == Batch)
    Flush();
}

// The lines of a batch ask for their hash slot, keyword and last block
// before any is written, so the memory waits of a large table overlap.
void LinkTablePart::Flush() {
  if (hashSlots.size() < 2 * (keywordEntries.size() + Batch)) { // grow at half full
    const size_t size = qMax<size_t>(1024, hashSlots.size() * 2);
    hashSlots.assign(size, 0);
    for (size_t i = 0; i < keywordEntries.size(); ++i) {
      size_t s = keywordEntries[i].hash & (size - 1);
      while (hashSlots[s])
        s = (s + 1) & (size - 1);
      hashSlots[s] = quint32(i + 1);
    }
  }
  const size_t mask = hashSlots.size() - 1;
  for (int i = 0; i < pendingCount; ++i)
    __builtin_prefetch(&hashSlots[pending[i].hash & mask]);
  for (int i = 0; i < pendingCount; ++i)
    if (const quint32 slot = hashSlots[pending[i].hash & mask])
      __builtin_prefetch(&keywordEntries[slot - 1]);
  for (int i = 0; i < pendingCount; ++i)
    if (const quint32 slot = hashSlots[pending[i].hash & mask]) {
      const Keyword &k = keywordEntries[slot - 1];
      if (k.hash == pending[i].hash && k.tail != NoBlock) {
        __builtin_prefetch(At(k.tail), 1);
      }
    }
  for (int i = 0; i < pendingCount; ++i)
    Insert(pending[i]);
  pendingCount = 0;
}

void LinkTablePart::Insert(const Line &line) {
  const char *const p = line.key;
  const quint32 keyLength = line.keyLength, hash = line.hash;
  const int number = line.number, count = line.count;
  const quint32 zeros = line.zeros;
  const size_t mask = hashSlots.size() - 1;
  size_t s = hash & mask;
  Keyword *k = nullptr;
  while (quint32 slot = hashSlots[s]) {
    Keyword &candidate = keywordEntries[slot - 1];
    if (candidate.Is(p, keyLength, hash, keyBytes.constData())) {
      k = &candidate;
      break;
    }
    s = (s + 1) & mask;
  }
  if (!k) {
    keywordEntries.push_back({hash, quint32(keyBytes.size()), keyLength, NoBlock, NoBlock, 0, 0, 0, 0, {}});
    keyBytes.append(p, keyLength);
    hashSlots[s] = quint32(keywordEntries.size());
    k = &keywordEntries.back();
  }

  char row[LargestRow];
  char *end = PutVarint(row, Zigzag(number - k->lastFile));
  end = PutVarint(end, quint32(count) << 1 | (zeros ? 1 : 0));
  if (zeros)
    *end++ = char(zeros);
  const quint32 length = quint32(end - row);
  k->lastFile = number;
  ++k->rows;
  ++rows;
  if (k->head == NoBlock) {
    if (k->inlineUsed + length <= sizeof k->inlineRows) {
      memcpy(k->inlineRows + k->inlineUsed, row, length);
      k->inlineUsed += quint8(length);
      return;
    }
    k->head = k->tail = NewBlock(FirstBlock);
    k->tailCapacity = quint16(FirstBlock);
  }
  BlockHead *tail = reinterpret_cast<BlockHead *>(At(k->tail));
  if (tail->used + BlockHeader + length > k->tailCapacity) {
    // blocks double up to LargestBlock, so rare keywords waste little and common ones chain rarely
    const quint32 grown = qMin(LargestBlock, quint32(k->tailCapacity) * 2);
    const quint32 block = NewBlock(grown);
    tail->next = block;
    k->tail = block;
    k->tailCapacity = quint16(grown);
    tail = reinterpret_cast<BlockHead *>(At(block));
  }
  memcpy(At(k->tail) + BlockHeader + tail->used, row, length);
  tail->used += length;
}

const LinkTablePart::Keyword *LinkTablePart::Lookup(const QByteArray &key) const {
  if (hashSlots.empty())
    return nullptr;
  const quint32 hash = quint32(qHashBits(key.constData(), key.size()));
  const size_t mask = hashSlots.size() - 1;
  for (size_t s = hash & mask; quint32 slot = hashSlots[s]; s = (s + 1) & mask) {
    const Keyword &k = keywordEntries[slot - 1];
    if (k.Is(key.constData(), quint32(key.size()), hash, keyBytes.constData()))
      return &k;
  }
  return nullptr;
}

void LinkTablePart::AppendRows(const QByteArray &key, QList<LinkRow> &out) const {
  const Keyword *k = Lookup(key);
  if (!k)
    return;
  out.reserve(out.size() + k->rows);
  qint32 file = 0;
  const auto decode = [&](const char *in, const char *end) {
    while (in < end) {
      quint32 delta, count;
      in = GetVarint(in, delta);
      in = GetVarint(in, count);
      quint8 zeros = 0;
      if (count & 1)
        zeros = quint8(*in++);
      file += Unzigzag(delta);
      out.append({file, count >> 1, zeros});
    }
  };
  decode(k->inlineRows, k->inlineRows + k->inlineUsed);
  for (quint32 block = k->head; block != NoBlock;) {
    const BlockHead *h = reinterpret_cast<const BlockHead *>(At(block));
    const char *in = reinterpret_cast<const char *>(h) + BlockHeader;
    decode(in, in + h->used);
    block = h->next;
  }
}

namespace {
// Calls line(begin, end) for the lines that start in [begin, end) of the
// file, reading it in pieces; the last line may lack its line end.
template <typename F, typename D> void ReadLines(const QString &path, qint64 begin, qint64 end, F line, D pieceDone) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || !f.seek(begin))
    throw EInOutError(IoErrorCode(f));
  QByteArray buffer;
  qsizetype kept = 0;
  const qint64 piece = 1 << 20;
  qint64 left = end - begin;
  for (;;) {
    const qint64 want = qMin(piece, left);
    buffer.resize(kept + want);
    const qint64 got = want ? f.read(buffer.data() + kept, want) : 0;
    if (got < 0)
      throw EInOutError(100);
    left -= got;
    const bool last = got == 0 || left == 0;
    const qsizetype size = kept + got;
    const char *p = buffer.constData();
    const char *stop = last ? p + size : static_cast<const char *>(memrchr(p, '\n', size));
    if (stop) {
      if (!last)
        ++stop;
      ForEachLine(QByteArray::fromRawData(p, stop - p), line);
      pieceDone();
      kept = p + size - stop;
      memmove(buffer.data(), stop, kept);
    } else {
      kept = size; // a line longer than a piece
    }
    if (last)
      return;
  }
}
} // namespace

LinkTable::LinkTable() = default;
LinkTable::~LinkTable() = default;

void LinkTable::Clear() {
  parts.clear();
  rows = 0;
}

qint64 LinkTable::MemoryBytes() const {
  qint64 bytes = 0;
  for (const auto &part : parts)
    bytes += part->MemoryBytes();
  return bytes;
}

void LinkTable::LoadBytes(const QByteArray &file) {
  Clear();
  auto part = std::make_unique<LinkTablePart>();
  ForEachLine(file, [&](const char *p, const char *e) { part->AddLine(p, e); });
  part->Squeeze();
  rows = part->rows;
  parts.push_back(std::move(part));
}

void LinkTable::Load(const QString &path) {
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
  std::vector<std::unique_ptr<LinkTablePart>> read(count);
  std::vector<std::exception_ptr> errors(count);
  const auto readPart = [&](int i) {
    try {
      read[i] = std::make_unique<LinkTablePart>();
      LinkTablePart &part = *read[i];
      ReadLines(
          resolved, starts[i], starts[i + 1], [&](const char *p, const char *e) { part.AddLine(p, e); },
          [&] { part.Flush(); });
      read[i]->Squeeze();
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
    if (e)
      std::rethrow_exception(e);
  for (auto &part : read) {
    rows += part->rows;
    parts.push_back(std::move(part));
  }
}

QList<LinkRow> LinkTable::RowsOf(const QString &keyword) const {
  QList<LinkRow> out;
  const QByteArray key = EncodeWin1252(keyword);
  for (const auto &part : parts)
    part->AppendRows(key, out);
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
  ForEachLine(bytes, [&](const char *p, const char *e) {
    const char *t1 = static_cast<const char *>(memchr(p, '\t', e - p));
    if (!t1 || t1 - p != key.size() || memcmp(p, key.constData(), key.size()) != 0)
      return;
    const LinkEntry entry = SplitLinkLine(DecodeWin1252(QByteArray(p, e - p)));
    if (entry.Valid)
      found.append({entry.FileNumber, entry.Count});
  });
  return found;
}
