#include "search/ScanSearch.h"

#include "TestSupport.h"
#include "links/Global.h"

#include <QTemporaryDir>
#include <QtTest>

class TestScanSearch : public QObject {
  Q_OBJECT
private slots:
  void statistics_data();
  void statistics();
  void resultPageLines();
  void noHitAndNoStatistics();
  void exclusionIsAPrefix();
  void syntaxErrorShowsFirstMessage();
  void cancelCompletesThePage();
  void saveEnabling();
  void readAheadGivesTheSamePage();
  void hitLinesOfAnyName();
};

void TestScanSearch::statistics_data() {
  QTest::addColumn<uint>("elapsed");
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<QStringList>("lines");
  const QString n = " für 7 HTML-Dokumente.<BR>";
  QTest::newRow("999 ms") << 999u << qint64(1048575)
                          << QStringList{"999 ms" + n, "Datenvolumen 1023 KByte.<BR>",
                                         "Datendurchsatz 1024 KBytes/sek.<BR>"};
  QTest::newRow("1000 ms") << 1000u << qint64(1048576)
                           << QStringList{"1 Sekunde(n)" + n, "Datenvolumen 1 MByte.<BR>",
                                          "Datendurchsatz 1023 KBytes/sek.<BR>"};
  QTest::newRow("60000 ms") << 60000u << qint64(5000)
                            << QStringList{"60 Sekunde(n)" + n, "Datenvolumen 4 KByte.<BR>",
                                           "Datendurchsatz 0 KBytes/sek.<BR>"};
  QTest::newRow("61500 ms") << 61500u << qint64(123000000)
                            << QStringList{"1 Min1Sek" + n, "Datenvolumen 117 MByte.<BR>",
                                           "Datendurchsatz 1953 KBytes/sek.<BR>"};
  // no division by zero: counted as one millisecond
  QTest::newRow("0 ms") << 0u << qint64(2048)
                        << QStringList{"0 ms" + n, "Datenvolumen 2 KByte.<BR>", "Datendurchsatz 2000 KBytes/sek.<BR>"};
}

void TestScanSearch::statistics() {
  QFETCH(uint, elapsed);
  QFETCH(qint64, bytes);
  QFETCH(QStringList, lines);
  const QStringList got = ScanSearch::StatisticsLines(elapsed, 7, bytes);
  QCOMPARE(got.first(), QString("<HR><P><SMALL>"));
  QCOMPARE(got.mid(1, 3), lines);
  QCOMPARE(got.last(), QString("</SMALL></P><HR>"));
}

namespace {
struct Fixture {
  QTemporaryDir tmp, work;
  QString root;
  ScanSearchSettings settings;
  QStringList statuses;
  QString shown;
  Fixture() {
    root = tmp.path() + "/";
    settings.RootFolder = root;
    settings.WorkFolder = work.path() + "/";
    settings.body = "<BODY BGCOLOR=white>";
    settings.header = "<H1>Treffer</H1>";
    settings.begin_entry = "<LI>";
    settings.end_entry = "</LI>";
    settings.footer = "<P>Ende</P>";
  }
  ScanSearchHost Host() {
    ScanSearchHost h;
    h.ShowStatus = [this](const QString &w, const QString &m) { statuses << w + m; };
    h.ShowResult = [this](const QString &p) { shown = p; };
    h.Tick = [] { return 4711u; };
    return h;
  }
};
} // namespace

void TestScanSearch::resultPageLines() {
  TestEnvironment env;
  Fixture f;
  WriteFixture(f.root, "a.htm", "<p>Ein Haus</p>");
  WriteFixture(f.root, "b.htm", "<p>Ein Baum</p>");
  WriteFixture(f.root, "Unter Ordner/c&d.HTML", "<p>Hausboot</p>");
  WriteFixture(f.root, "x.txt", "<p>Haus</p>");
  ScanSearch search(f.settings, f.Host());
  QVERIFY(search.StartScanSearch("haus"));
  const QString page = f.work.path() + "/@@TRES4711.HTM";
  QCOMPARE(search.ResultPage(), page);
  QCOMPARE(::ResultPage, page);
  QCOMPARE(f.shown, page);
  const QString c = f.root + "Unter Ordner/c&amp;d.HTML";
  const QByteArray expected = "<HTML>\r\n<HEAD>\r\n  <TITLE>Suchergebnisse</TITLE>\r\n</HEAD>\r\n"
                              "<BODY BGCOLOR=white>\r\n<H1>Treffer</H1>\r\n"
                              "<LI>\r\n<A HREF=\"" +
                              (f.root + "a.htm").toUtf8() + "\"> " + (f.root + "a.htm").toUtf8() +
                              "</A>\r\n</LI>\r\n"
                              "<LI>\r\n<A HREF=\"" +
                              c.toUtf8() + "\"> " + c.toUtf8() +
                              "</A>\r\n</LI>\r\n"
                              "<P>Ende</P>\r\n<HR><P><SMALL>\r\n0 ms f\xfcr 3 HTML-Dokumente.<BR>\r\n"
                              "Datenvolumen 0 KByte.<BR>\r\nDatendurchsatz 43 KBytes/sek.<BR>\r\n"
                              "</SMALL></P><HR>\r\n</BODY>\r\n</HTML>\r\n\r\n";
  QCOMPARE(ReadAll(page), expected);
  QCOMPARE(f.statuses.first(), "Suchen:" + f.root + "a.htm ... ");
  QCOMPARE(f.statuses.last(), QString("Anzeige"));
  QCOMPARE(search.ScannedDocuments(), 3);
}

