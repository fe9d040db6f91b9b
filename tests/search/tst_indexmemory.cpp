// The index builder's memory bounds: a page over the size bound, or one whose
// text runs out of memory, is left out with a line and the rest is indexed; a
// build that fails leaves the previous index byte for byte; the read-ahead
// keeps to its memory budget; the compact word tables give what plain hash
// tables and a sort of strings give.
#include "search/CreateIDX.h"
#include "search/IndexBuilder.h"
#include "search/IndexFiles.h"
#include "search/SearchCommands.h"

#include "TestSupport.h"
#include "platform/Codec.h"
#include "platform/Files.h"
#include "platform/KeywordCollator.h"

#include <QDir>
#include <QHash>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

// What the sources of one build share across the worker threads.
struct Shared {
  QString failing; // a page whose text runs out of memory
  qint64 cost = 0; // WorkingMemory per page; 0: the builder's estimate
  int waitFor = 0; // Load waits up to 100 ms for this many loads at once
  std::mutex m;
  std::condition_variable changed;
  int inFlight = 0, most = 0;
};

// A page's bytes are its text; its title is its file name.
class BytesSource : public DocumentTextSource {
public:
  explicit BytesSource(Shared &shared) : shared(shared) {}
  void Load(const QString &path, QString &title, QString &text) override {
    if (!shared.failing.isEmpty() && path.endsWith(shared.failing))
      throw std::bad_alloc();
    if (shared.waitFor) {
      std::unique_lock<std::mutex> lock(shared.m);
      shared.most = qMax(shared.most, ++shared.inFlight);
      shared.changed.notify_all();
      shared.changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return shared.inFlight >= shared.waitFor; });
      --shared.inFlight;
    }
    title = QFileInfo(path).fileName();
    text = DecodeWin1252(ReadAll(path));
  }
  std::unique_ptr<DocumentTextSource> NewWorkerSource() override { return std::make_unique<BytesSource>(shared); }
  qint64 WorkingMemory(qint64 pageBytes) const override {
    return shared.cost ? shared.cost : DocumentTextSource::WorkingMemory(pageBytes);
  }

private:
  Shared &shared;
};

struct Files3 {
  QByteArray file, link, keyword;
  bool operator==(const Files3 &o) const { return file == o.file && link == o.link && keyword == o.keyword; }
};

Files3 ReadIndex(const QString &folder) {
  const IndexPaths paths = IndexPaths::In(folder);
  return {ReadAll(paths.File), ReadAll(paths.Link), ReadAll(paths.Keyword)};
}

void WritePages(const QString &root, bool withLarge) {
  WriteFixture(root, "a.htm", "Haus Baum Wald Haus");
  if (withLarge)
    WriteFixture(root, "Teil/gross.htm", QByteArray("Riese ").repeated(500));
  WriteFixture(root, "Teil/klein.htm", "Maus Haus Zwerg");
  WriteFixture(root, "z.htm", "Ende Wald");
}

struct Run {
  Files3 files;
  QStringList skipped;
};

Run BuildIndex(const QString &root, Shared &shared, int threads, qint64 maxPage = 1 << 20,
               qint64 memory = IndexBuildSettings::DefaultReadAheadMemory) {
  BytesSource source(shared);
  IndexBuildSettings settings{root, root + "Index", 4};
  settings.ReadAheadThreads = threads;
  settings.MaxPageBytes = maxPage;
  settings.ReadAheadMemory = memory;
  Run run;
  IndexBuildView view;
  view.Skipped = [&](const QString &line) { run.skipped << line; };
  IndexBuilder builder(settings, source, view);
  builder.Build();
  run.files = ReadIndex(root + "Index");
  return run;
}

} // namespace

class TestIndexMemory : public QObject {
  Q_OBJECT
private slots:
  void skippedPages_data();
  void skippedPages();
  void failedBuildKeepsTheOldIndex_data();
  void failedBuildKeepsTheOldIndex();
  void oldIndexInAnotherLetterCase();
  void skippedPageInTheWindowAndCommand();
  void readAheadKeepsToItsBudget();
  void compactTablesGiveThePlainResult();
};

