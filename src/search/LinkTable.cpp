#include "search/LinkTable.h"

#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Memory.h"

#include <QFile>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes that may be read past the end of the lines (Head::Padded).
constexpr int Padding = 32;

inline quint64 Load64(const char *p) {
  quint64 v;
  memcpy(&v, p, 8);
  return v;
}

} // namespace

// The first 20 bytes of a keyword, padded with zeros, as a slot holds them.
struct LinkKeyHead {
  quint64 a, b;
  quint32 c;
  // Reads the 20 bytes at key, of which length are the keyword's.
  static LinkKeyHead Padded(const char *key, quint32 length) {
    LinkKeyHead h;
    memcpy(&h.a, key, 8);
    memcpy(&h.b, key + 8, 8);
    memcpy(&h.c, key + 16, 4);
    const auto keep = [](quint32 bytes) { return bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1; };
    h.a &= keep(length);
    h.b &= keep(length > 8 ? length - 8 : 0);
    h.c &= quint32(keep(length > 16 ? length - 16 : 0));
    return h;
  }
  static LinkKeyHead Copied(const char *key, quint32 length) {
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
  // Keywords are short: a multiply-and-mix of the head is enough.
  quint32 Hash(const char *key, quint32 length) const {
    quint64 x = (a ^ (quint64(length) * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x = (x ^ b) * 0x94D049BB133111EBull;
    x ^= x >> 29;
    x = (x ^ c) * 0xBF58476D1CE4E5B9ull;
    for (quint32 i = 20; i < length; ++i)
      x = (x ^ quint8(key[i])) * 0x100000001B3ull;
    return quint32(x ^ (x >> 32));
  }
};

namespace {

inline quint32 KeyHash(const char *p, quint32 n) { return LinkKeyHead::Copied(p, n).Hash(p, n); }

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
  LinkKeyHead head;
  const char *key;
  quint32 keyLength;
  quint32 hash;
  quint32 number;
  quint32 countZ; // count << 1 | leading zeros
  quint8 zeros;
};

// The lines are read with padding behind them, so the fields are looked at
// eight bytes at a time.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "fields are read as little-endian words");
constexpr quint64 Bytes01 = 0x0101010101010101ull, Bytes80 = 0x8080808080808080ull;

// Where the first TAB or LF of the 8 bytes at p stands; 8 if none does.
inline unsigned FirstStop(const char *p) {
  const quint64 w = Load64(p);
  const quint64 t = w ^ (Bytes01 * '\t'), n = w ^ (Bytes01 * '\n');
  const quint64 z = (((t - Bytes01) & ~t) | ((n - Bytes01) & ~n)) & Bytes80;
  return z ? unsigned(std::countr_zero(z)) >> 3 : 8;
}

inline const char *NextStop(const char *p) {
  for (;;) {
    const unsigned i = FirstStop(p);
    if (i < 8)
      return p + i;
    p += 8;
  }
}

// A positive decimal of length bytes without sign (at most 10 digits, below
// 2^31) as the builder writes it: its value and leading zeros; 0 otherwise.
inline quint32 Decimal(const char *s, qptrdiff length, quint32 &zeros) {
  if (length <= 0 || length > 10)
    return 0;
  if (length > 8) {
    quint64 v = 0;
    zeros = 0;
    for (const char *c = s; c < s + length; ++c) {
      if (quint8(*c - '0') >= 10)
        return 0;
      zeros += v == 0 && *c == '0';
      v = v * 10 + quint8(*c - '0');
    }
    return v > 0 && v <= 0x7FFFFFFF ? quint32(v) : 0;
  }
  const unsigned bits = unsigned(length) * 8;
  const quint64 keep = bits == 64 ? ~0ull : (1ull << bits) - 1;
  const quint64 w = (Load64(s) & keep) | (Bytes01 * '0' & ~keep); // '0' after the field
  if ((w & (Bytes01 * 0xF0)) != Bytes01 * 0x30 || ((w + Bytes01 * 6) & (Bytes01 * 0xF0)) != Bytes01 * 0x30)
    return 0; // not all digits
  const quint64 nonZero = (w ^ (Bytes01 * '0')) & keep;
  if (!nonZero)
    return 0;
  zeros = unsigned(std::countr_zero(nonZero)) >> 3;
  // eight digits, the first in the lowest byte: pairs, fours, then all
  quint64 v = bits == 64 ? w : w << (64 - bits) | (Bytes01 * '0') >> bits;
  v -= Bytes01 * '0';
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return quint32(v);
}

// Parses the line at p, which ends in '\n'; returns the start of the next
// line, and whether the line is one the builder writes.
inline const char *ParseAnyLine(const char *p, ParsedLine &out, bool &valid) {
  valid = false;
  const char *tab = NextStop(p);
  if (*tab == '\n')
    return tab + 1;
  out.key = p;
  out.keyLength = quint32(tab - p);
  const char *number = tab + 1;
  const char *tab2 = NextStop(number);
  quint32 zeros = 0;
  if (*tab2 == '\t' && (out.number = Decimal(number, tab2 - number, zeros))) {
    const char *count = tab2 + 1;
    const char *end = NextStop(count);
    if (*end == '\n') {
      const char *digits = end > count && end[-1] == '\r' ? end - 1 : end;
      if (const quint32 value = Decimal(count, digits - count, zeros)) {
        valid = true;
        out.zeros = quint8(zeros);
        out.countZ = value << 1 | (zeros ? 1 : 0);
        return end + 1;
      }
      return end + 1;
    }
    tab2 = end;
  }
  while (*tab2 != '\n')
    tab2 = NextStop(tab2 + 1);
  return tab2 + 1;
}

// The usual line, at most 32 bytes with its two TABs, found at once from
// the TAB and LF positions of its 32 bytes; any other goes the long way.
inline const char *ParseLine(const char *p, ParsedLine &out, bool &valid) {
#if defined(__SSE2__)
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n');
  const quint32 tabs =
      quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(a, tab))) | quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(b, tab))) << 16;
  const quint32 lfs =
      quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf))) | quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf))) << 16;
  if (lfs) {
    const unsigned end = unsigned(std::countr_zero(lfs));
    const quint32 before = tabs & ((1u << end) - 1), second = before & (before - 1);
    if (second && !(second & (second - 1))) { // two TABs
      const unsigned tab1 = unsigned(std::countr_zero(before));
      const unsigned tab2 = unsigned(std::countr_zero(second));
      quint32 zeros = 0;
      valid = false;
      out.key = p;
      out.keyLength = tab1;
      const unsigned digits = end - (p[end - 1] == '\r');
      if ((out.number = Decimal(p + tab1 + 1, qptrdiff(tab2) - tab1 - 1, zeros))) {
        if (const quint32 value = Decimal(p + tab2 + 1, qptrdiff(digits) - tab2 - 1, zeros)) {
          valid = true;
          out.zeros = quint8(zeros);
          out.countZ = value << 1 | (zeros ? 1 : 0);
        }
      }
      return p + end + 1;
    }
  }
