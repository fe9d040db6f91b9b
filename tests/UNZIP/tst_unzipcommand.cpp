// The author command --unzip: listing, extraction with a summary, and the
// exit status.

#include "TestSupport.h"
#include "UNZIP/UnzipCommand.h"
#include "ZipFixture.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

class TestUnzipCommand : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;

  struct Run {
    int status;
    QStringList lines;
    QString errors;
  };
  static Run Call(const QStringList &args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int status = RunUnzipCommand(args, o, e);
    return {status, out.split('\n', Qt::SkipEmptyParts), err};
  }

private slots:
  void listsWithoutTarget() {
    const QString zip =
        WriteFixture(tmp.path(), "l.zip", BuildZip({Stored("a.txt", "aaa"), Deflated("d/b.txt", "bb")}));
    const Run r = Call({"--unzip", zip});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.lines.size(), 3);
    QCOMPARE(r.lines[0], QStringLiteral("2002-06-19 22:22\t3\t3\tSTOR\ta.txt"));
    QVERIFY(r.lines[1].endsWith("\tDEF\td/b.txt"));
    QVERIFY(r.lines[2].startsWith("2 Einträge, "));
    QVERIFY(!QFile::exists(tmp.filePath("a.txt")));
  }

  void extractsAndReportsFailures() {
    FixtureEntry bad = Stored("bad.txt", "x");
    bad.crc ^= 1;
    const QString zip =
        WriteFixture(tmp.path(), "e.zip", BuildZip({Stored("ok.txt", "ok"), bad, Stored("../../escape.txt", "e")}));
    const QString to = tmp.filePath("ziel");
    const Run r = Call({"--unzip", zip, "--to", to});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.lines.size(), 4);
    QCOMPARE(r.lines[0], "entpackt\tok.txt\t" + to + "/ok.txt");
    QVERIFY(r.lines[1].startsWith("CRC-Fehler\tbad.txt"));
    QCOMPARE(r.lines[2], "entpackt\t../../escape.txt\t" + to + "/escape.txt");
    QCOMPARE(r.lines[3], QStringLiteral("2 Dateien entpackt, 1 fehlgeschlagen"));
    QCOMPARE(ReadAll(to + "/ok.txt"), QByteArray("ok"));
    QVERIFY(!QFile::exists(to + "/bad.txt"));
  }

  void cleanExtractionExitsZero() {
    const QString zip = WriteFixture(tmp.path(), "c.zip", BuildZip({Folder("d/"), Stored("d/x.txt", "x")}));
    const Run r = Call({"--unzip", zip, "--to", tmp.filePath("sauber")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.lines.last(), QStringLiteral("1 Dateien entpackt, 0 fehlgeschlagen"));
  }

  void errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("missing archive") << QStringList{"--unzip", "/nicht/da.zip"} << 1;
    QTest::newRow("no archive name") << QStringList{"--unzip"} << 2;
    QTest::newRow("unknown option") << QStringList{"--unzip", "a.zip", "--weird"} << 2;
  }
  void errors() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    const Run r = Call(args);
    QCOMPARE(r.status, status);
    QVERIFY(!r.errors.isEmpty());
  }
};

QTEST_MAIN(TestUnzipCommand)
#include "tst_unzipcommand.moc"
