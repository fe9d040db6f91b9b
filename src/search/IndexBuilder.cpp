#include "search/IndexBuilder.h"
#include "search/IndexFiles.h"

#include "links/Global.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/KeywordCollator.h"
#include "platform/OrderedWork.h"
#include "platform/SystemInfo.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

constexpr int MaxWordLength = 30;

inline bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xC4 || c == 0xD6 ||
         c == 0xDC || c == 0xDF || c == 0xE4 || c == 0xF6 || c == 0xFC;
}

// The lookup of the word list ignores letter case, umlauts included.
inline char Fold(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || c == 0xC4 || c == 0xD6 || c == 0xDC)
    return static_cast<char>(c + 32);
  return static_cast<char>(c);
}

// n in decimal at out (room for 12 characters); its length.
int FormatNumber(char *out, int n) {
  char digits[12];
  char *end = digits + sizeof digits, *p = end;
  unsigned v = static_cast<unsigned>(n);
  if (n < 0)
    v = 0u - v;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (n < 0)
    *--p = '-';
  std::memcpy(out, p, size_t(end - p));
  return int(end - p);
}

// The words of one document in three buffers rather than one string each:
// documents made on worker threads are freed on the walk's thread.
struct PackedWords {
  QByteArray Bytes; // the words one after the other
  QList<int> Ends;  // where word i ends in Bytes
  QList<int> Counts;
  qint64 MemoryBytes() const { return Bytes.capacity() + (Ends.capacity() + Counts.capacity()) * qint64(sizeof(int)); }
};

inline quint32 HashStep(quint32 h, unsigned char c) { return (h ^ c) * 16777619u; }
constexpr quint32 HashStart = 2166136261u;

// Slots of an open-addressing table: entry index + 1, 0 for free. Kept at
// most half full; hashOf(i) gives entry i's hash when the table grows.
template <class HashOf> void GrowTable(std::vector<quint32> &table, size_t entries, HashOf hashOf) {
  if (table.size() >= 2 * (entries + 1))
    return;
  table.assign(qMax<size_t>(64, table.size() * 2), 0);
  const size_t mask = table.size() - 1;
  for (size_t i = 0; i < entries; ++i) {
    size_t s = hashOf(i) & mask;
    while (table[s])
      s = (s + 1) & mask;
    table[s] = quint32(i + 1);
  }
}

// The distinct words of a page take a few bytes each beyond their letters
// (a page of nothing but distinct words is only a few times its size): a
// table of slots into the words themselves rather than a string per word.
// Reads Windows-1252 bytes or the text itself: a character outside Latin-1
// encodes to a byte that separates words, so the words are the same.
inline bool IsWordChar(char c) { return IsWordByte(static_cast<unsigned char>(c)); }
inline bool IsWordChar(QChar c) { return c.unicode() < 0x100 && IsWordByte(static_cast<unsigned char>(c.unicode())); }
inline unsigned char ByteOf(char c) { return static_cast<unsigned char>(c); }
inline unsigned char ByteOf(QChar c) { return static_cast<unsigned char>(c.unicode()); }

template <class Char> void ParsePacked(const Char *p, int n, int minWordSize, PackedWords &out) {
  out = PackedWords();
  std::vector<quint32> hashes, table;
  int start = 0;
  char folded[MaxWordLength];
  for (int i = 0; i <= n; ++i) {
    if (i < n && IsWordChar(p[i]))
      continue;
    // a separator, or the end of the text: examine the word before it
    const int len = i - start;
    if (len >= minWordSize && len <= MaxWordLength) {
      quint32 h = HashStart;
      for (int k = 0; k < len; ++k) {
        folded[k] = Fold(ByteOf(p[start + k]));
        h = HashStep(h, static_cast<unsigned char>(folded[k]));
      }
      GrowTable(table, hashes.size(), [&](size_t e) { return hashes[e]; });
      const size_t mask = table.size() - 1;
      size_t s = h & mask;
      const char *words = out.Bytes.constData();
      for (; quint32 slot = table[s]; s = (s + 1) & mask) {
        const qsizetype e = slot - 1;
        const int wordStart = e ? out.Ends[e - 1] : 0;
        if (hashes[size_t(e)] != h || out.Ends[e] - wordStart != len)
          continue;
        int k = 0;
        while (k < len && Fold(static_cast<unsigned char>(words[wordStart + k])) == folded[k])
          ++k;
        if (k == len)
          break;
      }
      if (const quint32 slot = table[s]) {
        ++out.Counts[slot - 1];
      } else {
        hashes.push_back(h);
        table[s] = quint32(hashes.size());
        const qsizetype at = out.Bytes.size();
        out.Bytes.resize(at + len);
        char *w = out.Bytes.data() + at;
        for (int k = 0; k < len; ++k)
          w[k] = char(ByteOf(p[start + k]));
        out.Ends.append(int(out.Bytes.size()));
        out.Counts.append(1);
      }
    }
    start = i + 1;
  }
}