#endif
  return ParseAnyLine(p, out, valid);
}

// Calls lines(begin, end) for pieces of whole lines that start in
// [begin, end) of the file, each ending in '\n' (one is added to a last line
// without it), reading the file in 1 MB blocks into buffer.
template <typename F> void ReadPiece(QFile &f, qint64 begin, qint64 end, QByteArray &buffer, F lines) {
  if (!f.seek(begin))
    throw EInOutError(100);
  qsizetype kept = 0;
  const qint64 block = 256 << 10;
  qint64 left = end - begin;
  for (;;) {
    const qint64 want = qMin(block, left);
    if (buffer.size() < kept + want + 1 + Padding)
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
    memset(p + size, 0, Padding); // what the parser reads past the end
    const char *stop = last ? p + size : static_cast<const char *>(memrchr(p, '\n', size));
    if (stop) {
      if (!last)
        ++stop;
      lines(p, stop);
      kept = p + size - stop;
      memmove(p, stop, kept);
    } else {
      kept = size; // a line longer than a block
    }
    if (last)
      return;
  }
}

// Memory of a band of streams: mapped in small pages, so only what is
// written becomes resident, and given back in one piece once the band's
// groups are laid out.
class Slab {
public:
  explicit Slab(size_t bytes) : size(bytes) {
#if defined(__linux__)
    data = static_cast<char *>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (data == MAP_FAILED)
      throw std::bad_alloc();
    madvise(data, bytes, MADV_NOHUGEPAGE); // a huge page would be touched whole at the band's end
#else
    data = static_cast<char *>(calloc(bytes, 1));
    if (!data)
      throw std::bad_alloc();
#endif
  }
  ~Slab() {
#if defined(__linux__)
    if (data)
      munmap(data, size);
#else
    free(data);
#endif
  }
  // Gives the pages back but keeps the addresses: unmapping would hold up
  // every other thread's page faults (a click's too) until it is done.
  void Free() {
#if defined(__linux__)
    madvise(data, size, MADV_DONTNEED);
#else
    free(std::exchange(data, nullptr));
#endif
  }
  Slab(Slab &&o) noexcept : data(std::exchange(o.data, nullptr)), size(o.size) {}
  Slab &operator=(Slab &&) = delete;
  Slab(const Slab &) = delete;
  char *Data() const { return data; }
  size_t Size() const { return size; }

private:
  char *data;
  size_t size;
};

// The streams' memory, a run of slabs per band, so that a band's memory is
// freed as soon as its groups are laid out (the streams and the laid-out
// rows are never resident twice in full). The reading threads share each
// band's slabs, which are few: each is given back at once, and giving
// memory back makes every other thread pause.
class BandMemory {
public:
  static constexpr size_t Block = 32 << 10, FirstSlab = 256 << 10, LargestSlab = 4 << 20;
  explicit BandMemory(size_t count) { Ensure(count - 1); }
  // Only while no other thread takes memory.
  void Ensure(size_t band) {
    while (bands.size() <= band)
      bands.emplace_back();
  }
  // Block bytes for a thread of its own; only what it writes of them is resident.
  char *Take(size_t band) {
    Band &b = bands[band];
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.slabs.empty() || b.used + Block > b.slabs.back().Size()) {
      b.slabs.emplace_back(b.slabs.empty() ? FirstSlab : qMin<size_t>(LargestSlab, b.slabs.back().Size() * 2));
      b.used = 0;
    }
    char *p = b.slabs.back().Data() + b.used;
    b.used += Block;
    return p;
  }
  void Drop(size_t band) {
    if (band >= bands.size())
      return;
    std::lock_guard<std::mutex> lock(bands[band].mutex);
    for (Slab &slab : bands[band].slabs)
      slab.Free();
  }
  size_t Bands() const { return bands.size(); }