void TestScanSearch::noHitAndNoStatistics() {
  TestEnvironment env;
  Fixture f;
  WriteFixture(f.root, "a.htm", "<p>Ein Haus</p>");
  f.settings.ShowPerformance = false;
  ScanSearch search(f.settings, f.Host());
  QVERIFY(!search.StartScanSearch("")); // nothing happens for an empty field
  QVERIFY(search.ResultPage().isEmpty());
  QVERIFY(search.StartScanSearch("wald"));
  QCOMPARE(ReadAll(search.ResultPage()), QByteArray("<HTML>\r\n<HEAD>\r\n  <TITLE>Suchergebnisse</TITLE>\r\n</HEAD>\r\n"
                                                    "<BODY BGCOLOR=white>\r\n<H1>Treffer</H1>\r\n<P>Ende</P>\r\n"
                                                    "</BODY>\r\n</HTML>\r\n\r\n"));
}

void TestScanSearch::exclusionIsAPrefix() {
  TestEnvironment env;
  Fixture f;
  WriteFixture(f.root, "PRIV/a.htm", "<p>Haus</p>");
  WriteFixture(f.root, "privat/b.htm", "<p>Haus</p>");
  WriteFixture(f.root, "public/c.htm", "<p>Haus</p>");
  QCOMPARE(ExcludeFolderFor(f.root, "fehlt"), QString());
  QCOMPARE(ExcludeFolderFor(f.root, ""), QString());
  f.settings.ExcludeFolder = ExcludeFolderFor(f.root, "priv");
  QVERIFY(!f.settings.ExcludeFolder.isEmpty());
  ScanSearch search(f.settings, f.Host());
  QVERIFY(search.StartScanSearch("haus"));
  const QByteArray page = ReadAll(search.ResultPage());
  QVERIFY(!page.contains("a.htm"));
  QVERIFY(!page.contains("b.htm")); // the sibling with the same beginning goes too
  QVERIFY(page.contains("public/c.htm"));
  QVERIFY(page.contains(" f\xfcr 3 HTML")); // excluded documents are counted
}

void TestScanSearch::syntaxErrorShowsFirstMessage() {
  TestEnvironment env;
  Fixture f;
  WriteFixture(f.root, "a.htm", "<p>Haus</p>");
  ScanSearch search(f.settings, f.Host());
  env.prompts.ExpectMessage();
  QVERIFY(!search.StartScanSearch("(haus AND"));
  QCOMPARE(env.prompts.Texts(), QStringList{"Syntax error at symbol AND"});
  QCOMPARE(search.FirstError(), QString("Syntax error at symbol AND"));
  QVERIFY(f.shown.isEmpty());
  QVERIFY(QDir(f.work.path()).entryList(QDir::Files).isEmpty());
}

void TestScanSearch::cancelCompletesThePage() {
  TestEnvironment env;
  Fixture f;
  for (const char *n : {"1.htm", "2.htm", "3.htm"})
    WriteFixture(f.root, n, "<p>Haus</p>");
  ScanSearchHost host = f.Host();
  ScanSearch *self = nullptr;
  host.ShowFile = [&](const QString &) {
    QVERIFY(!self->StartScanSearch("baum")); // a second start meanwhile is ignored
    self->Stop();                            // closed at once
  };
  ScanSearch search(f.settings, host);
  self = &search;
  QVERIFY(search.StartScanSearch("haus"));
  const QByteArray page = ReadAll(search.ResultPage());
  QCOMPARE(page.count("<A HREF"), 1);
  QVERIFY(page.contains(" f\xfcr 1 HTML"));
  QVERIFY(page.endsWith("</BODY>\r\n</HTML>\r\n\r\n"));
  QCOMPARE(f.shown, search.ResultPage());
}

