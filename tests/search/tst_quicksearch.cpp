// The quick search window and its data.
#include "search/uIndex.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Disc {
  QTemporaryDir tmp;
  QString root;
  Disc() {
    root = tmp.path() + "/";
    WriteFixture(root, "Index/File.iDB", "a.htm\tErste\r\nsub\\b.htm\tZweite\r\nc.htm\t\r\n");
    WriteFixture(root, "Index/Link.iDB",
                 "Haus\t1\t2\r\nhaus\t1\t1\r\nHaus\t2\t9\r\nHaus\t3\t5\r\n\xc4rger\t2\t1\r\n\xe4rger\t3\t1\r\n"
                 "Geist\t7\t1\r\n1999\t1\t1\r\n");
    WriteFixture(root, "Index/Keyword.iDB",
                 "1999\r\n\xe4rger\r\n\xc4rger\r\nGeist\r\nhaus\r\nHaus\r\n\xdf"
                 "e\r\n");
    WriteFixture(root, "a.htm", "<p>Haus</p>");
    WriteFixture(root, "sub/b.htm", "<p>Haus</p>");
    WriteFixture(root, "c.htm", "<p>Haus</p>");
  }
  IndexFormHost Host(QStringList *log) {
    IndexFormHost h;
    h.RootFolder = root;
    h.IndexFolder = root + "Index";
    h.Target = "Inhalt";
    h.LoadPageInFrame = [log](const QString &t, const QString &f) { *log << "load " + t + " " + f; };
    h.FindInTarget = [log](const QString &t, const QString &k) { *log << "find " + t + " " + k; };
    h.VisibilityChanged = [log](bool v) { *log << (v ? "down" : "up"); };
    return h;
  }
};

QStringList Items(QListView *list) {
  QStringList out;
  for (int i = 0; i < list->model()->rowCount(); ++i)
    out << list->model()->index(i, 0).data().toString();
  return out;
}

QStringList Column(QTableView *grid, int c) {
  QStringList out;
  for (int r = 0; r < grid->model()->rowCount(); ++r)
    out << grid->model()->index(r, c).data().toString();
  return out;
}

QString Header(QTableView *grid, int c) { return grid->model()->headerData(c, Qt::Horizontal).toString(); }
} // namespace

class TestQuickSearch : public QObject {
  Q_OBJECT
private slots:
  void prefixLookup_data();
  void prefixLookup();
  void indexLinesAsRead_data();
  void indexLinesAsRead();
  void resultsSortedAndFiltered();
  void manyResultsAsReread();
  void windowListsAndOpens();
  void capitalsOnly();
  void typeAhead();
  void missingIndex();
  void gridFillsThePanel();
};

void TestQuickSearch::prefixLookup_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("found");
  QTest::newRow("lower-cases A-Z") << "HAU" << 4;
  QTest::newRow("blanks trimmed") << "  geis " << 3;
  QTest::newRow("umlaut case must agree") << "\u00e4rg" << 1;
  QTest::newRow("capital umlaut") << "\u00c4rg" << 2;
  QTest::newRow("no entry") << "xyz" << -1;
  QTest::newRow("blank") << "   " << -1;
  QTest::newRow("a character no keyword holds") << "\u03a9" << -1;
  QTest::newRow("longer than the entry") << "geistreich" << -1;
}

void TestQuickSearch::prefixLookup() {
  QFETCH(QString, text);
  QFETCH(int, found);
  const QStringList list = {"1999", "\u00e4rger", "\u00c4rger", "Geist", "haus", "Haus"};
  QCOMPARE(QuickSearchIndex::FindKeywordPrefix(list, text), found);
  // the same over the bytes of Keyword.iDB, as the window searches its list
  IndexLines lines;
  lines.SetBytes("1999\r\n\xe4rger\r\n\xc4rger\r\nGeist\r\nhaus\r\nHaus");
  QCOMPARE(QuickSearchIndex::FindKeywordPrefix(lines, {0, 1, 2, 3, 4, 5}, text), found);
}

// Index files kept as bytes give the lines the reader of the files gives.
void TestQuickSearch::indexLinesAsRead_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("CR LF, LF, last line without") << QByteArray("a\tTitel\r\nb\nc");
  QTest::newRow("last line with CR LF") << QByteArray("a\r\n");
  QTest::newRow("empty lines") << QByteArray("\r\n\n\r\nx");
  QTest::newRow("CR without LF at the end") << QByteArray("x\r\ny\r");
  QTest::newRow("CR inside a line") << QByteArray("x\ry\r\n");
  QTest::newRow("nothing") << QByteArray();
}

