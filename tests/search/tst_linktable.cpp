// Link.iDB held in memory against reading the file again.
#include "search/LinkTable.h"

#include "TestSupport.h"
#include "platform/Errors.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

class TestLinkTable : public QObject {
  Q_OBJECT
private slots:
  void linkTableMatchesRereading();
  void largeTableMatchesRereading_data();
  void largeTableMatchesRereading();
  void lookupDoesNotWaitForLayoutThread();
};

void TestLinkTable::linkTableMatchesRereading() {
  QTemporaryDir tmp;
  const QByteArray bytes =
      "Haus\t2\t1\r\nhaus\t1\t4\r\nHaus\t1\t7\r\nkaputt\r\nHaus\t0\t1\r\nM\xfcll\t3\t2\r\nHaus\t3\t5";
  const QString path = WriteFixture(tmp.path(), "Link.iDB", bytes);
  LinkTable table;
  table.Load(path);
  for (const QString &k : {QString("Haus"), QString("haus"), QString("M\u00fcll"), QString("fehlt")}) {
    QList<Occurrence> a = table.Find(k), b = ScanLinkFile(path, k);
    QCOMPARE(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
      QCOMPARE(a[i].FileNumber, b[i].FileNumber);
      QCOMPARE(a[i].Count, b[i].Count);
    }
  }
  QCOMPARE(table.Find("Haus").size(), 3);
  QCOMPARE(table.Find("Haus").last().Count, QString("5"));
  QVERIFY_THROWS_EXCEPTION(EInOutError, table.Load(tmp.path() + "/none"));
}

namespace {
// The rows of keyword, in the table and on re-reading the file; empty when they agree.
QString Differs(const LinkTable &table, const QString &path, const QString &keyword) {
  const QList<Occurrence> a = table.Find(keyword), b = ScanLinkFile(path, keyword);
  if (a.size() != b.size())
    return QString("%1: %2 rows against %3").arg(keyword).arg(a.size()).arg(b.size());
  for (int i = 0; i < a.size(); ++i)
    if (a[i].FileNumber != b[i].FileNumber || a[i].Count != b[i].Count)
      return QString("%1, row %2: %3/%4 against %5/%6")
          .arg(keyword)
          .arg(i)
          .arg(a[i].FileNumber)
          .arg(a[i].Count)
          .arg(b[i].FileNumber)
          .arg(b[i].Count);
  return {};
}

// A large file read in pieces by several threads: keywords of every line and
// of a few, listed in Keyword.iDB or not, long ones alike in their first
// bytes, numbers out of order and at their limit, counts with leading zeros,
// lines the builder never writes.
QByteArray BigFile() {
  QByteArray big;
  quint32 seed = 1;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const QByteArray odd[] = {"Donaudampfschifffahrtsgesellschaft",
                            "Donaudampfschifffahrtskapit\xe4n",
                            "zwanzig_Zeichen_lang",
                            "zwanzig_Zeichen_lang!",
                            "ab",
                            QByteArray("ab\0", 3),
                            ""};
  for (int line = 0; line < 700000; ++line) {
    const quint32 r = next();
    const QByteArray keyword = r % 3 == 0    ? "\xfc"
                                               "berall"
                               : r % 5 == 0  ? "selten"
                               : r % 11 == 0 ? odd[r / 11 % std::size(odd)]
                               : r % 13 == 0 ? "Wort" + QByteArray::number(1000 + r / 13 % 119000) // rare ones
                                             : "Wort" + QByteArray::number(r % 997);
    const int number = r % 1000 == 0 ? 2147483647 : 1 + int(next() % 100000);
    QByteArray count = QByteArray::number(1 + next() % 300);
    if (r % 89 == 0)
      count.prepend(r % 2 ? "0" : "00");
    if (r % 1009 == 0)
      count += r % 2 ? "\t4" : "\r"; // a third field; CR CR LF
    big += keyword + '\t' + QByteArray::number(number) + '\t' + count + (r % 7 ? "\r\n" : "\n");
  }
  big += "selten\t5\t1"; // the last line without a line end
  return big;
}

// Some keywords listed (twice, too), others not, one listed that is not
// there: überall is number 0, Wort996 in the list's second group.
QByteArray SomeListed() {
  QByteArray some = "\xfc"
                    "berall\r\nfehlt\r\nDonaudampfschifffahrtsgesellschaft\r\n\r\nab\r\n";
  for (int i = 0; i < 997; i += 2)
    some += "Wort" + QByteArray::number(i) + "\r\n";
  return some + "Wort4\r\nWort6";
}
} // namespace

