// Link.iDB held in memory against reading the file again.
#include "search/LinkTable.h"

#include "TestSupport.h"
#include "platform/Errors.h"

#include <QTemporaryDir>
#include <QtTest>

class TestLinkTable : public QObject {
  Q_OBJECT
private slots:
  void linkTableMatchesRereading();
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

  // A large file read in pieces: keywords of every line and of a few, numbers
  // out of order and at their limit, counts with leading zeros.
  QByteArray big;
  quint32 seed = 1;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int line = 0; line < 700000; ++line) {
    const quint32 r = next();
    const QByteArray keyword = r % 3 == 0   ? "\xfc"
                                              "berall"
                               : r % 5 == 0 ? "selten"
                                            : "Wort" + QByteArray::number(r % 997);
    const int number = r % 1000 == 0 ? 2147483647 : 1 + int(next() % 100000);
    QByteArray count = QByteArray::number(1 + next() % 300);
    if (r % 89 == 0)
      count.prepend("00");
    big += keyword + '\t' + QByteArray::number(number) + '\t' + count + (r % 7 ? "\r\n" : "\n");
  }
  big += "selten\t5\t1"; // the last line without a line end
  const QString bigPath = WriteFixture(tmp.path(), "Big.iDB", big);
  table.Load(bigPath);
  for (const QString &k : {QString("\u00fcberall"), QString("selten"), QString("Wort5")}) {
    const QList<Occurrence> a = table.Find(k), b = ScanLinkFile(bigPath, k);
    QCOMPARE(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
      if (a[i].FileNumber != b[i].FileNumber || a[i].Count != b[i].Count)
        QFAIL(qPrintable(QString("%1, row %2: %3/%4 against %5/%6")
                             .arg(k)
                             .arg(i)
                             .arg(a[i].FileNumber)
                             .arg(a[i].Count)
                             .arg(b[i].FileNumber)
                             .arg(b[i].Count)));
  }
  QCOMPARE(table.Find("selten").last().Count, QString("1"));
}

QTEST_GUILESS_MAIN(TestLinkTable)
#include "tst_linktable.moc"