void TestQuickSearch::indexLinesAsRead() {
  QFETCH(QByteArray, bytes);
  IndexLines lines;
  lines.SetBytes(bytes);
  QStringList got;
  for (int i = 0; i < lines.Count(); ++i)
    got << lines.Text(i);
  QCOMPARE(got, SplitIndexLines(bytes));
}

void TestQuickSearch::resultsSortedAndFiltered() {
  Disc d;
  QuickSearchIndex index;
  index.Load(IndexPaths::In(d.root + "Index"));
  const QList<QuickSearchRow> rows = index.Results("Haus");
  QStringList got;
  for (const QuickSearchRow &r : rows)
    got << r.Document + "|" + r.Title + "|" + r.Count;
  QCOMPARE(got, (QStringList{"sub\\b.htm|Zweite|9", "c.htm||5", "a.htm|Erste|2"}));
  QCOMPARE(index.Results("haus").size(), 1); // the other form is its own keyword
  QVERIFY(index.Results("Geist").isEmpty()); // document 7 does not exist
  QCOMPARE(index.Keywords(true), (QStringList{"\u00c4rger", "Geist", "Haus"}));

  QList<QuickSearchRow> numeric = {{"a", "", "9"}, {"b", "", "10"}, {"c", "", "100"}};
  QuickSearchIndex::SortByCount(numeric);
  QCOMPARE(numeric.first().Count, QString("100"));
}

// Many documents of one keyword: the order is that of sorting the rows read
// from the files again, documents of equal counts in file order.
void TestQuickSearch::manyResultsAsReread() {
  QTemporaryDir tmp;
  QByteArray files, links;
  for (int doc = 1; doc <= 400; ++doc)
    files += "s" + QByteArray::number(doc) + ".htm\tSeite " + QByteArray::number(doc) + "\r\n";
  quint32 seed = 7;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int doc = 1; doc <= 500; ++doc) { // the last hundred lie beyond File.iDB
    QByteArray count = QByteArray::number(1 + next() % 20);
    if (doc % 37 == 0)
      count.prepend("0");
    links += "oft\t" + QByteArray::number(doc) + "\t" + count + "\r\n";
    links += "riesig\t" + QByteArray::number(501 - doc) + "\t" + (doc == 9 ? "2000000000" : count) + "\r\n";
  }
  WriteFixture(tmp.path(), "File.iDB", files);
  WriteFixture(tmp.path(), "Link.iDB", links);
  WriteFixture(tmp.path(), "Keyword.iDB", "oft\r\nriesig\r\n");
  QuickSearchIndex index;
  const IndexPaths paths = IndexPaths::In(tmp.path());
  index.Load(paths);
  const QStringList fileTable = ReadIndexLines(paths.File);
  for (const QString &keyword : {QString("oft"), QString("riesig")}) {
    QList<QuickSearchRow> expected;
    for (const Occurrence &o : ScanLinkFile(paths.Link, keyword))
      if (o.FileNumber <= fileTable.size()) {
        const FileEntry f = SplitFileLine(fileTable[o.FileNumber - 1]);
        expected.append({f.Path, f.Title, o.Count});
      }
    QuickSearchIndex::SortByCount(expected);
    const QList<QuickSearchRow> got = index.Results(keyword);
    QCOMPARE(got.size(), 400);
    for (int i = 0; i < got.size(); ++i)
      if (got[i].Document != expected[i].Document || got[i].Count != expected[i].Count)
        QFAIL(qPrintable(QString("%1, row %2: %3 %4 against %5 %6")
                             .arg(keyword)
                             .arg(i)
                             .arg(got[i].Document, got[i].Count, expected[i].Document, expected[i].Count)));
  }
}

