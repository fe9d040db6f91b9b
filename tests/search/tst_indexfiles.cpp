// Index files and the builder that writes them, byte for byte.
#include "search/IndexBuilder.h"
#include "search/IndexFiles.h"

#include "TestSupport.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/SystemInfo.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Title from TITLE, text from everything outside tags: enough of a page view
// for the builder, and predictable.
class FakeText : public DocumentTextSource {
public:
  QStringList loaded;
  std::function<void()> during;
  void Load(const QString &path, QString &title, QString &text) override {
    loaded << path;
    if (during)
      during();
    const QString html = DecodeWin1252(ReadAll(path));
    const QRegularExpressionMatch m =
        QRegularExpression("<title>(.*)</title>",
                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption)
            .match(html);
    title = m.hasMatch() ? m.captured(1) : QString();
    QString body = html;
    body.remove(QRegularExpression("<title>.*</title>", QRegularExpression::CaseInsensitiveOption));
    body.remove(QRegularExpression("<[^>]*>"));
    text = body;
  }
};

QByteArray W(const char *s) { return QByteArray(s); }

} // namespace

class TestIndexFiles : public QObject {
  Q_OBJECT
private slots:
  void tokenizer_data();
  void tokenizer();
  void buildFixtureDisc();
  void emptyDisc();
  void cancelGivesPartialIndex();
  void failedBuildKeepsOldIndex();
  void readerSplitsAndSkips_data();
  void readerSplitsAndSkips();
};

void TestIndexFiles::tokenizer_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<QStringList>("expected"); // word=count

  QTest::newRow("three cases and a full stop") << W("Haus haus HAUS. Tor") << 4 << QStringList{"Haus=3"};
  QTest::newRow("word at the very end") << W("eins zwei drei") << 4 << QStringList{"eins=1", "zwei=1", "drei=1"};
  QTest::newRow("31 characters dropped, 30 kept") << W("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")
                                                  << 4 << QStringList{"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb=1"};
  QTest::newRow("accented letter separates") << W("Caf\xe9hausWand") << 4 << QStringList{"hausWand=1"};
  QTest::newRow("umlauts and sharp s are letters") << W("Stra\xdf"
                                                        "e \xc4rger \xe4rger M\xfcll")
                                                   << 4 << QStringList{"Stra\u00dfe=1", "\u00c4rger=2", "M\u00fcll=1"};
  QTest::newRow("digits form words") << W("1999 und 123 2000x") << 4 << QStringList{"1999=1", "2000x=1"};
  QTest::newRow("minimum size") << W("ab abc abcd") << 3 << QStringList{"abc=1", "abcd=1"};
  QTest::newRow("control characters separate") << W("Wort\r\nWort\tWORT") << 4 << QStringList{"Wort=3"};
  QTest::newRow("empty") << W("") << 4 << QStringList{};
}

void TestIndexFiles::tokenizer() {
  QFETCH(QByteArray, text);
  QFETCH(int, minimum);
  QFETCH(QStringList, expected);
  QStringList got;
  for (const WordCount &w : ParseWords(text, minimum))
    got << DecodeWin1252(w.Word) + "=" + QString::number(w.Count);
  QCOMPARE(got, expected);
}

void TestIndexFiles::buildFixtureDisc() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "a.htm", "<title>  Erste Seite </title><p>Haus haus HAUS. Baum</p>");
  WriteFixture(root, "b.txt", "Haus");
  WriteFixture(root, "leer.HTML", "<p>ab cd</p>");
  WriteFixture(root, "sub/c.htm", "<TITLE>Zweite</TITLE>haus M\xfcll");
  FakeText text;
  QStringList actions;
  int maximum = -1;
  bool finished = false;
  IndexBuildView view;
  view.StaticAction = [&](const QString &a) {
    if (actions.isEmpty() || actions.last() != a)
      actions << a;
  };
  view.ShowProgress = [&](int m) { maximum = m; };
  view.Finish = [&] { finished = true; };
  const int beeps = BeepCount();
  IndexBuilder builder({root, root + "Index", 4}, text, view);
  builder.Build();
  QCOMPARE(maximum, 3);
  QVERIFY(finished);
  QCOMPARE(BeepCount(), beeps + 1);
  QCOMPARE(actions.first(), QString("Analysiere Daten..."));
  QCOMPARE(actions.mid(actions.size() - 3), (QStringList{"Analysiere...", "Link.iDB erstellen...", "FERTIG"}));
  QVERIFY(actions.contains("Parse Dokument..."));

  const IndexPaths paths = IndexPaths::In(root + "Index");
  QVERIFY(paths.Present());
  // empty title ends in TAB; a document without words keeps its number;
  // relative paths use backslashes
  QCOMPARE(ReadAll(paths.File), QByteArray("a.htm\tErste Seite\r\nleer.HTML\t\r\nsub\\c.htm\tZweite\r\n"));
  QCOMPARE(ReadAll(paths.Link), QByteArray("Haus\t1\t3\r\nBaum\t1\t1\r\nhaus\t3\t1\r\nM\xfcll\t3\t1\r\n"));
  // one line per exact form, in the collation's order
  QCOMPARE(ReadAll(paths.Keyword), QByteArray("Baum\r\nhaus\r\nHaus\r\nM\xfcll\r\n"));
  QVERIFY(!QFile::exists(paths.File + ".tmp"));
}