private:
  struct Band {
    std::mutex mutex;
    std::vector<Slab> slabs;
    size_t used = 0;
  };
  std::deque<Band> bands; // a band's mutex stays in place
};

// Append-only byte streams in chunks, taken from one thread's blocks of its
// bands' memory.
class ChunkPool {
public:
  static constexpr quint32 FirstChunk = 128, LargestChunk = 512;
  struct Chunk {
    Chunk *next;
    quint32 used, size;
    char *Bytes() { return reinterpret_cast<char *>(this + 1); }
    const char *Bytes() const { return reinterpret_cast<const char *>(this + 1); }
  };
  void Use(BandMemory &m) {
    memory = &m;
    blocks.assign(m.Bands(), {});
  }
  // A chunk of bytes room (at most LargestChunk) for a stream of band.
  Chunk *New(size_t band, quint32 bytes) {
    if (band >= blocks.size()) { // a group of keywords not in the list, numbered after the reading
      memory->Ensure(band);
      blocks.resize(band + 1);
    }
    Room &r = blocks[band];
    const size_t need = sizeof(Chunk) + bytes;
    if (size_t(r.end - r.at) < need) {
      r.at = memory->Take(band);
      r.end = r.at + BandMemory::Block;
    }
    Chunk *c = reinterpret_cast<Chunk *>(r.at);
    r.at += need;
    c->next = nullptr;
    c->used = 0;
    c->size = bytes;
    return c;
  }

private:
  struct Room {
    char *at = nullptr, *end = nullptr;
  };
  BandMemory *memory = nullptr;
  std::vector<Room> blocks;
};

// The write position stands here, not in the chunk, so that writing a
// record touches only the record's own cache line. A stream's chunks grow
// from small ones: most of a thread's streams hold a few kilobytes, and the
// room left in each stream's last chunk would be a large share of them.
struct Stream {
  ChunkPool::Chunk *head = nullptr, *tail = nullptr;
  char *pos = nullptr, *end = nullptr;
  qint32 lastNumber = 0; // file numbers are kept as differences, mostly one byte
  // Room for a record of at most largest bytes.
  char *Reserve(ChunkPool &pool, size_t band, quint32 largest) {
    if (end - pos < qptrdiff(largest)) {
      ChunkPool::Chunk *c =
          pool.New(band, tail ? qMin(ChunkPool::LargestChunk, tail->size * 2) : ChunkPool::FirstChunk);
      if (tail)
        tail->used = quint32(pos - tail->Bytes());
      (tail ? tail->next : head) = c;
      tail = c;
      pos = c->Bytes();
      end = pos + c->size;
    }
    return pos;
  }
  void Commit(char *recordEnd) { pos = recordEnd; }
  // A place in the stream: records written after it start there.
  struct Mark {
    const ChunkPool::Chunk *chunk = nullptr; // none: the stream was empty
    const char *at = nullptr;
  };
  Mark End() const { return {tail, pos}; }
  template <typename F> void ForEach(F record) const { ForEach(Mark(), End(), record); }
  // The records between two marks, the first taken before the second.
  template <typename F> void ForEach(Mark from, Mark to, F record) const {
    if (!to.chunk)
      return;
    const ChunkPool::Chunk *c = from.chunk ? from.chunk : head;
    const char *p = from.chunk ? from.at : c->Bytes();
    for (;;) {
      const char *e = c == to.chunk ? to.at : c->Bytes() + c->used;
      while (p < e)
        p = record(p);
      if (c == to.chunk)
        return;
      c = c->next;
      p = c->Bytes();
    }
  }
};

} // namespace

QString LinkRow::CountText() const {
  QString text(Zeros, QLatin1Char('0'));
  text += QString::number(Count);
  return text;
}

LinkTable::LinkTable() = default;
LinkTable::~LinkTable() { Clear(); } // the layout threads first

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

quint32 LinkTable::Keywords::Find(const char *key, quint32 length, quint32 hash) const {
  return Find(key, length, hash, LinkKeyHead::Copied(key, length));
}

