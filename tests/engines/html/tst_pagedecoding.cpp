// How page bytes become text, wherever a page is read: the page view, the
// index builder's plain text and the frame-set parser all decode through
// DecodePageBytes.
#include "engines/html/HtmlPlainText.h"
#include "engines/html/HtmlPrePass.h"

#include <QTest>

class TestPageDecoding : public QObject {
  Q_OBJECT
private slots:
  void decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString gruesse = QStringLiteral("Grüße");
    QTest::newRow("plain ASCII") << QByteArray("<p>Hallo") << QStringLiteral("<p>Hallo");
    QTest::newRow("undeclared UTF-8") << QByteArray("<p>Gr\xC3\xBC\xC3\x9F"
                                                    "e")
                                      << "<p>" + gruesse;
    QTest::newRow("undeclared Windows-1252") << QByteArray("<p>Gr\xFC\xDF"
                                                           "e")
                                             << "<p>" + gruesse;
    // C3 BC alone would be valid UTF-8; the lone C3 makes the whole page Windows-1252.
    QTest::newRow("1252 bytes not valid UTF-8") << QByteArray("\xC3\xBC \xC3") << QStringLiteral("Ã¼ Ã");
    QTest::newRow("1252 euro and quotes") << QByteArray("\x80 \x84x\x93") << QStringLiteral("€ „x“");
    QTest::newRow("declared 1252 wins over valid UTF-8")
        << QByteArray("<meta charset=windows-1252><p>\xC3\xBC") << QStringLiteral("<meta charset=windows-1252><p>Ã¼");
    QTest::newRow("declared UTF-8") << QByteArray("<meta charset=\"utf-8\"><p>\xC3\xBC")
                                    << QStringLiteral("<meta charset=\"utf-8\"><p>ü");
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF<p>\xC3\xBC") << QStringLiteral("<p>ü");
    QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE<\0p\0>\0\xFC\0", 10) << QStringLiteral("<p>ü");
    QTest::newRow("UTF-16 BE mark") << QByteArray("\xFE\xFF\0<\0p\0>\0\xFC", 10) << QStringLiteral("<p>ü");
  }
  void decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodePageBytes(bytes), text);
  }

  // The index builder's text of an undeclared UTF-8 page.
  void plainTextOfUndeclaredUtf8Page() {
    QString title, text;
    QVERIFY(PlainPageText(DecodePageBytes("<title>Gr\xC3\xBC\xC3\x9F"
                                          "e</title><p>Sch\xC3\xBCssel"),
                          title, text));
    QCOMPARE(title, QStringLiteral("Grüße"));
    QVERIFY(text.contains(QStringLiteral("Schüssel")));
  }
};

QTEST_GUILESS_MAIN(TestPageDecoding)
#include "tst_pagedecoding.moc"
