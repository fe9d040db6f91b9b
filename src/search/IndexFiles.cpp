#include "search/IndexFiles.h"

#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>

namespace {

// The run-time library's numbers: 2 file not found, 5 access denied.
int IoErrorCode(const QFile &f) { return f.error() == QFileDevice::OpenError && !f.exists() ? 2 : 5; }

QByteArray ReadBytes(const QString &path) {
  QFile f(Files::Resolve(path));
  if (!f.open(QIODevice::ReadOnly))
    throw EInOutError(IoErrorCode(f));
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

IndexPaths IndexPaths::In(const QString &indexFolder) {
  const QString base = indexFolder + Files::PathDelim();
  return {base + QStringLiteral("File.iDB"), base + QStringLiteral("Keyword.iDB"), base + QStringLiteral("Link.iDB")};
}

bool IndexPaths::Present() const {
  return Files::FileExists(File) && Files::FileExists(Keyword) && Files::FileExists(Link);
}

QStringList ReadIndexLines(const QString &path) { return SplitIndexLines(ReadBytes(path)); }

QStringList SplitIndexLines(const QByteArray &bytes) {
  QStringList lines;
  ForEachLine(bytes, [&](const char *p, const char *e) { lines << DecodeWin1252(QByteArray(p, e - p)); });
  return lines;
}

FileEntry SplitFileLine(const QString &line) {
  const int tab = line.indexOf(QLatin1Char('\t'));
  if (tab < 0)
    return {line, QString()};
  return {line.left(tab), line.mid(tab + 1)};
}

LinkEntry SplitLinkLine(const QString &line) {
  LinkEntry e;
  const int t1 = line.indexOf(QLatin1Char('\t'));
  if (t1 < 0) {
    e.Keyword = line;
    return e;
  }
  e.Keyword = line.left(t1);
  const int t2 = line.indexOf(QLatin1Char('\t'), t1 + 1);
  if (t2 < 0)
    return e;
  const QByteArray number = line.mid(t1 + 1, t2 - t1 - 1).toLatin1();
  e.FileNumber = PositiveNumber(number.constData(), number.constData() + number.size());
  e.Count = line.mid(t2 + 1);
  const QByteArray count = e.Count.toLatin1();
  e.Valid = e.FileNumber > 0 && PositiveNumber(count.constData(), count.constData() + count.size()) > 0;
  return e;
}

QString DocumentPath(const QString &rootFolder, const QString &relativePath) {
  QString rel = relativePath;
  rel.replace(QLatin1Char('\\'), Files::PathDelim());
  return rootFolder + rel;
}

QString RelativeIndexPath(const QString &baseFolder, const QString &fullPath) {
  QString rel = fullPath.mid(baseFolder.size());
  rel.replace(Files::PathDelim(), QLatin1Char('\\'));
  return rel;
}

namespace {
constexpr quint32 SlabBits = 20; // 1 MiB slabs; offsets are slab << SlabBits | position
constexpr quint32 SlabSize = 1u << SlabBits;
constexpr quint32 NoBlock = 0xFFFFFFFFu;
constexpr quint32 FirstBlock = 32, LargestBlock = 4096;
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

struct LinkTable::Keyword {
  size_t hash;
  quint32 keyOffset, keyLength;
  quint32 head, tail, tailCapacity;
  qint32 lastFile;
  quint32 rows;
};

QString LinkRow::CountText() const {
  QString text(Zeros, QLatin1Char('0'));
  text += QString::number(Count);
  return text;
}

LinkTable::LinkTable() = default;
LinkTable::~LinkTable() { Clear(); }

void LinkTable::Clear() {
  for (char *slab : slabs)
    delete[] slab;
  std::vector<char *>().swap(slabs);
  slabUsed = 0;
  keyBytes = QByteArray();
  std::vector<Keyword>().swap(keywordEntries);
  std::vector<quint32>().swap(hashSlots);
  rows = 0;
}

qint64 LinkTable::MemoryBytes() const {
  return qint64(slabs.size()) * SlabSize + keyBytes.capacity() + qint64(keywordEntries.capacity() * sizeof(Keyword)) +
         qint64(hashSlots.capacity() * sizeof(quint32));
}

char *LinkTable::At(quint32 offset) const { return slabs[offset >> SlabBits] + (offset & (SlabSize - 1)); }

quint32 LinkTable::NewBlock(quint32 capacity) {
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

void LinkTable::Load(const QString &path) {
  QFile f(Files::Resolve(path));
  if (!f.open(QIODevice::ReadOnly))
    throw EInOutError(IoErrorCode(f));
  Clear();
  // Pieces of the file with the unfinished last line carried over.
  QByteArray buffer;
  qsizetype kept = 0;
  const qsizetype piece = 8 << 20;
  for (;;) {
    buffer.resize(kept + piece);
    const qint64 got = f.read(buffer.data() + kept, piece);
    if (got < 0)
      throw EInOutError(100);
    const qsizetype size = kept + got;
    const char *p = buffer.constData();
    const char *end = p + size;
    const char *lastNl = got == 0 ? end : static_cast<const char *>(memrchr(p, '\n', size));
    if (lastNl) {
      const char *stop = got == 0 ? end : lastNl + 1;
      ForEachLine(QByteArray::fromRawData(p, stop - p), [&](const char *b, const char *e) { AddLine(b, e); });
      kept = end - stop;
      memmove(buffer.data(), stop, kept);
    } else {
      kept = size; // a line longer than a piece
    }
    if (got == 0)
      break;
  }
}

void LinkTable::LoadBytes(const QByteArray &file) {
  Clear();
  ForEachLine(file, [&](const char *p, const char *e) { AddLine(p, e); });
}

void LinkTable::AddLine(const char *p, const char *e) {
  const char *t1 = static_cast<const char *>(memchr(p, '\t', e - p));
  if (!t1)
    return;
  const char *t2 = static_cast<const char *>(memchr(t1 + 1, '\t', e - t1 - 1));
  if (!t2)
    return;
  const int number = PositiveNumber(t1 + 1, t2);
  const int count = number > 0 ? PositiveNumber(t2 + 1, e) : 0;
  if (count <= 0)
    return;
  quint32 zeros = 0;
  for (const char *c = t2 + 1; *c == '0'; ++c)
    ++zeros;

  const quint32 keyLength = quint32(t1 - p);
  const size_t hash = qHashBits(p, keyLength);
  if (hashSlots.size() < 2 * (keywordEntries.size() + 1)) { // grow at half full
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
  size_t s = hash & mask;
  Keyword *k = nullptr;
  while (quint32 slot = hashSlots[s]) {
    Keyword &candidate = keywordEntries[slot - 1];
    if (candidate.hash == hash && candidate.keyLength == keyLength &&
        memcmp(keyBytes.constData() + candidate.keyOffset, p, keyLength) == 0) {
      k = &candidate;
      break;
    }
    s = (s + 1) & mask;
  }
  if (!k) {
    const quint32 block = NewBlock(FirstBlock);
    keywordEntries.push_back({hash, quint32(keyBytes.size()), keyLength, block, block, FirstBlock, 0, 0});
    keyBytes.append(p, keyLength);
    hashSlots[s] = quint32(keywordEntries.size());
    k = &keywordEntries.back();
  }

  BlockHead *tail = reinterpret_cast<BlockHead *>(At(k->tail));
  if (tail->used + BlockHeader + LargestRow > k->tailCapacity) {
    // blocks double up to LargestBlock, so rare keywords waste little and common ones chain rarely
    const quint32 grown = qMin(LargestBlock, k->tailCapacity * 2);
    const quint32 block = NewBlock(grown);
    tail->next = block;
    k->tail = block;
    k->tailCapacity = grown;
    tail = reinterpret_cast<BlockHead *>(At(block));
  }
  char *out = At(k->tail) + BlockHeader + tail->used;
  char *const start = out;
  out = PutVarint(out, Zigzag(number - k->lastFile));
  out = PutVarint(out, quint32(count) << 1 | (zeros ? 1 : 0));
  if (zeros)
    *out++ = char(zeros);
  tail->used += quint32(out - start);
  k->lastFile = number;
  ++k->rows;
  ++rows;
}

const LinkTable::Keyword *LinkTable::Lookup(const QByteArray &key) const {
  if (hashSlots.empty())
    return nullptr;
  const size_t hash = qHashBits(key.constData(), key.size());
  const size_t mask = hashSlots.size() - 1;
  for (size_t s = hash & mask; quint32 slot = hashSlots[s]; s = (s + 1) & mask) {
    const Keyword &k = keywordEntries[slot - 1];
    if (k.hash == hash && k.keyLength == quint32(key.size()) &&
        memcmp(keyBytes.constData() + k.keyOffset, key.constData(), key.size()) == 0)
      return &k;
  }
  return nullptr;
}

QList<LinkRow> LinkTable::RowsOf(const QString &keyword) const {
  QList<LinkRow> out;
  const Keyword *k = Lookup(EncodeWin1252(keyword));
  if (!k)
    return out;
  out.reserve(k->rows);
  qint32 file = 0;
  for (quint32 block = k->head; block != NoBlock;) {
    const BlockHead *h = reinterpret_cast<const BlockHead *>(At(block));
    const char *in = reinterpret_cast<const char *>(h) + BlockHeader;
    const char *const end = in + h->used;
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
    block = h->next;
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

void WriteIndexLines(const QString &path, const QStringList &lines) {
  QByteArray out;
  for (const QString &l : lines) {
    out += EncodeWin1252(l);
    out += "\r\n";
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(5);
  if (f.write(out) != out.size())
    throw EInOutError(101);
  f.close();
}