inline quint32 LinkTable::Keywords::Find(const char *key, quint32 length, quint32 hash, const LinkKeyHead &head) const {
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

// As when reading Link.iDB, a line's slot is asked for a few lines before
// the line is taken, so that the slots' cache misses overlap.
template <typename Take>
void LinkTable::Keywords::ForEachLineAhead(const char *from, const char *end, bool forWriting, Take take) const {
  constexpr unsigned Window = 16;
  KeyLine ring[Window];
  unsigned first = 0, filled = 0;
  ForEachIndexLine(from, end, [&](const char *p, const char *e) {
    KeyLine &l = ring[(first + filled) % Window];
    l = {p, quint32(e - p), KeyHash(p, quint32(e - p))};
    if (forWriting)
      __builtin_prefetch(&hashSlots[l.hash & mask], 1);
    else
      __builtin_prefetch(&hashSlots[l.hash & mask]);
    if (++filled == Window) {
      take(ring[first]);
      first = (first + 1) % Window;
      --filled;
    }
  });
  for (; filled; --filled, first = (first + 1) % Window)
    take(ring[first]);
}

void LinkTable::Keywords::Know(const QByteArray &file, int threads) {
  known = file;
  const char *base = known.constData();
  const char *end = base + known.size();
  if (threads > 1 && known.size() >= (1 << 20)) {
    KnowAtOnce(threads);
    return;
  }
  size_t lines = 1;
  for (const char *p = base; (p = static_cast<const char *>(memchr(p, '\n', end - p))); ++p)
    ++lines;
  keys.reserve(lines);
  Reserve(lines);
  ForEachLineAhead(base, end, false, [&](const KeyLine &l) {
    if (Find(l.p, l.length, l.hash) != None)
      return; // a line twice
    keys.push_back({quint32(l.p - base), l.length});
    knownCount = quint32(keys.size());
    Place(knownCount - 1, l.hash);
  });
  knownCount = quint32(keys.size());
}

// A large list is placed by several threads, each line claiming its slot
// with an atomic exchange. Every line gets its number, a line twice too: the
// lookups always meet the first of the two in the slots, the other stays
// without rows.
void LinkTable::Keywords::KnowAtOnce(int threads) {
  const char *base = known.constData();
  const char *end = base + known.size();
  std::vector<const char *> cut{base};
  for (int i = 1; i < threads; ++i) {
    const char *at = qMax(cut.back(), base + known.size() * i / threads);
    const char *nl = static_cast<const char *>(memchr(at, '\n', end - at));
    cut.push_back(nl ? nl + 1 : end);
  }
  cut.push_back(end);
  std::vector<quint32> firstNumber(threads + 1, 0);
  const auto atOnce = [threads](auto work) {
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
      helpers.emplace_back(work, i);
    work(0);
    for (std::thread &t : helpers)
      t.join();
  };
  atOnce([&](int i) {
    quint32 lines = 0;
    ForEachIndexLine(cut[i], cut[i + 1], [&](const char *, const char *) { ++lines; });
    firstNumber[i + 1] = lines;
  });
  for (int i = 0; i < threads; ++i)
    firstNumber[i + 1] += firstNumber[i];
  Reserve(firstNumber[threads]); // before the keys exist, which it would place
  keys.resize(firstNumber[threads]);
  knownCount = firstNumber[threads];
  atOnce([&](int i) {
    quint32 number = firstNumber[i];
    ForEachLineAhead(cut[i], cut[i + 1], true, [&](const KeyLine &l) {
      keys[number] = {quint32(l.p - base), l.length};
      size_t s = l.hash & mask;
      for (;; s = (s + 1) & mask) {
        // the other threads look only at the number until all are placed
        std::atomic_ref<quint32> claim(hashSlots[s].number);
        quint32 free = 0;
        if (claim.load(std::memory_order_relaxed) == 0 &&
            claim.compare_exchange_strong(free, number + 1, std::memory_order_relaxed))
          break;
      }
      Slot &slot = hashSlots[s];
      slot.hash = l.hash;
      slot.length = l.length;
      memcpy(slot.head, l.p, qMin<size_t>(l.length, sizeof slot.head)); // the rest is zero
      ++number;
    });
  });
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

  // The rows one thread read, piece after piece.
  struct alignas(64) Part {
    ChunkPool pool;
    std::vector<Stream> groups;
    Stream others; // local number, file number, count
    Keywords otherWords;
    std::vector<quint32> otherNumber; // local number -> keyword number
    qint64 rows = 0;                  // read
  };

  // A stretch of the file taken by whichever thread is free, so that a
  // thread the system holds back does not hold up the load. Its rows start
  // at its marks in its part's streams and end where the part's next piece
  // starts.
  struct Piece {
    int part = -1, next = -1; // next: the part's following piece
    std::vector<Stream::Mark> groups;
    Stream::Mark others;
  };

  void Begin(Part &part, Piece &piece, int partNumber) {
    if (part.groups.empty())
      part.groups.resize(Groups(words.knownCount));
    piece.part = partNumber;
    piece.groups.resize(part.groups.size());
    for (size_t g = 0; g < part.groups.size(); ++g) {
      piece.groups[g] = part.groups[g].End();
      part.groups[g].lastNumber = 0; // each piece is read on its own
    }
    piece.others = part.others.End();
  }

  static size_t Groups(size_t keywords) { return (keywords + (1u << GroupBits) - 1) >> GroupBits; }
  // Groups' streams are freed a band at a time; the other keywords' stream
  // once they are numbered.
  static constexpr size_t BandBits = 6, OthersBand = 0;
  static size_t Band(size_t group) { return 1 + (group >> BandBits); }
  static size_t Bands(size_t groups) { return 1 + ((groups + (1u << BandBits) - 1) >> BandBits); }
  void DropBand(size_t band) { memory->Drop(band); }
  // Before the first rows are read, for the keywords of the list.
  void UseMemory(std::vector<Part> &parts) {
    memory = std::make_unique<BandMemory>(Bands(Groups(words.knownCount)) + 1); // + 1: other keywords' groups
    for (Part &part : parts)
      part.pool.Use(*memory);
    late.pool.Use(*memory);
  }

  // Each line's hash slot is asked for Window lines before it is used, so
  // the memory waits of a large table overlap. The lines point into the
  // piece: all are stored before Read returns.
  void Read(Part &part, const char *p, const char *end) {
    ParsedLine ring[Window];
    unsigned first = 0, filled = 0;
    qint64 rows = 0; // counted here: a part's own fields may share a cache line with the next part's
    while (p < end) {
      ParsedLine &l = ring[(first + filled) % Window];
      bool valid;
      p = ParseLine(p, l, valid);
      if (!valid)
        continue;
      ++rows;
      l.head = LinkKeyHead::Padded(l.key, l.keyLength);
      l.hash = l.head.Hash(l.key, l.keyLength);
      if (const Keywords::Slot *slot = words.SlotFor(l.hash))
        __builtin_prefetch(slot);
      if (++filled == Window) {
        Store(part, ring[first]);
        first = (first + 1) % Window;
        --filled;
      }
    }
    for (; filled; --filled, first = (first + 1) % Window)
      Store(part, ring[first]);
    part.rows += rows;
  }

  // After all pieces are read: numbers for the other keywords, and their
  // rows, in file order, in a part of their own; then the rows.
  size_t Finish(std::vector<Part> &parts, std::vector<Piece> &pieces) {
    std::vector<int> lastOfPart(parts.size(), -1);
    for (int i = 0; i < int(pieces.size()); ++i)
      if (const int p = pieces[i].part; p >= 0) {
        if (lastOfPart[p] >= 0)
          pieces[lastOfPart[p]].next = i;
        lastOfPart[p] = i;
      }
    for (Part &part : parts)
      part.otherNumber.assign(part.otherWords.keys.size(), Keywords::None);
    late.groups.clear();
    for (const Piece &piece : pieces) {
      if (piece.part < 0)
        continue;
      Part &part = parts[piece.part];
      const Stream::Mark to = piece.next >= 0 ? pieces[piece.next].others : part.others.End();
      part.others.ForEach(piece.others, to, [&](const char *p) {
        quint32 local, number, countZ;
        p = GetVarint(p, local);
        p = GetVarint(p, number);
        p = GetVarint(p, countZ);
        const quint8 zeros = countZ & 1 ? quint8(*p++) : 0;
        quint32 &keyword = part.otherNumber[local];
        if (keyword == Keywords::None) {
          const char *key = part.otherWords.Bytes(local);
          const quint32 length = part.otherWords.keys[local].length, hash = KeyHash(key, length);
          keyword = words.Find(key, length, hash);
          if (keyword == Keywords::None)
            keyword = words.Add(key, length, hash);
        }
        if (late.groups.size() <= keyword >> GroupBits)
          late.groups.resize(Groups(size_t(keyword) + 1));
        Put(late, keyword, number, countZ, zeros);
        return p;
      });
    }
    const size_t groupCount = Groups(words.keys.size());
    qint64 rows = 0; // those of other keywords too
    for (const Part &part : parts)
      rows += part.rows;
    // Laid out groups stand back to back; only what they use is resident. A
    // group may be written twice (a lookup beside the layout thread that took
    // it, the loser's copy left unused), so the room is for every row twice.
    table.rowMemory = LargeBuffer(2 * size_t(rows) * LargestRow + 1);
    rowMemoryUsed = 0;
    table.groups.assign(groupCount, nullptr);
    table.groupBytes.assign(groupCount, 0);
    table.rowStart.assign(words.keys.size(), 0);
    table.rowCount.assign(words.keys.size(), 0);
    return groupCount;
  }

  void DropRest() {
    late = Part();
    memory.reset();
  }

private:
  static constexpr unsigned Window = 16;
  static constexpr quint32 GroupSize = 1u << GroupBits;
  LinkTable &table;
  Keywords &words;
  Part late; // the rows of keywords not in the list
  std::unique_ptr<BandMemory> memory;
  std::atomic<size_t> rowMemoryUsed{0};

  static void Put(Part &part, quint32 keyword, quint32 number, quint32 countZ, quint8 zeros) {
    Stream &s = part.groups[keyword >> GroupBits];
    char *out = s.Reserve(part.pool, Band(keyword >> GroupBits), 12);
    *out++ = char(keyword & (GroupSize - 1));
    out = PutVarint(out, Zigzag(qint32(number) - s.lastNumber));
    s.lastNumber = qint32(number);
    out = PutVarint(out, countZ);
    if (countZ & 1)
      *out++ = char(zeros);
    s.Commit(out);
  }

  void Store(Part &part, const ParsedLine &l) {
    const quint32 number = words.Find(l.key, l.keyLength, l.hash, l.head);
    if (number != Keywords::None) {
      Put(part, number, l.number, l.countZ, l.zeros);
      return;
    }
    quint32 local = part.otherWords.Find(l.key, l.keyLength, l.hash, l.head);
    if (local == Keywords::None)
      local = part.otherWords.Add(l.key, l.keyLength, l.hash);
    char *out = part.others.Reserve(part.pool, OthersBand, 16);
    out = PutVarint(out, local);
    out = PutVarint(out, l.number);
    out = PutVarint(out, l.countZ);
    if (l.zeros)
      *out++ = char(l.zeros);
    part.others.Commit(out);
  }

public:
  // Group g's rows: sized first, then written, piece after piece; kept
  // apart until one of the threads that laid it out publishes it.
  struct Layout {
    quint32 start[GroupSize], count[GroupSize];
    quint32 total = 0;
    qint64 rows = 0;
    char *out = nullptr;
  };
  template <typename Row>
  void EachRow(const std::vector<Part> &parts, const std::vector<Piece> &pieces, size_t g, Row row) const {
    const auto rowsOf = [&](const Stream &s, Stream::Mark from, Stream::Mark to) {
      qint32 number = 0;
      s.ForEach(from, to, [&](const char *p) {
        const quint8 k = quint8(*p++);
        quint32 delta, countZ;
        p = GetVarint(p, delta);
        p = GetVarint(p, countZ);
        const quint8 zeros = countZ & 1 ? quint8(*p++) : 0;
        number += Unzigzag(delta);
        row(k, number, countZ, zeros);
        return p;
      });
    };
    for (const Piece &piece : pieces) {
      if (piece.part < 0 || g >= piece.groups.size())
        continue;
      const Stream &s = parts[piece.part].groups[g];
      rowsOf(s, piece.groups[g], piece.next >= 0 ? pieces[piece.next].groups[g] : s.End());
    }
    if (g < late.groups.size())
      rowsOf(late.groups[g], Stream::Mark(), late.groups[g].End());
  }
  void Size(const std::vector<Part> &parts, const std::vector<Piece> &pieces, size_t g, Layout &l) const {
    const quint32 keywordsHere = KeywordsIn(g);
    qint32 last[GroupSize] = {};
    quint32 bytes[GroupSize] = {};
    std::fill_n(l.count, GroupSize, 0);
    EachRow(parts, pieces, g, [&](quint8 k, qint32 number, quint32 countZ, quint8) {
      bytes[k] += RowSize(number - last[k], countZ);
      last[k] = number;
      ++l.count[k];
    });
    l.total = 0;
    l.rows = 0;
    for (quint32 k = 0; k < keywordsHere; ++k) {
      l.start[k] = l.total;
      l.total += bytes[k];
      l.rows += l.count[k];
    }
  }
  void Write(const std::vector<Part> &parts, const std::vector<Piece> &pieces, size_t g, Layout &l) {
    if (!l.total)
      return;
    l.out = table.rowMemory.Data() + rowMemoryUsed.fetch_add(l.total, std::memory_order_relaxed);
    qint32 last[GroupSize] = {};
    quint32 at[GroupSize];
    std::copy_n(l.start, GroupSize, at);
    EachRow(parts, pieces, g, [&](quint8 k, qint32 number, quint32 countZ, quint8 zeros) {
      at[k] = quint32(PutRow(l.out + at[k], number - last[k], countZ, zeros) - l.out);
      last[k] = number;
    });
  }
  void Publish(size_t g, const Layout &l) {
    const quint32 first = quint32(g << GroupBits);
    std::copy_n(l.start, KeywordsIn(g), table.rowStart.begin() + first);
    std::copy_n(l.count, KeywordsIn(g), table.rowCount.begin() + first);
    table.groups[g] = l.out;
    table.groupBytes[g] = l.total;
  }
  quint32 KeywordsIn(size_t g) const {
    return qMin<quint32>(GroupSize, quint32(words.keys.size()) - quint32(g << GroupBits));
  }
};

namespace {
std::function<void(quint32)> layoutHold;
}

void LinkTable::SetLayoutHold(std::function<void(quint32)> hold) { layoutHold = std::move(hold); }

// The groups still to be laid out, and the streams they are laid out from.
struct LinkTable::Pending {
  explicit Pending(LinkTable &t) : builder(t) {}
  ~Pending() {
    next = groupCount; // the threads stop after their group
    {
      std::lock_guard<std::mutex> lock(endMutex);
      stop = true;
    }
    ended.notify_all();
    for (std::thread &t : threads)
      t.join();
  }
  Builder builder;
  std::vector<Builder::Part> parts;
  std::vector<Builder::Piece> pieces;
  size_t groupCount = 0;
  // A group's state in the low bits, the threads reading its streams above.
  static constexpr quint32 ToDo = 0, Busy = 1, Done = 2, Publishing = 3, Reader = 4;
  std::unique_ptr<std::atomic<quint32>[]> state;
  std::unique_ptr<std::atomic<quint32>[]> bandLeft; // groups of the band not yet published and left
  std::atomic<size_t> next{0}, done{0};
  std::atomic<qint64> rows{0};
  std::vector<std::thread> threads;
  bool freedByThread = false; // the end's freeing is left to a layout thread, not to a lookup
  std::mutex endMutex;
  std::condition_variable ended;
  bool stop = false;

  void Start(size_t groups, int threadCount) {
    groupCount = groups;
    state.reset(new std::atomic<quint32>[groups]());
    bandLeft.reset(new std::atomic<quint32>[Builder::Bands(groups)]());
    for (size_t g = 0; g < groups; ++g)
      bandLeft[Builder::Band(g)].fetch_add(1, std::memory_order_relaxed);
    builder.DropBand(Builder::OthersBand); // numbered by now
    if (!groups) {
      Drop();
      return;
    }
    freedByThread = threadCount > 0;
    for (int i = 0; i < threadCount && size_t(i) < groups; ++i)
      threads.emplace_back([this, i] {
        for (size_t g; (g = next++) < groupCount;)
          LayOut(g, Need::Background);
        if (i > 0)
          return;
        std::unique_lock<std::mutex> lock(endMutex);
        ended.wait(lock, [this] { return stop || done == groupCount; });
        if (done == groupCount)
          Drop();
      });
  }

  // Lays out group g unless it is published or, for a layout thread, taken
  // by another. A lookup does not wait for a thread that took its group (the
  // system may have held that thread back): it lays the group out too, and
  // the first to finish publishes it. Settling waits for the thread.
  enum class Need { Background, Lookup, All };
  void LayOut(size_t g, Need need) {
    std::atomic<quint32> &s = state[g];
    quint32 v = s.load(std::memory_order_acquire);
    for (;;) {
      const quint32 now = v & 3;
      if (now == Done || (need == Need::Background && now != ToDo))
        return;
      if (now == Publishing || (need == Need::All && now == Busy)) {
        s.wait(v, std::memory_order_acquire);
        v = s.load(std::memory_order_acquire);
        continue;
      }
      if (s.compare_exchange_weak(v, (now == ToDo ? Busy : v) + Reader, std::memory_order_acquire))
        break;
    }
    if (need == Need::Background && layoutHold)
      layoutHold(quint32(g));
    Builder::Layout l;
    builder.Size(parts, pieces, g, l);
    v = s.load(std::memory_order_relaxed);
    if ((v & 3) == Busy) {
      builder.Write(parts, pieces, g, l); // a loser's rows stay unused in the table's memory
      while ((v & 3) == Busy)
        if (s.compare_exchange_weak(v, v ^ Busy ^ Publishing, std::memory_order_acquire)) {
          builder.Publish(g, l);
          rows += l.rows;
          s.fetch_xor(Publishing ^ Done, std::memory_order_release);
          s.notify_all();
          break;
        }
    }
    v = s.fetch_sub(Reader, std::memory_order_acq_rel) - Reader;
    if (v == Done) { // published, and nobody reads its streams any more
      if (bandLeft[Builder::Band(g)].fetch_sub(1, std::memory_order_acq_rel) == 1)
        builder.DropBand(Builder::Band(g));
      if (++done == groupCount) {
        if (!freedByThread)
          Drop();
        std::lock_guard<std::mutex> lock(endMutex);
        ended.notify_all();
      }
    }
    while ((v & 3) != Done) { // another thread publishes it
      s.wait(v, std::memory_order_acquire);
      v = s.load(std::memory_order_acquire);
    }
  }
  void Drop() {
    std::vector<Builder::Part>().swap(parts);
    std::vector<Builder::Piece>().swap(pieces);
    builder.DropRest();
    ReturnFreedMemory(); // the streams' marks and tables
  }
};

void LinkTable::Ready(quint32 group) const {
  if (pending && group < pending->groupCount)
    pending->LayOut(group, Pending::Need::Lookup);
}

void LinkTable::Settle() const {
  if (!pending)
    return;
  for (size_t g = 0; g < pending->groupCount; ++g)
    pending->LayOut(g, Pending::Need::All);
  rows = pending->rows;
  pending.reset();
}

bool LinkTable::LaidOut(const QString &keyword) const {
  const QByteArray key = EncodeWin1252(keyword);
  const quint32 number = keywords.Find(key.constData(), quint32(key.size()), KeyHash(key.constData(), key.size()));
  if (number == Keywords::None)
    return false;
  return !pending || (pending->state[number >> GroupBits].load(std::memory_order_acquire) & 3) == Pending::Done;
}

qint64 LinkTable::Rows() const {
  Settle();
  return rows;
}

void LinkTable::Clear() {
  pending.reset();
  keywords = Keywords();
  groups.clear();
  rowMemory = LargeBuffer();
  groupBytes.clear();
  rowStart.clear();
  rowCount.clear();
  rows = 0;
}

qint64 LinkTable::MemoryBytes() const {
  Settle();
  qint64 bytes = keywords.MemoryBytes() + qint64(groups.capacity() * sizeof(groups[0])) +
                 qint64((groupBytes.capacity() + rowStart.capacity() + rowCount.capacity()) * sizeof(quint32));
  for (quint32 b : groupBytes)
    bytes += b;
  return bytes;
}

void LinkTable::LoadBytes(const QByteArray &file, const QByteArray &knownKeywords) {
  Clear();
  keywords.Know(knownKeywords);
  pending = std::make_unique<Pending>(*this);
  Builder &builder = pending->builder;
  pending->parts.resize(1);
  pending->pieces.resize(1);
  builder.UseMemory(pending->parts);
  QByteArray lines = file;
  if (!lines.isEmpty() && !lines.endsWith('\n'))
    lines.append('\n'); // every line ends in '\n' for the parser
  const qsizetype size = lines.size();
  lines.resize(size + Padding);
  memset(lines.data() + size, 0, Padding); // as ReadPiece pads its pieces
  builder.Begin(pending->parts[0], pending->pieces[0], 0);
  builder.Read(pending->parts[0], lines.constData(), lines.constData() + size);
  pending->Start(builder.Finish(pending->parts, pending->pieces), 0);
  Settle();
}

void LinkTable::Load(const QString &path, const QByteArray &knownKeywords) {
  const QString resolved = Files::Resolve(path);
  QFile f(resolved);
  if (!f.open(QIODevice::ReadOnly))
    throw EInOutError(IndexIoErrorCode(f));
  Clear();
  const qint64 size = f.size();
  // A large index is read by several threads; they wait mostly on memory,
  // so up to twelve keep more of it in flight, and on a busy machine they
  // get a larger share of it.
  int count = size < (8 << 20) ? 1 : qBound(1, int(std::thread::hardware_concurrency()), 12);
  if (qEnvironmentVariableIsSet("LUMARIX_LINK_THREADS")) // for measuring
    count = qMax(1, qEnvironmentVariableIntValue("LUMARIX_LINK_THREADS"));
  // Pieces of about 2 MB, at most 16 a thread (each keeps a mark a group).
  const int pieceCount = count == 1 ? 1 : int(qBound<qint64>(count, size >> 21, 16ll * count));
  std::vector<qint64> starts{0};
  QByteArray probe;
  for (int i = 1; i < pieceCount; ++i) {
    qint64 at = qMax(starts.back(), size * i / pieceCount);
    if (!f.seek(at))
      throw EInOutError(100);
    for (;;) { // to just after the next line end
      probe.resize(4096);
      const qint64 got = f.read(probe.data(), probe.size());
      if (got <= 0) {
        at = size;
        break;
      }
      if (const void *nl = memchr(probe.constData(), '\n', size_t(got))) {
        at += static_cast<const char *>(nl) - probe.constData() + 1;
        break;
      }
      at += got;
    }
    starts.push_back(at);
  }
  starts.push_back(size);
  f.close();
  keywords.Know(knownKeywords, count);
  pending = std::make_unique<Pending>(*this);
  Builder &builder = pending->builder;
  std::vector<Builder::Part> &parts = pending->parts;
  std::vector<Builder::Piece> &pieces = pending->pieces;
  parts.resize(count);
  builder.UseMemory(parts);
  pieces.resize(pieceCount);
  {
    std::vector<std::exception_ptr> errors(count);
    std::atomic<int> nextPiece{0};
    const auto readPart = [&](int i) {
      try {
        QFile file(resolved);
        if (!file.open(QIODevice::ReadOnly))
          throw EInOutError(IndexIoErrorCode(file));
        QByteArray buffer;
        for (int j; (j = nextPiece++) < pieceCount;) {
          builder.Begin(parts[i], pieces[j], i);
          ReadPiece(file, starts[j], starts[j + 1], buffer,
                    [&](const char *p, const char *e) { builder.Read(parts[i], p, e); });
        }
      } catch (...) {
        errors[i] = std::current_exception();
        nextPiece = pieceCount; // the others stop too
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
  }
  // A third as many threads lay out the groups, so that the window and a
  // click at once keep most of the processors (the layout threads can be
  // left out, so that tests see every group laid out by its first lookup).
  pending->Start(builder.Finish(parts, pieces),
                 qEnvironmentVariableIsSet("LUMARIX_LINK_LAZY") ? 0 : qMax(1, count / 3));
}

int LinkTable::RowCount(const QString &keyword) const {
  const QByteArray key = EncodeWin1252(keyword);
  const quint32 number = keywords.Find(key.constData(), quint32(key.size()), KeyHash(key.constData(), key.size()));
  if (number == Keywords::None)
    return 0;
  Ready(number >> GroupBits);
  return int(rowCount[number]);
}

QList<LinkRow> LinkTable::RowsOf(const QString &keyword) const {
  QList<LinkRow> out;
  const QByteArray key = EncodeWin1252(keyword);
  const quint32 number = keywords.Find(key.constData(), quint32(key.size()), KeyHash(key.constData(), key.size()));
  if (number == Keywords::None)
    return out;
  Ready(number >> GroupBits);
  if (!rowCount[number])
    return out;
  out.reserve(rowCount[number]);
  const char *in = groups[number >> GroupBits] + rowStart[number];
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
  return ScanLinkBytes(ReadIndexBytes(path), keyword);
}

QList<Occurrence> ScanLinkBytes(const QByteArray &bytes, const QString &keyword) {
  const QByteArray key = EncodeWin1252(keyword);
  QList<Occurrence> found;
  ForEachIndexLine(bytes.constData(), bytes.constData() + bytes.size(), [&](const char *p, const char *e) {
    const char *t1 = static_cast<const char *>(memchr(p, '\t', e - p));
    if (!t1 || t1 - p != key.size() || memcmp(p, key.constData(), key.size()) != 0)
      return;
    const LinkEntry entry = SplitLinkLine(DecodeWin1252(QByteArray(p, e - p)));
    if (entry.Valid)
      found.append({entry.FileNumber, entry.Count});
  });
  return found;
}