void TestScanSearch::saveEnabling() {
  QVERIFY(SaveSearchEnabled(true, "/tmp/@@TRES1.HTM", "/tmp/@@TRES1.HTM"));
  QVERIFY(!SaveSearchEnabled(false, "/tmp/@@TRES1.HTM", "/tmp/@@TRES1.HTM"));
  QVERIFY(!SaveSearchEnabled(true, "/tmp/@@tres1.htm", "/tmp/@@TRES1.HTM"));

  TestEnvironment env;
  QTemporaryDir tmp;
  const QString page = WriteFixture(tmp.path(), "@@TRES1.HTM", "<HTML>neu</HTML>");
  const QString target = WriteFixture(tmp.path(), "alt.htm", "alt");
  env.prompts.ExpectSaveFile(target);
  QCOMPARE(SaveSearchResult(page), target);
  QCOMPARE(ReadAll(target), QByteArray("<HTML>neu</HTML>"));
  env.prompts.ExpectSaveFile(std::nullopt);
  QCOMPARE(SaveSearchResult(page), QString());
}

void TestScanSearch::readAheadGivesTheSamePage() {
  TestEnvironment env;
  Fixture f;
  for (int i = 0; i < 40; ++i)
    WriteFixture(f.root, QString("T%1/s%2.htm").arg(i % 4).arg(i),
                 i % 3 ? QByteArray("<p>Haus</p>") : QByteArray("<p>Baum</p>"));
  WriteFixture(f.root, "Ordner.HTM/innen.htm", "<p>Haus Baum</p>");
  WriteFixture(f.root, "T1x/y.htm", "<p>Haus</p>");
  f.settings.ExcludeFolder = ExcludeFolderFor(f.root, "T1");
  QByteArray pages[3];
  for (int run : {0, 1, 2}) {
    f.settings.ReadAheadThreads = run ? 3 : 0;
    ScanSearch search(f.settings, f.Host());
    if (run == 2) // the walk lists the folders itself: out of step with the read-ahead, which gives up
      search.Walker().Listing = nullptr;
    QVERIFY(search.StartScanSearch("haus AND NOT baum"));
    pages[run] = ReadAll(search.ResultPage());
  }
  QCOMPARE(pages[1], pages[0]);
  QCOMPARE(pages[2], pages[0]);
  QCOMPARE(pages[0].count("<A HREF"), 19); // 26 with Haus alone, 7 of them in T1
}

void TestScanSearch::hitLinesOfAnyName() {
  // The workers make the hit lines the walk writes; escaping and the code
  // page must come out as the walk's own lines.
  TestEnvironment env;
  Fixture f;
  const QStringList names = {"a&b.htm", "\u00dc\"<>.htm", "\u20acuro.htm", "\u65e5\u672c.htm", "back\\slash.htm"};
  for (const QString &name : names)
    WriteFixture(f.root, "T/" + name, "<p>Haus</p>");
  QByteArray pages[2];
  for (int threads : {0, 3}) {
    f.settings.ReadAheadThreads = threads;
    ScanSearch search(f.settings, f.Host());
    QVERIFY(search.StartScanSearch("haus"));
    pages[threads ? 1 : 0] = ReadAll(search.ResultPage());
  }
  QCOMPARE(pages[1], pages[0]);
  const QByteArray t = (f.root + "T/").toUtf8();
  for (const QByteArray &line : {"<A HREF=\"" + t + "a&amp;b.htm\"> " + t + "a&amp;b.htm</A>\r\n",
                                 "<A HREF=\"" + t + "\xdc&quot;&lt;&gt;.htm\"> " + t + "\xdc&quot;&lt;&gt;.htm</A>\r\n",
                                 "<A HREF=\"" + t + "\x80uro.htm\"> " + t + "\x80uro.htm</A>\r\n",
                                 "<A HREF=\"" + t + "&#26085;&#26412;.htm\"> " + t + "&#26085;&#26412;.htm</A>\r\n",
                                 "<A HREF=\"" + t + "back/slash.htm\"> " + t + "back\\slash.htm</A>\r\n"})
    QVERIFY2(pages[1].contains(line), line.constData());
}

QTEST_GUILESS_MAIN(TestScanSearch)
#include "tst_scansearch.moc"
