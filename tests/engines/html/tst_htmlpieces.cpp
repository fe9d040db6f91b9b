// A big page laid out in pieces must be indistinguishable from the same page
// laid out whole: text, geometry, links, anchors, find, source positions,
// pagination and the painted pixels.

#include "TestSupport.h"
#include "engines/html/HtmlDocument.h"
#include "engines/html/THTMLViewer.h"

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Headings with anchors, paragraphs with links and titles, lists, tables,
// preformatted text, rules and a panel: the blocks a long disc page has.
QString LongPage(const QString &middle = {}) {
  QString h = QStringLiteral("<html><head><title>Lange  Seite</title></head>\n<body bgcolor=#ffffee link=navy>\n");
  for (int s = 0; s < 12; ++s) {
    h += QStringLiteral("<h2><a name=k%1>Kapitel %1</a></h2>\n<a name=leer%1></a>\n").arg(s);
    for (int p = 0; p < 4; ++p)
      h += QStringLiteral("<p>Absatz %1.%2 mit <b>fettem</b> Text und einem <a href=\"s%1_%2.htm\" "
                          "title=\"Ziel %1.%2\" target=rechts>Verweis %1.%2</a>, der weiter geht.</p>\n")
               .arg(s)
               .arg(p);
    h += QStringLiteral("<table border=1 cellpadding=2><tr><td>Zelle %1</td><td align=right>%2</td></tr>"
                        "<tr><td colspan=2><img src=fehlt.gif width=20 height=10 alt=\"Bild %1\"></td></tr></table>\n")
             .arg(s)
             .arg(s * 17);
    h +=
        QStringLiteral("<ol><li>eins<li>zwei<li>drei %1</ol>\n<pre>  vor   formatiert %1\n  zweite Zeile</pre>\n<hr>\n")
            .arg(s);
    if (s == 6)
      h += middle;
  }
  return h + QStringLiteral("<p>Ende <panel name=P1 width=40 height=20></p>\n</body></html>\n");
}

struct Laid {
  HtmlDocument doc;
  Laid(const QString &html, bool pieces, int width = 600) {
    if (pieces)
      HtmlDocument::SetPieceSize(1, 600);
    else
      HtmlDocument::SetPieceSize(1 << 30, 1 << 30);
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(html);
    doc.Layout(width);
  }
};

} // namespace

class TestHtmlPieces : public QObject {
  Q_OBJECT
  TestEnvironment env;

private slots:
  void cleanup() { HtmlDocument::SetPieceSize(256 * 1024, 24 * 1024); }

  void piecesLayOutLikeTheWholePage() {
    const QString html = LongPage();
    Laid whole(html, false), cut(html, true);
    QCOMPARE(whole.doc.Pieces(), 1);
    QVERIFY2(cut.doc.Pieces() > 5, qPrintable(QString::number(cut.doc.Pieces())));
    QCOMPARE(cut.doc.Title(), whole.doc.Title());
    QCOMPARE(cut.doc.Text(), whole.doc.Text());
    QCOMPARE(cut.doc.Height(), whole.doc.Height());
    QCOMPARE(cut.doc.Width(), whole.doc.Width());
    QCOMPARE(cut.doc.RangeRects(0, cut.doc.TextLength()), whole.doc.RangeRects(0, whole.doc.TextLength()));
    for (int s = 0; s < 12; ++s)
      for (const QString &name : {QStringLiteral("k%1").arg(s), QStringLiteral("leer%1").arg(s)})
        QVERIFY2(
            cut.doc.AnchorY(name) == whole.doc.AnchorY(name),
            qPrintable(QStringLiteral("%1: %2 %3").arg(name).arg(cut.doc.AnchorY(name)).arg(whole.doc.AnchorY(name))));
    QCOMPARE(cut.doc.Panels().size(), 1);
    QCOMPARE(cut.doc.Panels().first().Box, whole.doc.Panels().first().Box);
    // Links, targets and titles under every word; find and source positions.
    const QString text = whole.doc.Text();
    for (int at = text.indexOf(QLatin1String("Verweis")); at >= 0;
         at = text.indexOf(QLatin1String("Verweis"), at + 1)) {
      const QPoint p = whole.doc.RangeRects(at, 7).first().center();
      HtmlLinkInfo a = whole.doc.LinkAt(p), b = cut.doc.LinkAt(p);
      QVERIFY(a.Id >= 0);
      QCOMPARE(b.Id, a.Id);
      QCOMPARE(b.Url, a.Url);
      QCOMPARE(b.Target, a.Target);
      QCOMPARE(b.Title, a.Title);
      QCOMPARE(cut.doc.SourcePosition(at), whole.doc.SourcePosition(at));
    }
    const QPoint img = whole.doc.RangeRects(text.indexOf(QLatin1String("Zelle 3")), 1).first().center() + QPoint(0, 20);
    QCOMPARE(cut.doc.TitleAt(img), whole.doc.TitleAt(img));
    for (int from = 0, at; (at = whole.doc.Find(QStringLiteral("kapitel"), false, from)) >= 0; from = at + 1)
      QCOMPARE(cut.doc.Find(QStringLiteral("kapitel"), false, from), at);
    QCOMPARE(cut.doc.HitTest(QPoint(100, 1500)), whole.doc.HitTest(QPoint(100, 1500)));
    QCOMPARE(cut.doc.PageBreaks(700), whole.doc.PageBreaks(700));
    QCOMPARE(cut.doc.Render(600), whole.doc.Render(600));
  }

