// The scan search tests documents on their raw bytes (EvaluateRaw); the plain
// evaluation upper-cases a copy and walks it tag by tag (EvaluatePrepared).
// Both must give the same answer on every document.
#include "search/TextSearch/SimpleParser.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>
#include <random>
#include <vector>

class TestScanFastPath : public QObject {
  Q_OBJECT
private slots:
  void agreesWithPlainEvaluation_data();
  void agreesWithPlainEvaluation();
  void agreesOnGeneratedDocuments();
  void readsTheWholeFileWhateverTheSizeHint_data();
  void readsTheWholeFileWhateverTheSizeHint();
};

namespace {

bool Plain(const TParser &p, const QByteArray &document) { return p.EvaluatePrepared(TParser::PrepareText(document)); }

// Filler of a given length without tags or letters of the terms.
QByteArray Filler(int n) { return QByteArray(n, '.'); }

} // namespace

void TestScanFastPath::agreesWithPlainEvaluation_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QByteArray>("document");
  QTest::addColumn<bool>("match");
  // entities are compared as written, never decoded
  QTest::newRow("umlaut entity, lower") << "grüne" << QByteArray("<p>Gr&uuml;ne</p>") << true;
  QTest::newRow("umlaut entity, mixed case") << "GRÜNE" << QByteArray("<p>gR&UuMl;nE</p>") << true;
  // umlauts and ß also match as they stand on the page: Windows-1252 bytes,
  // and UTF-8 on UTF-8 pages, either letter case
  QTest::newRow("umlaut as byte") << "grüne" << QByteArray("<p>Gr\xfcne</p>") << true;
  QTest::newRow("capital umlaut byte") << "grüne" << QByteArray("<p>GR\xdcNE</p>") << true;
  QTest::newRow("query with capital, page lower") << "ÄRGER" << QByteArray("<p>\xe4rger</p>") << true;
  QTest::newRow("sharp s as byte") << "straße"
                                   << QByteArray("<p>STRA\xdf"
                                                 "E</p>")
                                   << true;
  QTest::newRow("sharp s is not y diaeresis") << "straße"
                                              << QByteArray("<p>stra\xff"
                                                            "e</p>")
                                              << false;
  QTest::newRow("ä is not å") << "ärger" << QByteArray("<p>\xe5rger</p>") << false;
  QTest::newRow("UTF-8, undeclared") << "schlüssel" << QByteArray("<p>Schl\xc3\xbcssel</p>") << true;
  QTest::newRow("UTF-8 capital, declared")
      << "Schlüssel" << QByteArray("<meta charset=utf-8><p>SCHL\xc3\x9cSSEL</p>") << true;
  QTest::newRow("UTF-8 sharp s") << "straße"
                                 << QByteArray("<p>Stra\xc3\x9f"
                                               "e</p>")
                                 << true;
  QTest::newRow("UTF-8 bytes on a Windows-1252 page")
      << "schlüssel" << QByteArray("<meta charset=windows-1252><p>Schl\xc3\xbcssel</p>") << false;
  QTest::newRow("UTF-8 bytes on a page that is not UTF-8")
      << "schlüssel" << QByteArray("<p>Schl\xc3\xbcssel \xfc</p>") << false;
  QTest::newRow("UTF-8, in a tag only") << "schlüssel" << QByteArray("<p title='Schl\xc3\xbcssel'>x</p>") << false;
  QTest::newRow("umlaut as numeric entity") << "grüne" << QByteArray("<p>Gr&#252;ne</p>") << false;
  QTest::newRow("letter as numeric entity") << "haus" << QByteArray("<p>&#72;aus</p>") << false;
  QTest::newRow("entity typed in the query") << "&auml;rger" << QByteArray("<p>&Auml;RGER</p>") << true;
  QTest::newRow("sharp s") << "straße" << QByteArray("<p>Stra&szlig;e</p>") << true;
  // only a-z fold; bytes one bit 5 apart are different characters
  QTest::newRow("accented byte, same case") << "café" << QByteArray("<p>CAF\xe9</p>") << true;
  QTest::newRow("accented byte, other case") << "café" << QByteArray("<p>caf\xc9</p>") << false;
  QTest::newRow("@ is not `") << "a@b" << QByteArray("<p>a`b</p>") << false;
  QTest::newRow("[ is not {") << "x[y" << QByteArray("<p>X{Y</p>") << false;
  QTest::newRow("ñ byte is not Ñ byte") << "xñ" << QByteArray("<p>x\xd1</p>") << false;
  // where text is tested
  QTest::newRow("split by a tag") << "'im wald'" << QByteArray("<p>im <b>Wald</b></p>") << false;
  QTest::newRow("tag name") << "body" << QByteArray("<body><p>x</p></body>") << false;
  QTest::newRow("attribute only") << "haus" << QByteArray("<a href=\"haus.htm\">x</a>") << false;
  QTest::newRow("attribute, then text") << "haus" << QByteArray("<a title=haus><b title=HAUS>Haus</b>") << true;
  QTest::newRow("comment") << "haus" << QByteArray("<!-- haus --><p>x</p>") << false;
  QTest::newRow("> inside a comment ends the tag") << "haus" << QByteArray("<!-- a > haus -->x<p>") << true;
  QTest::newRow("after the last <") << "haus" << QByteArray("<p>x</p>Haus") << false;
  QTest::newRow("before an unclosed tag") << "haus" << QByteArray("<p>Haus<br") << true;
  QTest::newRow("text before the first tag") << "haus" << QByteArray("Haus<p>") << true;
  QTest::newRow("inside an unclosed tag") << "haus" << QByteArray("<p>x<a title=haus") << false;
  QTest::newRow("NUL before the term") << "haus" << QByteArray("<p>x\0Haus</p>", 13) << false;
  QTest::newRow("NUL before the closing <") << "haus" << QByteArray("<p>Haus\0</p>", 12) << false;
  QTest::newRow("NUL after the run") << "haus" << QByteArray("<p>Haus</p>\0x", 13) << true;
  QTest::newRow("< in the term") << "'a<b'" << QByteArray("<p>a<b</p>") << false;
  QTest::newRow("> in the term, in text") << "a>b" << QByteArray("<p>a>b</p>") << true;
  QTest::newRow("> in the term, begun in a tag") << "a>b" << QByteArray("<p a>b>c</p>") << false;
  QTest::newRow("one letter") << "x" << QByteArray("<x>X<") << true;
  QTest::newRow("empty document") << "x" << QByteArray() << false;
  // a long document goes through the wide comparisons, with the term across their steps
  for (int at : {0, 1, 15, 16, 17, 31, 40}) {
    const QByteArray text = "<p>" + Filler(at) + "Leuchtturm" + Filler(40) + "</p>";
    QTest::newRow(qPrintable(QString("term at %1").arg(at))) << "leuchtturm" << text << true;
    QTest::newRow(qPrintable(QString("term at %1, in a tag").arg(at)))
        << "leuchtturm" << QByteArray("<p " + Filler(at) + "Leuchtturm" + Filler(40) + ">x<") << false;
  }
  QTest::newRow("term at the very end") << "turm" << QByteArray("<p>" + Filler(60) + "Turm<") << true;
  QTest::newRow("almost the term, then the term")
      << "leuchtturm" << QByteArray("<p>Leuchttur Leuchtturn LEUCHTTURM" + Filler(30) + "<") << true;
  // operators: the raw test's misses must be exact, or NOT and OR go wrong
  QTest::newRow("NOT a term only in a tag") << "NOT haus" << QByteArray("<haus>Baum</haus>") << true;
  QTest::newRow("NOT a term only after the last <") << "NOT haus" << QByteArray("<p>Baum</p>Haus") << true;
  QTest::newRow("OR of two misses") << "haus OR baum" << QByteArray("<p title='haus baum'>x</p>") << false;
  QTest::newRow("OR with NOT") << "wald OR NOT 'haus baum'" << QByteArray("<p>Haus <i>Baum</i></p>") << true;
  QTest::newRow("a term inside another") << "grüne AND grün" << QByteArray("<p>gr&uuml;ne gr\xfcn</p>") << true;
}