void ParsePacked(const QByteArray &text, int minWordSize, PackedWords &out) {
  ParsePacked(text.constData(), int(text.size()), minWordSize, out);
}
// The words of a page's text as they would be of its Windows-1252 bytes.
void ParsePacked(const QString &text, int minWordSize, PackedWords &out) {
  ParsePacked(text.constData(), int(text.size()), minWordSize, out);
}

constexpr qsizetype ReadAheadWindow = 256; // documents finished ahead of the walk at most

// Estimated working memory of the pages in flight on the worker threads:
// pages being turned into words, and the words of those the walk has not
// taken yet. A page starts when it fits next to the others; a page that does
// not fit lets later ones pass only until the walk needs it, then runs when
// it fits or alone (so the walk's next page always starts in the end).
class MemoryBudget {
public:
  explicit MemoryBudget(qint64 limit) : limit(limit) {}

  // False when the read-ahead stops. walkNext: the index the walk takes next
  // (the walk itself waits with the index it has taken).
  bool Start(size_t index, qint64 bytes, const std::function<size_t()> &walkNext) {
    std::unique_lock<std::mutex> lock(m);
    waiting.insert(index);
    room.wait(lock, [&] {
      if (stopped)
        return true;
      const bool first = *waiting.begin() == index;
      if (loading + held + bytes <= limit)
        return first || *waiting.begin() > walkNext();
      return first && loading == 0;
    });
    waiting.erase(index);
    if (stopped)
      return false;
    loading += bytes;
    if (!waiting.empty())
      room.notify_all(); // the next may fit too
    return true;
  }
  // The page's words, kept of the estimate until the walk takes them.
  void Done(qint64 bytes, qint64 kept) {
    std::lock_guard<std::mutex> lock(m);
    loading -= bytes;
    held += kept;
    if (!waiting.empty())
      room.notify_all();
  }
  // The walk took a page and its words.
  void Taken(qint64 kept) {
    std::lock_guard<std::mutex> lock(m);
    held -= kept;
    if (!waiting.empty())
      room.notify_all();
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(m);
    stopped = true;
    room.notify_all();
  }

private:
  const qint64 limit;
  std::mutex m;
  std::condition_variable room;
  std::set<size_t> waiting; // pages held back, by walk index
  qint64 loading = 0, held = 0;
  bool stopped = false;
};

// Each worker thread allocates from a heap of its own, which keeps what a
// large page freed: without handing it back, the process would grow to the
// sum of every worker's largest page even when they take turns.
constexpr qint64 TrimAfter = 8 << 20;
void ReturnFreeMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Thrown on a worker to leave a page to the walk, which decides about it.
struct LeftToTheWalk {};

} // namespace

// One page of the analysis pass, turned into words.
struct IndexDocument {
  QString Title; // trimmed
  PackedWords Words;
  qint64 Charged = 0; // of the read-ahead's budget, until the walk takes it
};

qint64 DocumentTextSource::WorkingMemory(qint64 pageBytes) const {
  // A layout with style sheets costs 100 to 160 times the page (measured on
  // the German Debian manuals); a document's fixed part comes on top.
  return (1 << 20) + pageBytes * 160;
}