void TestIndexFiles::emptyDisc() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "readme.txt", "Wort");
  FakeText text;
  IndexBuilder builder({root, root + "Index", 4}, text);
  builder.Build();
  const IndexPaths paths = IndexPaths::In(root + "Index");
  QVERIFY(paths.Present());
  QCOMPARE(QFileInfo(paths.File).size(), 0);
  QCOMPARE(QFileInfo(paths.Link).size(), 0);
  QCOMPARE(QFileInfo(paths.Keyword).size(), 0);
}

void TestIndexFiles::cancelGivesPartialIndex() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  for (const char *n : {"1.htm", "2.htm", "3.htm"})
    WriteFixture(root, n, QByteArray("Seite ") + n);
  FakeText text;
  QStringList actions;
  IndexBuildView view;
  view.StaticAction = [&](const QString &a) { actions << a; };
  IndexBuilder builder({root, root + "Index", 4}, text, view);
  text.during = [&] {
    if (text.loaded.size() == 2)
      builder.Cancel();
  };
  builder.Build();
  QVERIFY(!builder.Running());
  QVERIFY(actions.contains("Schliessen"));
  QCOMPARE(actions.last(), QString("FERTIG"));
  const IndexPaths paths = IndexPaths::In(root + "Index");
  QCOMPARE(ReadAll(paths.File), QByteArray("1.htm\t\r\n2.htm\t\r\n"));
  QCOMPARE(ReadAll(paths.Link), QByteArray("Seite\t1\t1\r\nSeite\t2\t1\r\n"));
}

void TestIndexFiles::failedBuildKeepsOldIndex() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "Index/File.iDB", "old.htm\t\r\n");
  WriteFixture(root, "Index/Link.iDB", "Altes\t1\t1\r\n");
  WriteFixture(root, "Index/Keyword.iDB", "Altes\r\n");
  WriteFixture(root, "neu.htm", "Neues Wort");
  FakeText text;
  text.during = [] { throw ELoadError("neu.htm"); };
  IndexBuilder builder({root, root + "Index", 4}, text);
  QVERIFY_THROWS_EXCEPTION(ELoadError, builder.Build());
  QCOMPARE(ReadAll(root + "Index/Link.iDB"), QByteArray("Altes\t1\t1\r\n"));
  QCOMPARE(QDir(root + "Index").entryList(QDir::Files).size(), 3);

  // an index folder that cannot be created: the I/O error
  WriteFixture(root, "blocker", "");
  IndexBuilder blocked({root, root + "blocker/Index", 4}, text);
  QVERIFY_THROWS_EXCEPTION(EInOutError, blocked.Build());
}

void TestIndexFiles::readerSplitsAndSkips_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<QString>("keyword");
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("count");
  QTest::newRow("plain") << "Haus\t12\t3" << true << "Haus" << 12 << "3";
  QTest::newRow("no tab") << "Haus" << false << "Haus" << 0 << "";
  QTest::newRow("one tab") << "Haus\t12" << false << "Haus" << 0 << "";
  QTest::newRow("not a number") << "Haus\tx1\t3" << false << "Haus" << 0 << "3";
  QTest::newRow("zero") << "Haus\t0\t3" << false << "Haus" << 0 << "3";
  QTest::newRow("negative") << "Haus\t-2\t3" << false << "Haus" << 0 << "3";
  QTest::newRow("count with a tab stays the rest") << "Haus\t2\t3\t4" << false << "Haus" << 2 << "3\t4";
  QTest::newRow("huge number") << "Haus\t99999999999\t3" << false << "Haus" << 0 << "3";
}

void TestIndexFiles::readerSplitsAndSkips() {
  QFETCH(QString, line);
  QFETCH(bool, valid);
  QFETCH(QString, keyword);
  QFETCH(int, number);
  QFETCH(QString, count);
  const LinkEntry e = SplitLinkLine(line);
  QCOMPARE(e.Valid, valid);
  QCOMPARE(e.Keyword, keyword);
  QCOMPARE(e.FileNumber, number);
  QCOMPARE(e.Count, count);

  const FileEntry f = SplitFileLine("sub\\a.htm\tTitel\tmit Tab");
  QCOMPARE(f.Path, QString("sub\\a.htm"));
  QCOMPARE(f.Title, QString("Titel\tmit Tab"));
  QCOMPARE(SplitFileLine("x.htm").Title, QString());
}

QTEST_GUILESS_MAIN(TestIndexFiles)
#include "tst_indexfiles.moc"