void TestQuickSearch::windowListsAndOpens() {
  TestEnvironment env;
  Disc d;
  QStringList log;
  TIndexForm form(d.Host(&log));
  QCOMPARE(form.windowTitle(), QString("Schnellsuche"));
  QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
  form.Toggle();
  QVERIFY(form.isVisible());
  QCOMPARE(form.width(), 470);
  QCOMPARE(form.height(), 280);
  QCOMPARE(form.geometry().top(), 0);
  QCOMPARE(log, QStringList{"down"});
  QCOMPARE(Items(form.theList).size(), 7);
  QVERIFY(form.ImmediateLoad->isChecked());

  log.clear();
  form.SetKeywordRow(5); // Haus
  QCOMPARE(form.CurrentKeyword, QString("Haus"));
  QCOMPARE(Column(form.SelectFile, 2), (QStringList{"9", "5", "2"}));
  QCOMPARE(form.SelectFile->currentIndex().row(), 0);
  QCOMPARE(log, (QStringList{"load Inhalt " + d.root + "sub/b.htm", "find Inhalt Haus"}));

  // choosing another row opens it
  log.clear();
  form.SelectFile->setCurrentIndex(form.Results->index(2, 0));
  QCOMPARE(log, (QStringList{"load Inhalt " + d.root + "a.htm", "find Inhalt Haus"}));

  // without ImmediateLoad the first row is selected but not opened
  log.clear();
  form.ImmediateLoad->setChecked(false);
  form.SetKeywordRow(1); // ärger
  QCOMPARE(Column(form.SelectFile, 0), QStringList{"c.htm"});
  QVERIFY(log.isEmpty());

  // a keyword whose documents all lie beyond File.iDB leaves the grid empty
  form.SetKeywordRow(3); // Geist
  QCOMPARE(form.Results->rowCount(), 0);
  form.SelectFileClick();
  QVERIFY(log.isEmpty());

  form.close();
  QVERIFY(!form.isVisible());
  QCOMPARE(log, QStringList{"up"});
}

void TestQuickSearch::capitalsOnly() {
  TestEnvironment env;
  Disc d;
  QStringList log;
  TIndexForm form(d.Host(&log));
  form.show();
  form.SetKeywordRow(5);
  const int rows = form.Results->rowCount();
  form.CapitalsOnly->click();
  // digits, lower-case letters and ß go; the grid stays
  QCOMPARE(Items(form.theList), (QStringList{"\u00c4rger", "Geist", "Haus"}));
  QCOMPARE(form.Results->rowCount(), rows);
}

void TestQuickSearch::typeAhead() {
  TestEnvironment env;
  Disc d;
  QStringList log;
  TIndexForm form(d.Host(&log));
  form.show();
  QTest::keyClicks(form.SearchEdit, "HAU");
  QVERIFY(form.SyncTimer.isActive()); // fires 200 ms after the last key
  form.SyncTimerTimer();
  QVERIFY(!form.SyncTimer.isActive());
  QCOMPARE(form.theList->currentIndex().data().toString(), QString("haus"));
  QCOMPARE(form.CurrentKeyword, QString("haus"));

  form.SearchEdit->setText(QString::fromUtf8("Ärg"));
  form.SyncTimerTimer();
  QCOMPARE(form.CurrentKeyword, QString::fromUtf8("Ärger"));
}

void TestQuickSearch::missingIndex() {
  TestEnvironment env;
  Disc d;
  QFile::remove(d.root + "Index/Keyword.iDB");
  QStringList log;
  TIndexForm form(d.Host(&log));
  env.prompts.ExpectMessage();
  form.show();
  QCOMPARE(env.prompts.Texts(), QStringList{"Index-Datenbank konnte nicht geladen werden!"});
  QCOMPARE(form.Keywords->rowCount(), 0);
}

void TestQuickSearch::gridFillsThePanel() {
  TestEnvironment env;
  Disc d;
  QStringList log;
  TIndexForm form(d.Host(&log));
  form.show();
  QCOMPARE(Header(form.SelectFile, 0), QString("Dokument"));
  QCOMPARE(Header(form.SelectFile, 1), QString("Titel"));
  QCOMPARE(Header(form.SelectFile, 2), QString("Anzahl"));
  form.Panel2->resize(300, 200);
  QCOMPARE(form.SelectFile->geometry(), QRect(6, 83, 288, 111));
  QCOMPARE(form.SelectFile->columnWidth(0), 119);
  QCOMPARE(form.SelectFile->columnWidth(2), 50);
  form.Panel2->resize(100, 200); // narrow: thirds
  QCOMPARE(form.SelectFile->columnWidth(1), 88 / 3);
}

QTEST_MAIN(TestQuickSearch)
#include "tst_quicksearch.moc"