// Documents of the counting pass turned into words on worker threads and
// handed to the analysis pass in walk order. The walk still shows, counts
// and writes everything itself; it only takes the finished words.
class IndexReadAhead {
public:
  IndexReadAhead(const QStringList &documents, const QList<qint64> &sizes,
                 std::vector<std::unique_ptr<DocumentTextSource>> workerSources, const IndexBuildSettings &settings)
      : paths(documents), bytes(sizes), sources(std::move(workerSources)), minimum(settings.MinWordSize),
        largest(settings.MaxPageBytes), limit(settings.ReadAheadMemory), budget(limit), docs(size_t(documents.size())),
        pool(int(sources.size()), ReadAheadWindow,
             [this](int worker, size_t i, const QString *path) { Make(worker, i, *path); }) {
    std::vector<const QString *> items;
    items.reserve(size_t(paths.size()));
    for (const QString &path : paths)
      items.push_back(&path);
    pool.Add(items.begin(), items.end());
  }
  ~IndexReadAhead() { budget.Stop(); }

  // The next document of the walk. False when the read-ahead does not have it
  // (the disc changed under the walk, the count ended early, or the page is
  // left to the walk): the walk then reads it itself. On a change of the disc
  // the read-ahead stops.
  bool Take(const QString &path, IndexDocument &out) {
    if (outOfStep)
      return false;
    const size_t i = pool.Taken();
    if (i >= size_t(paths.size()) || paths[qsizetype(i)] != path) {
      outOfStep = true;
      budget.Stop();
      pool.Cancel();
      return false;
    }
    const bool made = pool.Take();
    IndexDocument &d = docs[i];
    budget.Taken(d.Charged);
    if (made)
      out = std::move(d);
    d = IndexDocument();
    return made;
  }

  // The walk makes the page it has just taken itself, within the budget.
  class WalkTurn {
  public:
    WalkTurn(IndexReadAhead *ahead, qint64 bytes) : ahead(ahead), bytes(bytes) {
      if (ahead && !ahead->outOfStep && ahead->pool.Taken() > 0)
        started = ahead->budget.Start(ahead->pool.Taken() - 1, bytes, [ahead] { return ahead->pool.Taken(); });
    }
    ~WalkTurn() {
      if (started)
        ahead->budget.Done(bytes, 0);
    }

  private:
    IndexReadAhead *ahead;
    qint64 bytes;
    bool started = false;
  };

private:
  void Make(int worker, size_t i, const QString &path) {
    // a page too large or one that cannot be loaded is met by the walk
    const qint64 size = bytes[qsizetype(i)];
    if (size > largest)
      throw LeftToTheWalk();
    const qint64 estimate = sources[size_t(worker)]->WorkingMemory(size);
    // A large page is laid out by the walk: every worker thread's heap would
    // keep a part of what such pages freed.
    if (estimate > limit / 2 || !budget.Start(i, estimate, [this] { return pool.Taken(); }))
      throw LeftToTheWalk();
    IndexDocument &d = docs[i];
    try {
      QString text;
      sources[size_t(worker)]->Load(path, d.Title, text);
      d.Title = TrimBlanks(d.Title);
      ParsePacked(text, minimum, d.Words);
    } catch (...) {
      d = IndexDocument();
      budget.Done(estimate, 0);
      throw;
    }
    d.Charged = d.Words.MemoryBytes();
    if (estimate >= TrimAfter)
      ReturnFreeMemory();
    budget.Done(estimate, d.Charged);
  }

  const QStringList paths;
  const QList<qint64> bytes;
  std::vector<std::unique_ptr<DocumentTextSource>> sources;
  const int minimum;
  const qint64 largest, limit;
  MemoryBudget budget;
  std::vector<IndexDocument> docs;
  bool outOfStep = false;
  OrderedWork<const QString *> pool; // last: its workers stop before the rest goes
};

// Each form of a keyword once, in order of first appearance: the letters of
// all forms back to back and a table of slots, a few bytes a form.
class KeywordForms {
public:
  void Add(const char *p, int length) {
    quint32 h = HashStart;
    for (int k = 0; k < length; ++k)
      h = HashStep(h, static_cast<unsigned char>(p[k]));
    GrowTable(table, hashes.size(), [&](size_t e) { return hashes[e]; });
    const size_t mask = table.size() - 1;
    size_t s = h & mask;
    for (; quint32 slot = table[s]; s = (s + 1) & mask) {
      const size_t e = slot - 1;
      const qsizetype begin = Begin(e);
      if (hashes[e] == h && ends[e] - begin == length && memcmp(bytes.constData() + begin, p, size_t(length)) == 0)
        return;
    }
    hashes.push_back(h);
    table[s] = quint32(hashes.size());
    bytes.append(p, length);
    ends.push_back(bytes.size());
  }
  size_t Size() const { return ends.size(); }
  QLatin1StringView At(size_t i) const {
    const qsizetype begin = Begin(i);
    return QLatin1StringView(bytes.constData() + begin, ends[i] - begin);
  }

private:
  qsizetype Begin(size_t i) const { return i ? ends[i - 1] : 0; }
  QByteArray bytes;
  std::vector<qsizetype> ends;
  std::vector<quint32> hashes, table;
};