void TestIndexMemory::skippedPages_data() {
  QTest::addColumn<int>("threads");
  QTest::addColumn<bool>("outOfMemory");
  QTest::addColumn<QString>("line");
  const QString size = "Übersprungen (größer als 2000 Bytes): Teil\\gross.htm";
  const QString memory = "Übersprungen (zu wenig Speicher): Teil\\gross.htm";
  QTest::newRow("over the bound, walk") << 0 << false << size;
  QTest::newRow("over the bound, threads") << 3 << false << size;
  QTest::newRow("out of memory, walk") << 0 << true << memory;
  QTest::newRow("out of memory, threads") << 3 << true << memory;
}

// The skipped page is as if it were not on the disc: the other pages keep
// consecutive numbers.
void TestIndexMemory::skippedPages() {
  QFETCH(int, threads);
  QFETCH(bool, outOfMemory);
  QFETCH(QString, line);
  QTemporaryDir with, without;
  WritePages(with.path() + "/", true);
  WritePages(without.path() + "/", false);
  Shared shared, plain;
  if (outOfMemory)
    shared.failing = "gross.htm";
  const Run run = BuildIndex(with.path() + "/", shared, threads, outOfMemory ? 1 << 20 : 2000);
  QCOMPARE(run.skipped, QStringList{line});
  const Run expected = BuildIndex(without.path() + "/", plain, 0);
  QVERIFY(expected.skipped.isEmpty());
  QVERIFY(run.files == expected.files);
  QVERIFY(run.files.file.contains("klein.htm") && run.files.link.contains("Zwerg\t3\t1"));
}

void TestIndexMemory::failedBuildKeepsTheOldIndex_data() {
  QTest::addColumn<QString>("during");
  QTest::newRow("walk") << "Schreibe Worte...";
  QTest::newRow("Link.iDB") << "Analysiere...";
  QTest::newRow("Keyword.iDB") << "Link.iDB erstellen...";
}

void TestIndexMemory::failedBuildKeepsTheOldIndex() {
  QFETCH(QString, during);
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WritePages(root, true);
  const Files3 old{"alt.htm\tAlt\r\n", "Altes\t1\t1\r\n", "Altes\r\n"};
  WriteFixture(root, "Index/File.iDB", old.file);
  WriteFixture(root, "Index/Link.iDB", old.link);
  WriteFixture(root, "Index/Keyword.iDB", old.keyword);
  Shared shared;
  BytesSource source(shared);
  IndexBuildView view;
  view.StaticAction = [&](const QString &action) {
    if (action == during)
      throw std::bad_alloc();
  };
  IndexBuilder builder({root, root + "Index", 4}, source, view);
  QVERIFY_THROWS_EXCEPTION(std::bad_alloc, builder.Build());
  QVERIFY(ReadIndex(root + "Index") == old);
  QCOMPARE(QDir(root + "Index").entryList(QDir::Files), (QStringList{"File.iDB", "Keyword.iDB", "Link.iDB"}));
  QVERIFY(!builder.Running());
}

// The new files take the old ones' places: nothing of the old index is left.
void TestIndexMemory::oldIndexInAnotherLetterCase() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WritePages(root, false);
  for (const char *name : {"Index/file.idb", "Index/LINK.IDB", "Index/Keyword.idb"})
    WriteFixture(root, name, "Altes\r\n");
  Shared shared, fresh;
  const Run run = BuildIndex(root, shared, 0);
  QCOMPARE(QDir(root + "Index").entryList(QDir::Files), (QStringList{"File.iDB", "Keyword.iDB", "Link.iDB"}));
  QTemporaryDir other;
  WritePages(other.path() + "/", false);
  QVERIFY(run.files == BuildIndex(other.path() + "/", fresh, 0).files);
}

// The line stays in the window after "FERTIG" and goes to stderr from the
// command; the default bound is checked on a sparse file, never read.
void TestIndexMemory::skippedPageInTheWindowAndCommand() {
  TestEnvironment env;
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WritePages(root, true);
  Shared shared;
  BytesSource source(shared);
  IndexBuildSettings settings{root, root + "Index", 4};
  settings.MaxPageBytes = 2000;
  TCreateIDXForm form(settings, &source);
  form.BuildIndex();
  const QString line = "Übersprungen (größer als 2000 Bytes): Teil\\gross.htm";
  QCOMPARE(form.SkippedPages, QStringList{line});
  QCOMPARE(form.StaticAction->text(), "FERTIG; " + line);
  QVERIFY(form.LastError.isEmpty());

  QFile huge(root + "Teil/riesig.htm");
  QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(IndexBuildSettings::DefaultMaxPageBytes + 1));
  huge.close();
  Files::SetProgramFolderOverride(root);
  QCOMPARE(RunBuildIndexCommand({}), 0);
  Files::SetProgramFolderOverride(QString());
  QVERIFY(!ReadAll(root + "Index/File.iDB").contains("riesig"));
  QVERIFY(ReadAll(root + "Index/File.iDB").contains("gross.htm"));
}

