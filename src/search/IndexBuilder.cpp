#include "search/IndexBuilder.h"
#include "search/IndexFiles.h"

#include "links/Global.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/KeywordCollator.h"
#include "platform/OrderedWork.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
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

void AppendNumber(QByteArray &out, int n) {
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
  out.append(p, end - p);
}

// The words of one document in three buffers rather than one string each:
// documents made on worker threads are freed on the walk's thread.
struct PackedWords {
  QByteArray Bytes; // the words one after the other
  QList<int> Ends;  // where word i ends in Bytes
  QList<int> Counts;
};

void ParsePacked(const QByteArray &text, int minWordSize, PackedWords &out) {
  out = PackedWords();
  QHash<QByteArray, int> position;
  const char *p = text.constData();
  const int n = int(text.size());
  int start = 0;
  QByteArray folded;
  for (int i = 0; i <= n; ++i) {
    if (i < n && IsWordByte(static_cast<unsigned char>(p[i])))
      continue;
    // a separator, or the end of the text: examine the word before it
    const int len = i - start;
    if (len >= minWordSize && len <= MaxWordLength) {
      folded.resize(len);
      for (int k = 0; k < len; ++k)
        folded[k] = Fold(static_cast<unsigned char>(p[start + k]));
      auto it = position.constFind(folded);
      if (it == position.constEnd()) {
        position.insert(folded, int(out.Counts.size()));
        out.Bytes.append(p + start, len);
        out.Ends.append(int(out.Bytes.size()));
        out.Counts.append(1);
      } else {
        ++out.Counts[it.value()];
      }
    }
    start = i + 1;
  }
}

constexpr qsizetype ReadAheadWindow = 256; // documents finished ahead of the walk at most

} // namespace

// Documents of the counting pass turned into words on worker threads and
// handed to the analysis pass in walk order. The walk still shows, counts
// and writes everything itself; it only takes the finished words.
class IndexReadAhead {
public:
  struct Document {
    QString Title; // trimmed
    PackedWords Words;
  };

  IndexReadAhead(const QStringList &documents, std::vector<std::unique_ptr<DocumentTextSource>> workerSources,
                 int minWordSize)
      : paths(documents), sources(std::move(workerSources)), minimum(minWordSize), docs(size_t(documents.size())),
        pool(int(sources.size()), ReadAheadWindow, [this](int worker, size_t i, const QString *path) {
          // a document that cannot be loaded is loaded again by the walk, which meets the error there
          Document &d = docs[i];
          QString text;
          sources[size_t(worker)]->Load(*path, d.Title, text);
          d.Title = TrimBlanks(d.Title);
          ParsePacked(EncodeWin1252(text), minimum, d.Words);
        }) {
    std::vector<const QString *> items;
    items.reserve(size_t(paths.size()));
    for (const QString &path : paths)
      items.push_back(&path);
    pool.Add(items.begin(), items.end());
  }

  // The next document of the walk. False when the read-ahead does not have it
  // (the disc changed under the walk, or the count ended early): the walk
  // then reads it itself, and the read-ahead stops.
  bool Take(const QString &path, Document &out) {
    if (outOfStep)
      return false;
    const size_t i = pool.Taken();
    if (i >= size_t(paths.size()) || paths[qsizetype(i)] != path) {
      outOfStep = true;
      pool.Cancel();
      return false;
    }
    if (!pool.Take())
      return false;
    out = std::move(docs[i]);
    docs[i] = Document();
    return true;
  }

private:
  const QStringList paths;
  std::vector<std::unique_ptr<DocumentTextSource>> sources;
  const int minimum;
  std::vector<Document> docs;
  bool outOfStep = false;
  OrderedWork<const QString *> pool; // last: its workers stop before the rest goes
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
  const int threads = OrderedWorkCore::Threads(settings.ReadAheadThreads, size_t(counted.size()), 32);
  if (threads <= 0)
    return;
  std::vector<std::unique_ptr<DocumentTextSource>> sources;
  for (int i = 0; i < threads; ++i) {
    std::unique_ptr<DocumentTextSource> s = source.NewWorkerSource();
    if (!s)
      break;
    sources.push_back(std::move(s));
  }
  if (!sources.empty())
    readAhead = std::make_unique<IndexReadAhead>(counted, std::move(sources), settings.MinWordSize);
}

void IndexBuilder::Action(const QString &text) {
  if (view.StaticAction)
    view.StaticAction(text);
}