void TestLinkTable::largeTableMatchesRereading_data() {
  QTest::addColumn<QByteArray>("known");
  QTest::addColumn<QByteArray>("threads");
  QTest::addColumn<bool>("lazy"); // groups laid out only by their first lookup
  QTest::newRow("no keyword list, 4 threads") << QByteArray() << QByteArray("4") << false;
  const QByteArray some = SomeListed();
  QTest::newRow("part listed, 4 threads") << some << QByteArray("4") << false;
  QTest::newRow("part listed, 1 thread") << some << QByteArray("1") << false;
  QTest::newRow("part listed, 4 threads, laid out at lookup") << some << QByteArray("4") << true;
  // a list of over 1 MB is placed by the reading threads, a line twice too
  QByteArray large = "selten\r\nWort5\r\n";
  for (int i = 0; i < 120000; ++i) // the file's keywords spread over the list
    large += "Wort" + QByteArray::number(i * 7919 % 120000) + "\r\n";
  large += "\xfc"
           "berall";
  QTest::newRow("large list, 4 threads") << large << QByteArray("4") << false;
}

void TestLinkTable::largeTableMatchesRereading() {
  QFETCH(QByteArray, known);
  QFETCH(QByteArray, threads);
  QFETCH(bool, lazy);
  QTemporaryDir tmp;
  const QByteArray big = BigFile();
  const QString bigPath = WriteFixture(tmp.path(), "Big.iDB", big);
  qputenv("LUMARIX_LINK_THREADS", threads);
  if (lazy)
    qputenv("LUMARIX_LINK_LAZY", "1");
  LinkTable table;
  table.Load(bigPath, known);
  qunsetenv("LUMARIX_LINK_THREADS");
  qunsetenv("LUMARIX_LINK_LAZY");
  if (lazy) { // the layout threads held back: a lookup lays out its own group, and only that
    QVERIFY(!table.LaidOut("\u00fcberall"));
    QVERIFY(!table.LaidOut("Wort996"));
    QCOMPARE(Differs(table, bigPath, "\u00fcberall"), QString());
    QVERIFY(table.LaidOut("\u00fcberall"));
    QVERIFY(!table.LaidOut("Wort996"));
  }
  QStringList keywords = {"\u00fcberall",
                          "selten",
                          "Wort4",
                          "Wort5",
                          "Wort996",
                          "fehlt",
                          "Donaudampfschifffahrtsgesellschaft",
                          "Donaudampfschifffahrtskapit\u00e4n",
                          "zwanzig_Zeichen_lang",
                          "zwanzig_Zeichen_lang!",
                          "ab",
                          QString("ab") + QChar(0),
                          ""};
  for (int i = 0; i < 997; i += 37)
    keywords << "Wort" + QString::number(i);
  for (const QByteArray &line : big.left(400000).split('\n'))
    if (line.startsWith("Wort") && line.indexOf('\t') > 7 && keywords.size() < 70)
      keywords << QString::fromLatin1(line.left(line.indexOf('\t')));
  for (const QString &k : keywords)
    if (const QString d = Differs(table, bigPath, k); !d.isEmpty())
      QFAIL(qPrintable(d));
  QCOMPARE(table.Find("selten").last().Count, QString("1"));
  QVERIFY(table.Find("Wort5").size() > 300);
}

// A layout thread the system holds back in the middle of the clicked
// keyword's group must not hold up the click: the lookup lays the group out
// itself, and the thread's own layout, finished later, changes nothing.
void TestLinkTable::lookupDoesNotWaitForLayoutThread() {
  QTemporaryDir tmp;
  const QByteArray big = BigFile();
  const QString bigPath = WriteFixture(tmp.path(), "Big.iDB", big);
  QSemaphore taken, release;
  std::atomic<bool> holding{true}, timedOut{false};
  LinkTable::SetLayoutHold([&](quint32 group) {
    if (group != 0)
      return;
    taken.release();
    timedOut = !release.tryAcquire(1, 20000); // a lookup that waits for this thread fails instead of hanging
    holding = false;
  });
  qputenv("LUMARIX_LINK_THREADS", "4");
  {
    LinkTable table;
    table.Load(bigPath, SomeListed());
    qunsetenv("LUMARIX_LINK_THREADS");
    QVERIFY(taken.tryAcquire(1, 20000)); // a layout thread has group 0 in hand
    QVERIFY(!table.LaidOut("\u00fcberall"));
    QCOMPARE(Differs(table, bigPath, "\u00fcberall"), QString());
    QVERIFY(holding);
    release.release();
    for (const QString &k : {QString("\u00fcberall"), QString("Wort0"), QString("Wort996"), QString("selten")})
      QCOMPARE(Differs(table, bigPath, k), QString());
    table.Settle();
    QVERIFY(!timedOut);
    QCOMPARE(Differs(table, bigPath, "\u00fcberall"), QString());
  }
  LinkTable::SetLayoutHold({});
}

QTEST_GUILESS_MAIN(TestLinkTable)
#include "tst_linktable.moc"
