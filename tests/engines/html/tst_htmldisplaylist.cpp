// The display list keeps what repeats on big pages once (a border shared by
// neighbouring cells, a word's place and font taken from the text model):
// what is drawn must still be each element's own.

#include "TestSupport.h"
#include "engines/html/HtmlContainer.h"
#include "engines/html/HtmlDocument.h"
#include "engines/html/HtmlMasterCss.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <memory>

namespace {

// Lays a page out and records it as the document does, the tree freed after.
std::unique_ptr<HtmlContainer> Recorded(const QString &html, int width = 400) {
  auto page = std::make_unique<HtmlContainer>();
  page->defaults.DefBackground = Qt::white;
  auto context = HtmlContainer::ContextFor(MasterStyleSheet(page->defaults));
  const QByteArray utf8 = html.toUtf8();
  litehtml::document::ptr doc = litehtml::document::createFromUTF8(utf8.constData(), page.get(), context.get());
  page->LayOut(*doc, width);
  page->Record(doc.get());
  doc.reset();
  return page;
}

std::vector<HtmlDrawCommand> CommandsOf(const HtmlContainer &page, HtmlDrawCommand::Kind kind) {
  std::vector<HtmlDrawCommand> out;
  for (const HtmlDrawCommand &c : page.list.cmds)
    if (c.kind == kind)
      out.push_back(c);
  return out;
}

QString TextOf(const HtmlContainer &page, const HtmlDrawCommand &c) {
  if (c.extra >= 0)
    return page.list.texts[size_t(c.extra)];
  const HtmlRun &r = page.model.runs[size_t(c.run)];
  return page.model.text.mid(r.start, r.length);
}

} // namespace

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

  // A word drawn where its run lies takes text, place and font from the run;
  // what the text model does not hold (list numbers) keeps its own.
  void wordsAreTheirRunsAndNumbersKeepTheirOwn() {
    auto page = Recorded(QStringLiteral("<body><p>one two three</p><ol start=3><li>x<li>y</ol></body>"));
    QStringList words, own;
    for (const HtmlDrawCommand &c : CommandsOf(*page, HtmlDrawCommand::Text)) {
      if (c.run >= 0) {
        QCOMPARE(c.extra, -1);
        QCOMPARE(c.shape, -1);
        words << TextOf(*page, c);
      } else {
        QVERIFY(c.extra >= 0 && c.shape >= 0);
        own << TextOf(*page, c);
      }
    }
    QCOMPARE(words, QStringList({"one", "two", "three", "x", "y"}));
    QCOMPARE(own, QStringList({"3.", "4."}));
    QCOMPARE(page->list.texts.size(), size_t(2));
  }

  // Neighbouring cells with the same border share one record; a different
  // one in between breaks the chain.
  void neighbouringEqualBordersAreKeptOnce_data() {
    QTest::addColumn<QString>("middle");
    QTest::addColumn<int>("records");
    QTest::newRow("all the same") << QStringLiteral("border: 2px solid #ff0000") << 1;
    QTest::newRow("middle differs") << QStringLiteral("border: 2px solid #0000ff") << 3;
  }
  void neighbouringEqualBordersAreKeptOnce() {
    QFETCH(QString, middle);
    QFETCH(int, records);
    auto page = Recorded(QStringLiteral("<body><table cellspacing=0><tr>"
                                        "<td style=\"border: 2px solid #ff0000\">a</td>"
                                        "<td style=\"%1\">b</td>"
                                        "<td style=\"border: 2px solid #ff0000\">c</td>"
                                        "</tr></table></body>")
                             .arg(middle));
    const auto cells = CommandsOf(*page, HtmlDrawCommand::Border);
    QCOMPARE(cells.size(), size_t(3));
    QCOMPARE(int(page->list.borders.size()), records);
    QCOMPARE(cells.back().extra, records - 1);
  }

  // A command is found in every band it reaches and in no other.
  void bandsHoldEveryCommandTheyReach() {
    auto page = Recorded(QStringLiteral("<body style=\"margin:0\"><div style=\"background:#00ff00; height:300px\">"
                                        "</div><p style=\"margin:0\">below</p></body>"));
    const auto fills = CommandsOf(*page, HtmlDrawCommand::Fill);
    QCOMPARE(fills.size(), size_t(1));
    const QRect fill = page->list.BoundsOf(fills[0], page->model.runs);
    QCOMPARE(fill, QRect(0, 0, 400, 300));
    int fillIndex = -1, wordIndex = -1;
    for (size_t i = 0; i < page->list.cmds.size(); ++i) {
      if (page->list.cmds[i].kind == HtmlDrawCommand::Fill)
        fillIndex = int(i);
      if (page->list.cmds[i].kind == HtmlDrawCommand::Text)
        wordIndex = int(i);
    }
    QVERIFY(wordIndex >= 0);
    const int wordTop = page->list.BoundsOf(page->list.cmds[size_t(wordIndex)], page->model.runs).top();
    QCOMPARE(wordTop, 300);
    auto in = [&](size_t band, int cmd) {
      const auto &b = page->list.bands[band];
      return std::find(b.begin(), b.end(), cmd) != b.end();
    };
    // 300 px: bands 0, 1 and 2 (of 128 px); the word, a little above its top, in band 2 only.
    QVERIFY(page->list.bands.size() >= 3);
    QVERIFY(in(0, fillIndex) && in(1, fillIndex) && in(2, fillIndex));
    QVERIFY(!in(0, wordIndex) && !in(1, wordIndex) && in(2, wordIndex));
    QCOMPARE(page->list.bands.size(), size_t(3));
  }
};

QTEST_MAIN(TestHtmlDisplayList)
#include "tst_htmldisplaylist.moc"