void IndexBuilder::Build() {
  running = true;
  ClearTable();
  fileLines.clear();
  counted.clear();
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
    linkFile = &linkIdb;

    walker.SetSearchFile(settings.RootFolder + QStringLiteral("*.*"));
    walker.RecurseSubFolders = true;
    Action(QStringLiteral("Analysiere Daten..."));

    documentTotal = 0;
    countingPass = true;
    walker.Execute();

    if (view.ShowProgress)
      view.ShowProgress(documentTotal);
    countingPass = false;
    documentCounter = 0;
    StartReadAhead();
    walker.Execute();
    readAhead.reset();
    counted.clear();

    if (view.HideProgress)
      view.HideProgress();
    if (fileIdb.write(fileLines) != fileLines.size() || !fileIdb.flush())
      throw EInOutError(101);
    fileIdb.close();
    fileLines.clear();

    WriteLinkFile(temps[1]);
    linkIdb.close();
    linkFile = nullptr;
    WriteKeywordFile(temps[2]);
    for (int i = 0; i < 3; ++i) {
      // the temporary names of a build are never looked up case-insensitively,
      // but an old index may be stored in another letter case
      const QString old = Files::Resolve(finals[i]);
      if (Files::FileExists(old) && !QFile::remove(old))
        throw EInOutError(5);
      if (!QFile::rename(temps[i], finals[i]))
        throw EInOutError(5);
    }
  } catch (...) {
    linkFile = nullptr;
    readAhead.reset();
    counted.clear();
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
  if (countingPass) {
    ++documentTotal;
    counted.append(fullpath + info.Name);
    return;
  }
  ++documentCounter;
  if (view.ProgressPosition)
    view.ProgressPosition(documentCounter);
  if (view.StaticFile)
    view.StaticFile(info.Name);
  const QString path = fullpath + info.Name;
  Action(QStringLiteral("Analysiere Dokument..."));
  IndexReadAhead::Document doc;
  if (readAhead && readAhead->Take(path, doc)) {
    Action(QStringLiteral("Parse Dokument..."));
  } else {
    QString text;
    source.Load(path, doc.Title, text);
    doc.Title = TrimBlanks(doc.Title);
    Action(QStringLiteral("Parse Dokument..."));
    ParsePacked(EncodeWin1252(text), settings.MinWordSize, doc.Words);
  }
  const QString &title = doc.Title;
  const PackedWords &words = doc.Words;
  if (view.StaticWords)
    view.StaticWords(QString::number(words.Counts.size()));
  Action(QStringLiteral("Schreibe Worte..."));
  fileLines += EncodeWin1252(RelativeIndexPath(settings.RootFolder, path));
  fileLines += '\t';
  fileLines += EncodeWin1252(title);
  fileLines += "\r\n";
  const char *bytes = words.Bytes.constData();
  for (qsizetype i = 0, start = 0; i < words.Ends.size(); start = words.Ends[i++]) {
    const int length = int(words.Ends[i] - start);
    linkLines.append(bytes + start, length);
    linkLines += '\t';
    AppendNumber(linkLines, documentCounter);
    linkLines += '\t';
    AppendNumber(linkLines, words.Counts[i]);
    linkLines += "\r\n";
    const QByteArray word = QByteArray::fromRawData(bytes + start, length);
    if (!seenForms.contains(word)) {
      const QByteArray own(bytes + start, length);
      seenForms.insert(own);
      keywordForms.append(own);
    }
  }
  if (linkLines.size() >= (1 << 20))
    WriteLinkLines();
}

void IndexBuilder::WriteLinkLines() {
  if (!linkFile)
    return; // no build running: the lines stay for WriteLinkFile
  if (linkFile->write(linkLines) != linkLines.size())
    throw EInOutError(101);
  linkLines.resize(0); // keeps its room for the next lines
}

namespace {

void WriteAll(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(5);
  if (f.write(bytes) != bytes.size() || !f.flush())
    throw EInOutError(101);
  f.close();
}

} // namespace

void IndexBuilder::ClearTable() {
  linkLines.clear();
  keywordForms.clear();
  seenForms.clear();
}

void IndexBuilder::WriteLinkFile(const QString &path) {
  Action(QStringLiteral("Analysiere..."));
  if (!linkFile) {
    WriteAll(path, linkLines);
    return;
  }
  WriteLinkLines();
  if (!linkFile->flush())
    throw EInOutError(101);
}

void IndexBuilder::WriteKeywordFile(const QString &path) {
  Action(QStringLiteral("Link.iDB erstellen..."));
  // Sorting the distinct forms gives the same lines as sorting every row and
  // dropping repeats, and cannot repeat a form the collation ranks as equal.
  QList<QString> keywords;
  keywords.reserve(keywordForms.size());
  for (const QByteArray &form : keywordForms)
    keywords.append(DecodeWin1252(form));
  const KeywordCollator collator;
  std::stable_sort(keywords.begin(), keywords.end(), collator);
  QByteArray out;
  for (const QString &k : keywords) {
    out += EncodeWin1252(k);
    out += "\r\n";
  }
  WriteAll(path, out);
}