void TestScanFastPath::agreesWithPlainEvaluation() {
  QFETCH(QString, query);
  QFETCH(QByteArray, document);
  QFETCH(bool, match);
  TParser p;
  p.SetText(query);
  p.Parse();
  QVERIFY(p.Errors().isEmpty());
  QCOMPARE(Plain(p, document), match);
  QCOMPARE(p.EvaluateRaw(document.constData(), document.size()), match);
}

void TestScanFastPath::agreesOnGeneratedDocuments() {
  // Few bytes, many tags, both letter cases, entity pieces and NULs, so the
  // edge cases meet each other.
  static const char alphabet[] = {'<', '>', 'a',  'A',    'b',    'B', ' ',    '&',    ';',   'u',
                                  'm', 'l', '\0', '\xe4', '\xc4', 'X', '\xc3', '\xa4', '\x84'};
  const QStringList queries = {"a", "ab", "'a b'", "'a>b'", "ba AND NOT a", "aab OR b", "&auml;", "ä", "'b a'"};
  std::vector<TParser> parsers(queries.size());
  for (int q = 0; q < queries.size(); ++q) {
    parsers[q].SetText(queries[q]);
    parsers[q].Parse();
    QVERIFY(parsers[q].Errors().isEmpty());
  }
  std::mt19937 random(4711);
  for (int round = 0; round < 4000; ++round) {
    QByteArray document(int(random() % 90), Qt::Uninitialized);
    for (char &c : document)
      c = alphabet[random() % sizeof alphabet];
    for (int q = 0; q < queries.size(); ++q)
      if (parsers[q].EvaluateRaw(document.constData(), document.size()) != Plain(parsers[q], document))
        QFAIL(qPrintable(queries[q] + " on " + document.toPercentEncoding()));
  }
}

void TestScanFastPath::readsTheWholeFileWhateverTheSizeHint_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<qint64>("hint");
  for (int size : {0, 10000}) // less and more than one first read
    for (qint64 hint : {qint64(-1), qint64(0), qint64(5), qint64(size), qint64(size) + 1, qint64(100000)})
      QTest::addRow("%d bytes, hint %lld", size, hint) << size << hint;
}

void TestScanFastPath::readsTheWholeFileWhateverTheSizeHint() {
  QFETCH(int, size);
  QFETCH(qint64, hint);
  QTemporaryDir tmp;
  QByteArray bytes(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i)
    bytes[i] = char(i * 7 % 251);
  const QString path = WriteFixture(tmp.path(), "a.htm", bytes);
  QByteArray buffer("old contents");
  QVERIFY(TParser::ReadDocument(path, buffer, hint));
  QCOMPARE(buffer, bytes);
  QVERIFY(!TParser::ReadDocument(tmp.path() + "/missing.htm", buffer, hint));
  QVERIFY(buffer.isEmpty());
}

QTEST_GUILESS_MAIN(TestScanFastPath)
#include "tst_scanfastpath.moc"