QList<WordCount> ParseWords(const QByteArray &text, int minWordSize) {
  PackedWords packed;
  ParsePacked(text, minWordSize, packed);
  QList<WordCount> words;
  words.reserve(packed.Ends.size());
  for (qsizetype i = 0, start = 0; i < packed.Ends.size(); start = packed.Ends[i++])
    words.append({packed.Bytes.mid(start, packed.Ends[i] - start), packed.Counts[i]});
  return words;
}

IndexBuilder::IndexBuilder(IndexBuildSettings s, DocumentTextSource &src, IndexBuildView v)
    : settings(std::move(s)), source(src), view(std::move(v)) {
  walker.OnFileFind = [this](const QString &fullpath, const TSearchRec &info) { FileFind(fullpath, info); };
  walker.OnChangeFolder = [this](const QString &fullpath, const TSearchRec &) { ChangeFolder(fullpath); };
  walker.OnFinish = [this](TFileSearch &) { Finished(); };
}

IndexBuilder::~IndexBuilder() = default;

void IndexBuilder::StartReadAhead() {
  int wanted = settings.ReadAheadThreads;
  if (wanted < 0 && qEnvironmentVariableIsSet("LUMARIX_INDEX_THREADS")) // for measuring
    wanted = qMax(0, qEnvironmentVariableIntValue("LUMARIX_INDEX_THREADS"));
  // More workers than the walk takes pages from add CPU time on shared
  // cores (hyper-threads, caches) and hardly any speed: on cppreference 14
  // workers took 1.9-4.3 s and 13-14 s CPU, 6 took 2.2-3.9 s and 11-13 s.
  constexpr int DefaultMostThreads = 6;
  int threads = OrderedWorkCore::Threads(wanted, size_t(counted.size()), wanted < 0 ? DefaultMostThreads : 32);
  // A thread that has laid pages out keeps some MB of its own (its font
  // caches, what its heap could not hand back): unless a count was asked
  // for, only as many threads as pages of the disc's larger kind (three in
  // four are smaller) fit into the budget at once.
  if (wanted < 0 && threads > 1) {
    QList<qint64> sizes = countedBytes;
    const auto larger = sizes.begin() + sizes.size() * 3 / 4;
    std::nth_element(sizes.begin(), larger, sizes.end());
    const qint64 fit = settings.ReadAheadMemory / qMax<qint64>(1, source.WorkingMemory(*larger));
    threads = int(qBound(qint64(1), fit, qint64(threads)));
  }
  std::vector<std::unique_ptr<DocumentTextSource>> sources;
  for (int i = 0; i < threads; ++i) {
    std::unique_ptr<DocumentTextSource> s = source.NewWorkerSource();
    if (!s)
      break;
    sources.push_back(std::move(s));
  }
  if (!sources.empty())
    readAhead = std::make_unique<IndexReadAhead>(counted, countedBytes, std::move(sources), settings);
}

void IndexBuilder::Action(const QString &text) {
  if (view.StaticAction)
    view.StaticAction(text);
}

namespace {

// The new files take the old ones' places only when all three are complete;
// each rename replaces its file at once, so none is ever missing.
void CommitIndexFiles(const QString (&temps)[3], const QString (&finals)[3]) {
  QString olds[3];
  for (int i = 0; i < 3; ++i) // an old index may be stored in another letter case
    olds[i] = Files::Resolve(finals[i]);
  for (int i = 0; i < 3; ++i)
    if (std::rename(QFile::encodeName(temps[i]).constData(), QFile::encodeName(finals[i]).constData()) != 0)
      throw EInOutError(5, finals[i]);
  for (int i = 0; i < 3; ++i)
    if (olds[i] != finals[i] && Files::FileExists(olds[i]) && !QFile::remove(olds[i]))
      throw EInOutError(5, olds[i]);
}

} // namespace