// With room for two pages only two are ever loaded at once, although four
// workers would load more (the second build shows they do).
void TestIndexMemory::readAheadKeepsToItsBudget() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  for (int i = 0; i < 8; ++i)
    WriteFixture(root, QString("s%1.htm").arg(i), QString("Seite%1 Wort").arg(i).toLatin1());
  Shared bounded, open, walk;
  bounded.cost = open.cost = 10000;
  bounded.waitFor = open.waitFor = 3;
  const Run kept = BuildIndex(root, bounded, 4, 1 << 20, 25000);
  QCOMPARE(bounded.most, 2);
  const Run unbounded = BuildIndex(root, open, 4, 1 << 20, 1 << 20);
  QVERIFY(open.most >= 3);
  const Run alone = BuildIndex(root, walk, 0);
  QVERIFY(kept.files == alone.files);
  QVERIFY(unbounded.files == alone.files);
}

// Many distinct words in mixed letter case: the counts and first forms of a
// plain case-folding hash, and Keyword.iDB in the collation's order of strings.
void TestIndexMemory::compactTablesGiveThePlainResult() {
  QRandomGenerator random(19);
  const QByteArray letters = "abcdefghijklmnopqrstuvwxyz\xe4\xf6\xfc\xdf"
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xc4\xd6\xdc";
  QList<QByteArray> vocabulary;
  for (int i = 0; i < 3000; ++i) {
    QByteArray w;
    for (int k = 0, n = 4 + random.bounded(8); k < n; ++k)
      w += letters[random.bounded(int(letters.size()))];
    vocabulary << w;
  }
  QByteArray text;
  for (int i = 0; i < 20000; ++i)
    text += vocabulary[random.bounded(int(vocabulary.size()))] + (i % 7 ? " " : ".\n");

  const auto fold = [](QByteArray w) {
    for (char &c : w)
      if ((uchar(c) >= 'A' && uchar(c) <= 'Z') || uchar(c) == 0xC4 || uchar(c) == 0xD6 || uchar(c) == 0xDC)
        c = char(uchar(c) + 32);
    return w;
  };
  QHash<QByteArray, int> position;
  QList<WordCount> expected;
  for (const QByteArray &w : text.split(' ')) {
    for (const QByteArray &word : w.split('.')) {
      const QByteArray trimmed = word.trimmed();
      if (trimmed.size() < 4)
        continue;
      auto it = position.find(fold(trimmed));
      if (it == position.end()) {
        position.insert(fold(trimmed), int(expected.size()));
        expected.append({trimmed, 1});
      } else {
        ++expected[*it].Count;
      }
    }
  }
  const QList<WordCount> got = ParseWords(text, 4);
  QCOMPARE(got.size(), expected.size());
  for (qsizetype i = 0; i < got.size(); ++i) {
    QCOMPARE(got[i].Word, expected[i].Word);
    QCOMPARE(got[i].Count, expected[i].Count);
  }

  // two pages give forms in both letter cases
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "a.htm", text);
  WriteFixture(root, "b.htm", text.toUpper());
  Shared shared;
  const Run run = BuildIndex(root, shared, 0);
  QList<QString> forms;
  QSet<QString> seen;
  for (const QString &line : SplitIndexLines(run.files.link)) {
    const QString form = SplitLinkLine(line).Keyword;
    if (!seen.contains(form)) {
      seen.insert(form);
      forms << form;
    }
  }
  const KeywordCollator collator;
  std::stable_sort(forms.begin(), forms.end(), collator);
  QByteArray keywords;
  for (const QString &form : forms)
    keywords += EncodeWin1252(form) + "\r\n";
  QCOMPARE(run.files.keyword, keywords);
}

QTEST_MAIN(TestIndexMemory)
#include "tst_indexmemory.moc"