  void printoutsHaveTheSamePages() {
    const QString html = LongPage();
    Laid whole(html, false), cut(html, true);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("whole.pdf"));
    HtmlPageRecording a, b;
    const int pages = whole.doc.PrintToRecording(a, printer, 1, 0);
    QVERIFY(pages > 2);
    QCOMPARE(cut.doc.PrintToRecording(b, printer, 1, 0), pages);
    QVERIFY(cut.doc.Pieces() > 5); // relaid out in pieces after printing
    QCOMPARE(cut.doc.Text(), whole.doc.Text());
  }

  // Pages whose blocks depend on each other are laid out whole, with the
  // same result.
  void tiedBlocksStayWhole_data() {
    QTest::addColumn<QString>("middle");
    QTest::newRow("float") << QStringLiteral("<p><img src=x.gif width=50 height=300 align=left>schwebt</p>\n");
    QTest::newRow("style in body") << QStringLiteral("<style>p { margin: 30px }</style>\n");
    QTest::newRow("formatting left open") << QStringLiteral("<p><i>kursiv</p><p>weiter</p>\n");
    QTest::newRow("open div") << QStringLiteral("<div align=center>\n");
    QTest::newRow("open wrappers deeper than a piece is laid out inside")
        << QStringLiteral("<div style=\"border: 1px solid red; padding: 2px\">").repeated(20) + QStringLiteral("\n");
    QTest::newRow("open wrapper with a start tag too long to repeat")
        << QStringLiteral("<div style=\"border: 1px solid red\" title=\"") + QString(5000, QLatin1Char('x')) +
               QStringLiteral("\">\n");
    QTest::newRow("positioned") << QStringLiteral("<div style=\"position:absolute; top: 10px\">oben</div>\n");
  }
  void tiedBlocksStayWhole() {
    QFETCH(QString, middle);
    const QString html = LongPage(middle);
    Laid whole(html, false), cut(html, true);
    QCOMPARE(cut.doc.Text(), whole.doc.Text());
    QCOMPARE(cut.doc.Height(), whole.doc.Height());
    QCOMPARE(cut.doc.Render(600), whole.doc.Render(600));
    QCOMPARE(cut.doc.Source(), whole.doc.Source());
  }

  // List items at the top level of the body (a page of nothing else costs a
  // tree element per item) are cut at too, unless something could number them
  // or their margins meet a neighbour's at a cut.
  void listItemsAtTopLevel_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("cut");
    QTest::newRow("bare items") << QStringLiteral("<li>Punkt %1 mit <b>fett</b>\n") << true;
    QTest::newRow("items and paragraphs") << QStringLiteral("<li><p>Absatz %1</p>\n<p>draussen\n<li>x\n") << false;
    QTest::newRow("numbered by type") << QStringLiteral("<li type=1>Punkt %1\n") << false;
    QTest::newRow("nested list, margins at the cuts")
        << QStringLiteral("<li>Punkt<ul><li>innen %1<li>innen</ul>\n") << false;
  }
  void listItemsAtTopLevel() {
    QFETCH(QString, item);
    QFETCH(bool, cut);
    QString html = QStringLiteral("<html><head><title>Liste</title></head><body>\n");
    for (int i = 0; i < 300; ++i)
      html += item.arg(i);
    html += QStringLiteral("</body></html>\n");
    Laid whole(html, false), pieces(html, true);
    QCOMPARE(pieces.doc.Pieces() > 1, cut);
    QCOMPARE(pieces.doc.Text(), whole.doc.Text());
    QCOMPARE(pieces.doc.Height(), whole.doc.Height());
    QCOMPARE(pieces.doc.Render(600), whole.doc.Render(600));
  }

  // A page laid out in pieces keeps its source once; each character of the
  // text traces back to its place in the page, entities to their '&'.
  void sourceAndSourcePositions_data() {
    QTest::addColumn<QString>("middle");
    QTest::newRow("entities") << QStringLiteral("<p>Gr&ouml;&szlig;e &amp; Ma&#223;e&nbsp;&lt;x&gt; &#x41;B</p>\n");
    QTest::newRow("lone surrogate") << QStringLiteral("<p>vor ") + QChar(0xD800) + QStringLiteral(" nach</p>\n");
  }
  void sourceAndSourcePositions() {
    QFETCH(QString, middle);
    const QString html = LongPage(middle);
    Laid whole(html, false), cut(html, true);
    QVERIFY(cut.doc.Pieces() > 5);
    QCOMPARE(cut.doc.Source(), whole.doc.Source());
    const QString text = whole.doc.Text();
    QCOMPARE(cut.doc.Text(), text);
    int traced = 0;
    for (int i = 0; i < text.size(); ++i) {
      const int at = whole.doc.SourcePosition(i);
      QCOMPARE(cut.doc.SourcePosition(i), at);
      if (!text[i].isLetterOrNumber())
        continue;
      QVERIFY2(at >= 0 && at < html.size(), qPrintable(QString::number(i)));
      QVERIFY2(html[at] == text[i] || html[at] == QLatin1Char('&'),
               qPrintable(QStringLiteral("%1 '%2' at %3").arg(i).arg(text[i]).arg(at)));
      ++traced;
    }
    QVERIFY(traced > 1000);
  }

  // A styled page is cut inside the boxes that wrap its blocks (DocBook's
  // chapter in a bordered body): each piece is laid out inside them again,
  // their edges only where they open and close.
  void piecesInsideStyledWrappers_data() {
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("wrapper");
    QTest::newRow("bordered, padded, narrow box in a bordered body")
        << QStringLiteral("body { background: #eee; border: 40px solid #eee; margin: 0; padding: 0 10px }\n"
                          "div.box { background: white; border: 3px solid #c00; padding: 12px 20px; width: 400px;"
                          " margin: 30px auto }\n"
                          "@media (max-width: 5in) { body { border: 0 } div.box { width: auto } }\n")
        << QStringLiteral("div");
    QTest::newRow("margins through unbordered wrappers")
        << QStringLiteral("div.box { margin: 25px 40px } div.inner { margin: 7px 0; background: #eef }\n"
                          "h2 { margin: 30px 0 5px }\n")
        << QStringLiteral("div");
    QTest::newRow("glyphs reaching into the margins at the cuts")
        << QStringLiteral("div.box { background: #ffd } p, pre, h2 { line-height: 3px; margin: 12px 0 }\n")
        << QStringLiteral("div");
    QTest::newRow("padding only, rounded, margin in em")
        << QStringLiteral("div.box { padding: 2em 1em; border-radius: 9px; background: #ffd }\n"
                          "div.inner { border-left: 5px solid navy; padding-left: 1em }\n")
        << QStringLiteral("div");
    // Not a DIV, though its name starts like one: never cut inside as one.
    QTest::newRow("custom tag named like a wrapper")
        << QStringLiteral("div-x.box { background: #ffd } div.box { border: 3px solid #00c }\n")
        << QStringLiteral("div-x");
  }
  void piecesInsideStyledWrappers() {
    QFETCH(QString, css);
    QFETCH(QString, wrapper);
    QString html = QStringLiteral("<html><head><title>Kapitel</title><style>") + css +
                   QStringLiteral("</style></head>\n<body>\n<div class=nav><a href=\"x.htm\">Weiter</a></div>\n<") +
                   wrapper + QStringLiteral(" class=box id=kapitel>\n<div class=inner>\n");
    for (int s = 0; s < 10; ++s) {
      html += QStringLiteral("<div class=section><h2><a id=\"a%1\"/>Abschnitt %1</h2>\n").arg(s);
      for (int p = 0; p < 4; ++p)
        html +=
            QStringLiteral("<p>Absatz %1.%2 mit <a href=\"z%1.htm\">Verweis %1.%2</a> und Text.</p>\n").arg(s).arg(p);
      html += QStringLiteral("<pre>vor formatiert %1</pre>\n</div>\n").arg(s);
    }
    html += QStringLiteral("</div>\n</") + wrapper + QStringLiteral(">\n<div class=nav>Fuss</div>\n</body></html>\n");
    Laid whole(html, false), cut(html, true);
    if (wrapper == QLatin1String("div"))
      QVERIFY2(cut.doc.Pieces() > 5, qPrintable(QString::number(cut.doc.Pieces())));
    QCOMPARE(cut.doc.Text(), whole.doc.Text());
    QCOMPARE(cut.doc.Height(), whole.doc.Height());
    QCOMPARE(cut.doc.RangeRects(0, cut.doc.TextLength()), whole.doc.RangeRects(0, whole.doc.TextLength()));
    for (int s = 0; s < 10; ++s)
      QCOMPARE(cut.doc.AnchorY(QStringLiteral("a%1").arg(s)), whole.doc.AnchorY(QStringLiteral("a%1").arg(s)));
    QCOMPARE(cut.doc.AnchorY(QStringLiteral("kapitel")), whole.doc.AnchorY(QStringLiteral("kapitel")));
    const QString text = whole.doc.Text();
    for (int at = text.indexOf(QLatin1String("Verweis")); at >= 0;
         at = text.indexOf(QLatin1String("Verweis"), at + 1)) {
      const QPoint p = whole.doc.RangeRects(at, 7).first().center();
      QCOMPARE(cut.doc.LinkAt(p).Url, whole.doc.LinkAt(p).Url);
    }
    QCOMPARE(cut.doc.Find(QStringLiteral("absatz 9.3"), false, 0),
             whole.doc.Find(QStringLiteral("absatz 9.3"), false, 0));
    const QImage a = whole.doc.Render(600), b = cut.doc.Render(600);
    QCOMPARE(b, a);
    if (!css.contains(QLatin1String("#c00")))
      return;
    // The box's red border: its left edge down the whole box at one x, its
    // top and bottom edge each once in the column through its middle.
    const QRgb red = qRgb(0xcc, 0, 0);
    int left = -1, middle = 300, top = -1;
    for (int y = 0; y < b.height() && left < 0; ++y)
      for (int x = 0; x < b.width() && left < 0; ++x)
        if (b.pixel(x, y) == red)
          left = x, top = y;
    QVERIFY(left > 0);
    int edges = 0, bottom = -1;
    for (int y = 1; y < b.height(); ++y) {
      const bool on = b.pixel(middle, y) == red;
      if (on && b.pixel(middle, y - 1) != red)
        ++edges;
      if (on)
        bottom = y;
    }
    QCOMPARE(edges, 2);
    QVERIFY(bottom > top + 2000);
    for (int y = top; y <= bottom; ++y)
      QVERIFY2(b.pixel(left, y) == red && b.pixel(left - 1, y) != red, qPrintable(QString::number(y)));
  }

  // Text and images straight inside a wrapper (old pages' centred DIV): the
  // page is cut inside it only where a block ends, or a piece would end with
  // no block and the page be laid out whole.
  void bareTextInAWrapper() {
    QString html = QStringLiteral("<html><head><title>Alt</title></head><body>\n<div align=center>\n");
    for (int i = 0; i < 60; ++i)
      html += QStringLiteral("Text %1 ohne Absatz <b>fett</b>\n<h3>Titel %1</h3>\n<p>Absatz %1 mit Text.</p>\n"
                             "<img src=x.gif width=5 height=5 alt=Bild>\n")
                  .arg(i);
    html += QStringLiteral("</div></body></html>\n");
    Laid whole(html, false), cut(html, true);
    QVERIFY2(cut.doc.Pieces() > 5, qPrintable(QString::number(cut.doc.Pieces())));
    QCOMPARE(cut.doc.Text(), whole.doc.Text());
    QCOMPARE(cut.doc.Height(), whole.doc.Height());
    QCOMPARE(cut.doc.Render(600), whole.doc.Render(600));
  }

  // The longest piece is laid out first and taken first: its worker must not
  // wait for room behind the smaller pieces after it (that hung the page).
  void longestPieceIsNeverKeptWaiting() {
    auto table = [](int rows) {
      QString t = QStringLiteral("<table border>");
      for (int r = 0; r < rows; ++r)
        t += QStringLiteral("<tr><td>Zeile %1</td><td>mehr Text in der Zeile</td></tr>").arg(r);
      return t + QStringLiteral("</table>\n");
    };
    const QString html =
        QStringLiteral("<html><body>") + table(40) + table(50) + table(400) + QStringLiteral("</body></html>");
    for (int run = 0; run < 20; ++run) {
      HtmlDocument::SetPieceSize(1, 10);
      HtmlDocument doc;
      doc.LoadText(html);
      doc.Layout(600);
      QVERIFY(doc.Text().contains(QLatin1String("Zeile 399")));
    }
  }

  void relayoutAtAnotherWidth() {
    const QString html = LongPage();
    Laid whole(html, false, 400), cut(html, true, 900);
    // Where the pictures were at the first width: below the first cell of each table.
    QList<QPoint> pictures;
    const QString wide = cut.doc.Text();
    for (int at = wide.indexOf(QLatin1String("Zelle")); at >= 0; at = wide.indexOf(QLatin1String("Zelle"), at + 1)) {
      const QRect cell = cut.doc.RangeRects(at, 1).first();
      for (QPoint p(cell.center().x(), cell.bottom()); p.y() < cell.bottom() + 60; p.ry() += 1)
        if (cut.doc.TitleAt(p).startsWith(QLatin1String("Bild"))) {
          pictures << p;
          break;
        }
    }
    QCOMPARE(pictures.size(), 12);
    cut.doc.Layout(400);
    // What lies there now is what the page laid out whole has there.
    for (const QPoint &p : pictures) {
      QCOMPARE(cut.doc.TitleAt(p), whole.doc.TitleAt(p));
      QCOMPARE(cut.doc.LinkAt(p).Id, whole.doc.LinkAt(p).Id);
    }
    QCOMPARE(cut.doc.Text(), whole.doc.Text());
    QCOMPARE(cut.doc.Height(), whole.doc.Height());
    QCOMPARE(cut.doc.AnchorY(QStringLiteral("k9")), whole.doc.AnchorY(QStringLiteral("k9")));
  }

  // Dragging a window edge must not lay a page in pieces out at every step.
  void viewerLaysOutPiecesOnceTheResizeRests() {
    HtmlDocument::SetPieceSize(1, 600);
    THTMLViewer viewer;
    viewer.resize(700, 400);
    viewer.show();
    viewer.LoadText(LongPage());
    QVERIFY(viewer.Document().Pieces() > 5);
    const int before = viewer.Document().LayoutWidth();
    for (int w : {650, 600, 550, 500})
      viewer.resize(w, 400);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(viewer.Document().LayoutWidth(), before);
    QTRY_VERIFY(viewer.Document().LayoutWidth() < 500);
  }
};

QTEST_MAIN(TestHtmlPieces)
#include "tst_htmlpieces.moc"