void IndexBuilder::Build() {
  running = true;
  ClearTable();
  counted.clear();
  countedBytes.clear();
  readAhead.reset();
  const QString folder = settings.IndexFolder;
  if (!Files::FolderExists(folder) && !QDir().mkdir(folder)) {
    running = false;
    throw EInOutError(3); // path not found
  }
  const QString resolvedFolder = Files::IncludeTrailingDelim(Files::Resolve(folder));
  const QString finals[3] = {resolvedFolder + QStringLiteral("File.iDB"), resolvedFolder + QStringLiteral("Link.iDB"),
                             resolvedFolder + QStringLiteral("Keyword.iDB")};
  QString temps[3];
  for (int i = 0; i < 3; ++i)
    temps[i] = finals[i] + QStringLiteral(".tmp");
  auto removeTemps = [&] {
    for (const QString &t : temps)
      QFile::remove(t);
  };
  try {
    // File.iDB is created at the start, so an unwritable folder shows at once.
    QFile fileIdb(temps[0]);
    if (!fileIdb.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw EInOutError(5);
    QFile linkIdb(temps[1]);
    if (!linkIdb.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw EInOutError(5);
    fileLines.file = &fileIdb;
    linkLines.file = &linkIdb;

    walker.SetSearchFile(settings.RootFolder + QStringLiteral("*.*"));
    walker.RecurseSubFolders = true;
    Action(QStringLiteral("Analysiere Daten..."));

    documentTotal = 0;
    countingPass = true;
    walker.Execute();

    if (view.ShowProgress)
      view.ShowProgress(documentTotal);
    countingPass = false;
    walked = 0;
    documentCounter = 0;
    StartReadAhead();
    walker.Execute();
    readAhead.reset();
    counted.clear();
    countedBytes.clear();

    if (view.HideProgress)
      view.HideProgress();
    fileLines.Spill();
    if (!fileIdb.flush())
      throw EInOutError(101);
    fileIdb.close();
    fileLines.file = nullptr;

    WriteLinkFile();
    linkIdb.close();
    linkLines.file = nullptr;
    WriteKeywordFile(temps[2]);
    CommitIndexFiles(temps, finals);
  } catch (...) {
    fileLines.file = linkLines.file = nullptr;
    readAhead.reset();
    counted.clear();
    countedBytes.clear();
    removeTemps();
    ClearTable();
    running = false;
    throw;
  }
  ClearTable();
  Action(QStringLiteral("FERTIG"));
  Beep();
}

void IndexBuilder::Cancel() {
  if (!running)
    return;
  walker.Stop = true;
  Action(QStringLiteral("Schliessen"));
  Finished();
}

void IndexBuilder::Finished() {
  if (countingPass)
    return;
  running = false;
  if (view.Finish)
    view.Finish();
}

void IndexBuilder::ChangeFolder(const QString &fullpath) {
  if (!countingPass && view.StaticPath)
    view.StaticPath(fullpath);
}

void IndexBuilder::FileFind(const QString &fullpath, const TSearchRec &info) {
  // A folder named like a page is no document.
  if (info.Directory || !IsHtmlDocumentName(info.Name))
    return;
  const QString path = fullpath + info.Name;
  if (countingPass) {
    ++documentTotal;
    counted.append(path);
    countedBytes.append(info.FullSize);
    return;
  }
  ++walked;
  if (view.ProgressPosition)
    view.ProgressPosition(walked);
  if (view.StaticFile)
    view.StaticFile(info.Name);
  Action(QStringLiteral("Analysiere Dokument..."));
  IndexDocument doc;
  if (ReadDocument(path, info.FullSize, doc))
    AppendDocument(path, doc);
}

bool IndexBuilder::ReadDocument(const QString &path, qint64 size, IndexDocument &doc) {
  // the read-ahead is kept in step even for a page the walk skips
  const bool ahead = readAhead && readAhead->Take(path, doc);
  if (size > settings.MaxPageBytes) {
    const qint64 bound = settings.MaxPageBytes;
    Skip(path, bound >= (1 << 20) ? QStringLiteral("größer als %1 MB").arg(bound >> 20)
                                  : QStringLiteral("größer als %1 Bytes").arg(bound));
    return false;
  }
  if (ahead) {
    Action(QStringLiteral("Parse Dokument..."));
    return true;
  }
  // a large page, or one a worker could not make
  const qint64 estimate = source.WorkingMemory(size);
  const IndexReadAhead::WalkTurn turn(readAhead.get(), estimate);
  try {
    QString text;
    source.Load(path, doc.Title, text);
    doc.Title = TrimBlanks(doc.Title);
    Action(QStringLiteral("Parse Dokument..."));
    ParsePacked(text, settings.MinWordSize, doc.Words);
  } catch (const std::bad_alloc &) {
    doc = IndexDocument();
    Skip(path, QStringLiteral("zu wenig Speicher"));
    return false;
  }
  if (estimate >= TrimAfter)
    ReturnFreeMemory();
  return true;
}

void IndexBuilder::Skip(const QString &path, const QString &reason) {
  if (view.Skipped)
    view.Skipped(QStringLiteral("Übersprungen (%1): %2").arg(reason, RelativeIndexPath(settings.RootFolder, path)));
}

void IndexBuilder::AppendDocument(const QString &path, const IndexDocument &doc) {
  ++documentCounter;
  const PackedWords &words = doc.Words;
  if (view.StaticWords)
    view.StaticWords(QString::number(words.Counts.size()));
  Action(QStringLiteral("Schreibe Worte..."));
  QByteArray &files = fileLines.lines;
  files += EncodeWin1252(RelativeIndexPath(settings.RootFolder, path));
  files += '\t';
  files += EncodeWin1252(doc.Title);
  files += "\r\n";
  fileLines.SpillWhenLarge();
  QByteArray &links = linkLines.lines;
  const char *bytes = words.Bytes.constData();
  // each line is put together apart and appended at once
  char number[16];
  const int numberLength = FormatNumber(number, documentCounter);
  char line[MaxWordLength + 2 * 16 + 4];
  for (qsizetype i = 0, start = 0; i < words.Ends.size(); start = words.Ends[i++]) {
    const int length = int(words.Ends[i] - start);
    char *w = line;
    std::memcpy(w, bytes + start, size_t(length));
    w += length;
    *w++ = '\t';
    std::memcpy(w, number, size_t(numberLength));
    w += numberLength;
    *w++ = '\t';
    w += FormatNumber(w, words.Counts[i]);
    *w++ = '\r';
    *w++ = '\n';
    links.append(line, w - line);
    keywordForms->Add(bytes + start, length);
    linkLines.SpillWhenLarge();
  }
}

void IndexLineSpool::Spill() {
  if (!file)
    return; // no build running
  if (file->write(lines) != lines.size())
    throw EInOutError(101);
  lines.resize(0); // keeps its room for the next lines
}

void IndexBuilder::ClearTable() {
  linkLines.lines.clear();
  fileLines.lines.clear();
  keywordForms = std::make_unique<KeywordForms>();
}

void IndexBuilder::WriteLinkFile() {
  Action(QStringLiteral("Analysiere..."));
  linkLines.Spill();
  if (!linkLines.file->flush())
    throw EInOutError(101);
}

void IndexBuilder::WriteKeywordFile(const QString &path) {
  Action(QStringLiteral("Link.iDB erstellen..."));
  // Sorting the distinct forms gives the same lines as sorting every row and
  // dropping repeats, and cannot repeat a form the collation ranks as equal.
  const KeywordForms &forms = *keywordForms;
  std::vector<quint32> order(forms.Size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = quint32(i);
  const KeywordCollator collator;
  // forms are words of at most 30 letters of Windows-1252 that Latin-1 shares
  std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
    char16_t x[MaxWordLength], y[MaxWordLength];
    const QLatin1StringView fa = forms.At(a), fb = forms.At(b);
    for (qsizetype k = 0; k < fa.size(); ++k)
      x[k] = char16_t(uchar(fa[k].toLatin1()));
    for (qsizetype k = 0; k < fb.size(); ++k)
      y[k] = char16_t(uchar(fb[k].toLatin1()));
    return collator.Compare(QStringView(x, fa.size()), QStringView(y, fb.size())) < 0;
  });
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(5);
  IndexLineSpool out{{}, &f};
  for (const quint32 i : order) {
    const QLatin1StringView form = forms.At(i);
    out.lines.append(form.data(), form.size());
    out.lines += "\r\n";
    out.SpillWhenLarge();
  }
  out.Spill();
  if (!f.flush())
    throw EInOutError(101);
  f.close();
}
