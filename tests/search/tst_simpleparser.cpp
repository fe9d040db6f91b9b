#include "search/TextSearch/SimpleParser.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSimpleParser : public QObject {
  Q_OBJECT
private slots:
  void messages_data();
  void messages();
  void postfixAndTerms();
  void evaluation_data();
  void evaluation();
  void everyTermTestedOnceFromFile();
  void stack();
  void preparedTextUpperCasesOnlyAZ();
};

void TestSimpleParser::messages_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("errors");
  QTest::newRow("valid") << "haus AND (baum OR NOT 'grüne Wiese')" << QStringList{};
  QTest::newRow("operator first") << "AND haus" << QStringList{"Syntax error at symbol AND"};
  QTest::newRow("trailing AND") << "haus and" << QStringList{"Syntax error at symbol AND"};
  QTest::newRow("trailing OR") << "haus or" << QStringList{"Syntax error at symbol OR"};
  QTest::newRow("two words") << "haus baum" << QStringList{"Syntax error"};
  QTest::newRow("three words") << "haus baum wald" << QStringList{"Syntax error"};
  QTest::newRow("NOT alone") << "NOT" << QStringList{"Syntax error at symbol NOT"};
  QTest::newRow("blanks only") << "   " << QStringList{"Syntax error at symbol "};
  QTest::newRow("unclosed") << "(haus OR baum" << QStringList{"Missing right parentesis"};
  QTest::newRow("surplus right") << "haus)" << QStringList{"Syntax error"};
  QTest::newRow("empty parentheses") << "()" << QStringList{"Syntax error at symbol "};
  QTest::newRow("quoted operator is an operator") << "haus 'or'" << QStringList{"Syntax error at symbol OR"};
  QTest::newRow("punctuation inside a word") << "a(b" << QStringList{};
}

void TestSimpleParser::messages() {
  QFETCH(QString, query);
  QFETCH(QStringList, errors);
  TParser p;
  p.SetText(query);
  p.Parse();
  QCOMPARE(p.Errors(), errors);
}

void TestSimpleParser::postfixAndTerms() {
  TParser p;
  p.SetText("Haus OR baum AND NOT haus");
  p.Parse();
  QVERIFY(p.Errors().isEmpty());
  QCOMPARE(p.Terms(), (QStringList{"HAUS", "BAUM"}));
  QList<int> kinds, terms;
  for (const TPostfixEntry &e : p.Postfix()) {
    kinds << int(e.Kind);
    terms << (e.Kind == TToken::Word ? e.Term : -1);
  }
  // HAUS BAUM HAUS NOT AND OR
  QCOMPARE(kinds, (QList<int>{0, 0, 0, 4, 2, 3}));
  QCOMPARE(terms, (QList<int>{0, 1, 0, -1, -1, -1}));

  // an unterminated quote takes in the NUL after the text
  p.SetText("'offen ende");
  p.Parse();
  QCOMPARE(p.Terms(), QStringList{QString("OFFEN ENDE") + QChar(0)});
  p.SetText("''");
  p.Parse();
  QCOMPARE(p.Terms(), QStringList{QString("'") + QChar(0)});
}

