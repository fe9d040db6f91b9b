// The display list keeps what repeats on big pages once (a border shared by
// neighbouring cells, a word's place and font taken from the text model):
// what is drawn must still be each element's own.

#include "TestSupport.h"
#include "engines/html/HtmlDocument.h"

#include <QApplication>
#include <QImage>
#include <QTest>

class TestHtmlDisplayList : public QObject {
  Q_OBJECT
  TestEnvironment env;

private slots:
  // Cells in a row whose borders differ in one property only.
  void neighbouringBordersStayTheirOwn_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("same") << QStringLiteral("border: 6px solid #ff0000") << QColor(0xff, 0, 0);
    QTest::newRow("colour") << QStringLiteral("border: 6px solid #0000ff") << QColor(0, 0, 0xff);
    QTest::newRow("width") << QStringLiteral("border: 12px solid #ff0000") << QColor(0xff, 0, 0);
    QTest::newRow("style") << QStringLiteral("border: 6px double #ff0000") << QColor(Qt::white);
    QTest::newRow("one side") << QStringLiteral("border: 6px solid #ff0000; border-left-color: #00ff00")
                              << QColor(0, 0xff, 0);
  }
  void neighbouringBordersStayTheirOwn() {
    QFETCH(QString, style);
    QFETCH(QColor, expected);
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><table cellspacing=0 cellpadding=0><tr>"
                                "<td style=\"border: 6px solid #ff0000; width:40px; height:40px\">&nbsp;</td>"
                                "<td style=\"%1; width:40px; height:40px\">&nbsp;</td>"
                                "<td style=\"border: 6px solid #ff0000; width:40px; height:40px\">&nbsp;</td>"
                                "</tr></table></body>")
                     .arg(style));
    const QImage img = doc.Render(300, 100);
    // Just left of the second cell's content lies the middle of its left border.
    const int second = doc.Text().indexOf(QChar(0xA0), doc.Text().indexOf(QChar(0xA0)) + 1);
    QVERIFY(second > 0);
    const QRect content = doc.RangeRects(second, 1).value(0);
    QVERIFY(content.left() > 20);
    QCOMPARE(img.pixelColor(content.left() - 3, content.center().y()), expected);
    QCOMPARE(img.pixelColor(2, content.center().y()), QColor(0xff, 0, 0));
  }
};

QTEST_MAIN(TestHtmlDisplayList)
#include "tst_htmldisplaylist.moc"
