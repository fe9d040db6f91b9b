// --build-index and --search on a small disc, through the real page view text.
#include "search/SearchCommands.h"

#include "TestSupport.h"
#include "links/Global.h"
#include "platform/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestSearchCommands : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void buildIndex();
  void buildIndexFailure();
  void search();
  void searchExcludesAsTheWindowReadsTheKey();

private:
  QTemporaryDir *disc = nullptr;
  QString root;
};

void TestSearchCommands::init() {
  disc = new QTemporaryDir;
  root = disc->path() + "/";
  WriteFixture(root, "DIZERUZA/DIZERUZA.INI",
               "[Index]\r\nFolder=IDX\r\nMinWordSize=5\r\n[SearchEngine]\r\nheader=<H2>Treffer</H2>\r\n"
               "ExcludePath=INTERN\r\n[DizeRUZA]\r\nShowPerformance=0\r\n");
  WriteFixture(root, "DIZERUZA/DIZERUZA.HTM",
               "<html><head><title> Start </title></head><body><p>Willkommen im Haus.</p>"
               "<p>Gr&uuml;&szlig;e aus K&ouml;lner</p></body></html>");
  WriteFixture(root, "TEXTE/Zweite.htm", "<html><body><h1>Haus und Hof</h1><p>Hausboot</p></body></html>");
  WriteFixture(root, "INTERN/geheim.htm", "<html><body>Haus</body></html>");
  Files::SetProgramFolderOverride(root);
}

void TestSearchCommands::cleanup() {
  Files::SetProgramFolderOverride(QString());
  delete disc;
}

void TestSearchCommands::buildIndex() {
  QCOMPARE(RunBuildIndexCommand({}), 0);
  QCOMPARE(ReadAll(root + "IDX/File.iDB"),
           QByteArray("DIZERUZA\\DIZERUZA.HTM\tStart\r\nINTERN\\geheim.htm\t\r\nTEXTE\\Zweite.htm\t\r\n"));
  const QByteArray links = ReadAll(root + "IDX/Link.iDB");
  // entities come out as the letters they stand for; minimum size 5
  QVERIFY(links.contains("Willkommen\t1\t1\r\n"));
  QVERIFY(links.contains("Gr\xfc\xdf"
                         "e\t1\t1\r\n"));
  QVERIFY(links.contains("Hausboot\t3\t1\r\n"));
  QVERIFY(!links.contains("Haus\t"));
  QVERIFY(ReadAll(root + "IDX/Keyword.iDB").contains("K\xf6lner\r\n"));
}

void TestSearchCommands::buildIndexFailure() {
  WriteFixture(root, "IDX", "no folder");
  QCOMPARE(RunBuildIndexCommand({}), 1);
}

void TestSearchCommands::search() {
  QCOMPARE(RunSearchCommand({"haus AND"}), 1);
  QCOMPARE(RunSearchCommand({}), 2);
  const QStringList before = QDir(WorkFolder).entryList({"@@TRES*"});
  QCOMPARE(RunSearchCommand({"haus"}), 0);
  QCOMPARE(::ResultPage.startsWith(WorkFolder), true);
  const QByteArray page = ReadAll(::ResultPage);
  QVERIFY(page.contains("<H2>Treffer</H2>\r\n"));
  QVERIFY(page.contains("DIZERUZA/DIZERUZA.HTM\">"));
  QVERIFY(page.contains("TEXTE/Zweite.htm\">"));
  QVERIFY(!page.contains("geheim")); // excluded
  QVERIFY(!page.contains("<SMALL>"));
  QCOMPARE(QDir(WorkFolder).entryList({"@@TRES*"}).size(), before.size() + 1);
  QFile::remove(::ResultPage);
}

// The key as discs write it: a leading backslash, blanks, any letter case.
void TestSearchCommands::searchExcludesAsTheWindowReadsTheKey() {
  WriteFixture(root, "DIZERUZA/DIZERUZA.INI", "[SearchEngine]\r\nExcludePath= \\intern \r\n");
  QCOMPARE(RunSearchCommand({"haus"}), 0);
  const QByteArray page = ReadAll(::ResultPage);
  QVERIFY(page.contains("TEXTE/Zweite.htm\">"));
  QVERIFY(!page.contains("geheim"));
  QFile::remove(::ResultPage);
}

QTEST_MAIN(TestSearchCommands)
#include "tst_searchcommands.moc"