void TestSimpleParser::evaluation_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QByteArray>("document");
  QTest::addColumn<bool>("match");
  const QByteArray doc = "<html><body><p>Das Haus steht im Wald.</p><p>Gr&uuml;ne Wiese</p></body>";
  QTest::newRow("word inside a longer word") << "aus" << doc << true;
  QTest::newRow("AND") << "haus AND wald" << doc << true;
  QTest::newRow("AND fails") << "haus AND baum" << doc << false;
  QTest::newRow("OR") << "baum OR wald" << doc << true;
  QTest::newRow("NOT") << "NOT baum" << doc << true;
  QTest::newRow("precedence") << "baum AND haus OR wald" << doc << true;
  QTest::newRow("parentheses") << "baum AND (haus OR wald)" << doc << false;
  QTest::newRow("repeated term") << "haus AND NOT HAUS" << doc << false;
  QTest::newRow("phrase") << "'haus steht'" << doc << true;
  QTest::newRow("phrase with other spacing") << "'haus  steht'" << doc << false;
  QTest::newRow("phrase across a line break") << "'haus steht'" << QByteArray("<p>Haus\r\nsteht</p>") << false;
  QTest::newRow("phrase across a tag") << "'im wald'" << QByteArray("<p>im <b>Wald</b></p>") << false;
  QTest::newRow("unterminated quote") << "'haus" << doc << false;
  QTest::newRow("umlaut as entity, any case") << "grüne" << doc << true;
  QTest::newRow("umlaut as upper entity") << "GRÜNE" << QByteArray("<p>GR&UUML;NE</p>") << true;
  // the umlaut as it stands on the page is found too
  QTest::newRow("umlaut as byte") << "grüne" << QByteArray("<p>Gr\xfcne Wiese</p>") << true;
  QTest::newRow("after the last <") << "ende" << QByteArray("<p>x</p>Das Ende") << false;
  QTest::newRow("before an unclosed tag") << "ende" << QByteArray("<p>Das Ende<br") << true;
  QTest::newRow("inside a tag") << "body" << doc << false;
  QTest::newRow("NUL ends the text") << "hinten" << QByteArray("<p>vorn\0hinten</p>", 19) << false;
  QTest::newRow("> outside a tag is text") << "a>b" << QByteArray("<p>a>b</p>") << true;
  QTest::newRow("script text counts") << "alert" << QByteArray("<script>alert(1)</script>") << true;
}

void TestSimpleParser::evaluation() {
  QFETCH(QString, query);
  QFETCH(QByteArray, document);
  QFETCH(bool, match);
  QTemporaryDir tmp;
  const QString path = WriteFixture(tmp.path(), "doc.htm", document);
  TParser p;
  p.SetText(query);
  p.Parse();
  QVERIFY(p.Errors().isEmpty());
  QCOMPARE(p.Evaluate(path), match);
  QCOMPARE(p.EvaluateBytes(document), match);
}

void TestSimpleParser::everyTermTestedOnceFromFile() {
  QTemporaryDir tmp;
  const QString htm = WriteFixture(tmp.path(), "a.HTML", "<p>Wort</p>");
  const QString txt = WriteFixture(tmp.path(), "a.txt", "<p>Wort</p>");
  TParser p;
  p.SetText("wort");
  p.Parse();
  QVERIFY(p.Evaluate(htm));
  QVERIFY(!p.Evaluate(txt));                         // not an HTML document
  QVERIFY(!p.Evaluate(tmp.path() + "/missing.htm")); // cannot be read
  QVERIFY(p.TermInDocument(htm, "  wort "));
  QVERIFY(!p.TermInDocument(htm, "   ")); // an all-blank term is never present
  TParser empty;
  QVERIFY(!empty.Evaluate(htm));
}

void TestSimpleParser::stack() {
  TStack s;
  s.Push(true);
  s.Push(false);
  QCOMPARE(s.Pop(), false);
  QCOMPARE(s.Pop(), true);
  try {
    s.Pop();
    QFAIL("no error");
  } catch (const EStackError &e) {
    QCOMPARE(e.Message(), QString("Cannot pop from empty stack!"));
  }
  // evaluating a query that did not parse pops an empty stack
  TParser p;
  p.SetText("haus AND");
  p.Parse();
  QVERIFY_THROWS_EXCEPTION(EStackError, p.EvaluateBytes("<p>haus</p>"));
}

void TestSimpleParser::preparedTextUpperCasesOnlyAZ() {
  QByteArray all;
  for (int round = 0; round < 3; ++round)
    for (int c = 1; c < 256; ++c)
      all += char(c);
  for (int cut : {0, 1, 7, 8, 9, 200, int(all.size())}) {
    const QByteArray in = all.left(cut);
    QByteArray expected = in;
    for (char &c : expected)
      if (c >= 'a' && c <= 'z')
        c = char(c - 32);
    QCOMPARE(TParser::PrepareText(in), expected);
  }
  QCOMPARE(TParser::PrepareText(QByteArray("abc\0def", 7)), QByteArray("ABC"));
}

QTEST_GUILESS_MAIN(TestSimpleParser)
#include "tst_simpleparser.moc"
