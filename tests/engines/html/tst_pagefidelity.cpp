// Small pages where the page view once differed from browsers in structure:
// each fixture places a few words and says where they must end up.

#include "TestSupport.h"
#include "engines/html/HeadlessCommands.h"
#include "engines/html/HtmlDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

QRect Box(const HtmlDocument &doc, const QString &word) {
  const int at = doc.Find(word, true, 0);
  if (at < 0)
    return {};
  QRect r;
  for (const QRect &part : doc.RangeRects(at, int(word.size())))
    r |= part;
  return r;
}

// From the top of one word's line box to another's; far off when either is missing.
int TopStep(const HtmlDocument &doc, const QString &from, const QString &to) {
  const QRect a = Box(doc, from), b = Box(doc, to);
  return a.isNull() || b.isNull() ? -1000000 : b.top() - a.top();
}

// "A<B": B on A's line, right of it; "A^B": B below A; "A^B=N": and N px
// between A's bottom and B's top (within 2 px).
QString Check(const HtmlDocument &doc, const QString &relation) {
  const bool side = relation.contains(QLatin1Char('<'));
  const QStringList parts = relation.split(side ? QLatin1Char('<') : QLatin1Char('^'));
  if (parts.size() != 2)
    return QStringLiteral("bad relation ") + relation;
  QString second = parts[1];
  int gap = -1;
  if (second.contains(QLatin1Char('='))) {
    gap = second.section(QLatin1Char('='), 1).toInt();
    second = second.section(QLatin1Char('='), 0, 0);
  }
  const QRect a = Box(doc, parts[0]), b = Box(doc, second);
  auto where = [&] {
    return QStringLiteral("%1: %2,%3 %4x%5 / %6,%7 %8x%9")
        .arg(relation)
        .arg(a.x())
        .arg(a.y())
        .arg(a.width())
        .arg(a.height())
        .arg(b.x())
        .arg(b.y())
        .arg(b.width())
        .arg(b.height());
  };
  if (a.isNull() || b.isNull())
    return where() + QStringLiteral(" (not found)");
  if (side)
    return qAbs(a.top() - b.top()) <= 2 && a.right() < b.left() ? QString() : where();
  if (a.bottom() >= b.top())
    return where();
  if (gap >= 0 && qAbs(b.top() - a.bottom() - 1 - gap) > 2)
    return where() + QStringLiteral(" gap %1").arg(b.top() - a.bottom() - 1);
  return {};
}

// A row of ink across (nearly) the whole word: glyphs alone never fill one.
bool Underlined(const QImage &img, const QRect &word) {
  for (int y = word.top(); y <= word.bottom() + 2; ++y) {
    int ink = 0;
    for (int x = word.left(); x <= word.right(); ++x)
      ink += qGray(img.pixel(x, y)) < 160;
    if (ink * 10 >= word.width() * 9)
      return true;
  }
  return false;
}

bool Blue(const QImage &img, const QRect &word) {
  for (int y = word.top(); y <= word.bottom(); ++y)
    for (int x = word.left(); x <= word.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.blue() > 150 && c.red() < 100)
        return true;
    }
  return false;
}

} // namespace

class TestPageFidelity : public QObject {
  Q_OBJECT
  TestEnvironment env;

private slots:
  void wordsLandWhereBrowsersPutThem_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("relations");
    QTest::newRow("thead tfoot tbody")
        << QStringLiteral(
               "<table border=1><thead><tr><th>HeadA</th><th>HeadB</th></tr></thead>"
               "<tfoot><tr><td>FootA</td><td>FootB</td></tr></tfoot>"
               "<tbody><tr><td>BodyA</td><td>BodyB</td></tr><tr><td>RowTwoA</td><td>RowTwoB</td></tr></tbody></table>")
        << 600 << QStringList{"HeadA<HeadB",   "BodyA<BodyB",   "FootA<FootB", "HeadA^BodyA",
                              "BodyA^RowTwoA", "RowTwoA^FootA", "HeadB^BodyB"};
    QTest::newRow("DocBook table")
        << QStringLiteral(
               "<div class=table><p class=title><b>Tabelle 1</b></p><table border=1><colgroup><col><col></colgroup>"
               "<thead><tr><th align=left>HeadA</th><th align=left>HeadB</th></tr></thead>"
               "<tbody><tr><td>BodyA</td><td>BodyB</td></tr></tbody></table></div>")
        << 600 << QStringList{"HeadA<HeadB", "HeadA^BodyA", "HeadB^BodyB", "Tabelle^HeadA"};
    QTest::newRow("noscript") << QStringLiteral("<p>Vorher</p><noscript><p>Ohne Skript</p></noscript><p>Danach "
                                                "<noscript>Eingebettet</noscript></p>")
                              << 600 << QStringList{"Vorher^Ohne", "Ohne^Danach", "Danach<Eingebettet"};
    // Vertical margins collapse (1em = 16 px here): through wrappers, at a
    // block's end, through empty blocks; not through a border or padding.
    const QStringList margin{"Null^Eins=16"}, separated{"Null^Eins=33"};
    QTest::newRow("siblings") << QStringLiteral("<p>Null</p><p>Eins</p>") << 600 << margin;
    QTest::newRow("1 wrapper") << QStringLiteral("<p>Null</p><div><p>Eins</p></div>") << 600 << margin;
    QTest::newRow("2 wrappers") << QStringLiteral("<p>Null</p><div><div><p>Eins</p></div></div>") << 600 << margin;
    QTest::newRow("3 wrappers") << QStringLiteral("<p>Null</p><div><div><div><p>Eins</p></div></div></div>") << 600
                                << margin;
    QTest::newRow("last child") << QStringLiteral("<div><div><p>Null</p></div></div><p>Eins</p>") << 600 << margin;
    QTest::newRow("empty paragraph") << QStringLiteral("<p>Null</p><p></p><p> </p><p>Eins</p>") << 600 << margin;
    QTest::newRow("list items of paragraphs")
        << QStringLiteral("<ul><li><p>Null</p></li><li><p>Eins</p></li></ul>") << 600 << margin;
    QTest::newRow("empty anchor first") << QStringLiteral("<p>Null</p><div><a id=\"x\"/><p>Eins</p></div>") << 600
                                        << margin;
    QTest::newRow("nested lists") << QStringLiteral("<dl><dt>Null</dt><dd><dl><dt>Eins</dt></dl></dd></dl>"
                                                    "<ul><li>Zwei<ol><li>Drei</li></ol></li></ul>")
                                  << 600 << QStringList{"Null^Eins=0", "Zwei^Drei=0"};
    QTest::newRow("border between") << QStringLiteral(
                                           "<p>Null</p><div style=\"border-top:1px solid\"><p>Eins</p></div>")
                                    << 600 << separated;
    QTest::newRow("padding between") << QStringLiteral("<div style=\"padding-bottom:1px\"><p>Null</p></div><p>Eins</p>")
                                     << 600 << separated;
    // Below a block with a bottom border or padding too (DocBook's pre.screen).
    QTest::newRow("after bottom padding")
        << QStringLiteral("<div style=\"padding-bottom:8px;margin:16px 0\">Null</div><p>Eins</p>") << 600
        << QStringList{"Null^Eins=24"};
    QTest::newRow("after bottom border")
        << QStringLiteral("<div style=\"border-bottom:8px solid;margin:16px 0\">Null</div><p>Eins</p>") << 600
        << QStringList{"Null^Eins=24"};
    QTest::newRow("before top padding") << QStringLiteral(
                                               "<p>Null</p><div style=\"padding-top:8px;margin:16px 0\">Eins</div>")
                                        << 600 << QStringList{"Null^Eins=24"};
    QTest::newRow("thead without tbody") << QStringLiteral("<table><thead><tr><td>HeadA</td><td>HeadB</td></tr></"
                                                           "thead><tr><td>BodyA</td><td>BodyB</td></tr></table>")
                                         << 600 << QStringList{"HeadA<HeadB", "BodyA<BodyB", "HeadA^BodyA"};
    // Sphinx's layout: a full-width float, a blank, then a sidebar float
    // pulled back over its left edge by a negative margin: it sits on the same
    // line, and an empty block that clears moves the rest below both (1em
    // inside the float and 1em before the paragraph).
    const QString sphinx = QStringLiteral(
        "<div style=\"float:left;width:100%\"><div style=\"margin-left:230px\"><p>Inhalt</p><p>Zweiter</p>"
        "<p>Dritter</p></div></div>\n  <div style=\"float:left;width:230px;margin-left:%1\"><p>Seitenleiste</p></div>"
        "<div style=\"clear:both\"></div><p>Fuss</p>");
    QTest::newRow("sidebar float -100%") << sphinx.arg(QStringLiteral("-100%")) << 600
                                         << QStringList{"Seitenleiste<Inhalt", "Dritter^Fuss=32"};
    QTest::newRow("sidebar float -600px")
        << sphinx.arg(QStringLiteral("-600px")) << 600 << QStringList{"Seitenleiste<Inhalt", "Dritter^Fuss=32"};
    // Without the pull it has no room beside the first and goes below it.
    QTest::newRow("float without room") << sphinx.arg(QStringLiteral("0")) << 600
                                        << QStringList{"Dritter^Seitenleiste", "Seitenleiste^Fuss"};
  }
  void wordsLandWhereBrowsersPutThem() {
    QFETCH(QString, html);
    QFETCH(int, width);
    QFETCH(QStringList, relations);
    HtmlDocument doc;
    doc.Defaults().DefFontName = QStringLiteral("DejaVu Sans");
    doc.Defaults().DefFontSize = 12;
    doc.LoadText(QStringLiteral("<html><body style=\"margin:0\">") + html + QStringLiteral("</body></html>"));
    doc.Layout(width);
    for (const QString &r : relations) {
      const QString fault = Check(doc, r);
      QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
  }
  // Painted cells, found by their colours: head red and green, body blue,
  // foot yellow, whatever order the source gives.
  void headBodyAndFootRowsPaintInOrder_data() {
    QTest::addColumn<QString>("html");
    const QString head = QStringLiteral("<thead><tr><th style=\"background:#f00\">HeadA</th>"
                                        "<th style=\"background:#0f0\">HeadB</th></tr></thead>");
    const QString body = QStringLiteral("<tbody><tr><td style=\"background:#00f\">BodyA</td><td>x</td></tr></tbody>");
    const QString foot = QStringLiteral("<tfoot><tr><td style=\"background:#ff0\">FootA</td><td>y</td></tr></tfoot>");
    QTest::newRow("head body foot") << QStringLiteral("<table>") + head + body + foot + QStringLiteral("</table>");
    QTest::newRow("foot before body") << QStringLiteral("<table>") + head + foot + body + QStringLiteral("</table>");
    QTest::newRow("DocBook") << QStringLiteral("<div class=table><table border=1><colgroup><col><col></colgroup>") +
                                    head + body + QStringLiteral("</table></div>");
  }
  void headBodyAndFootRowsPaintInOrder() {
    QFETCH(QString, html);
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>"));
    const QImage img = doc.Render(400, 200);
    auto area = [&](QRgb colour) {
      QRect r;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
            r |= QRect(x, y, 1, 1);
      return r;
    };
    const QRect a = area(qRgb(255, 0, 0)), b = area(qRgb(0, 255, 0)), body = area(qRgb(0, 0, 255)),
                foot = area(qRgb(255, 255, 0));
    QVERIFY(!a.isNull() && !b.isNull() && !body.isNull());
    QCOMPARE(a.top(), b.top());
    QVERIFY2(a.right() < b.left(), "head cells side by side");
    QVERIFY2(a.bottom() < body.top(), "head above body");
    if (html.contains(QLatin1String("tfoot")))
      QVERIFY2(body.bottom() < foot.top(), "foot below body");
  }
  // Only links look like links; an XHTML <a id="x"/> closes.
  void onlyLinksAreUnderlined_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("link");
    QTest::newRow("a name") << QStringLiteral("<p><a name=n1>Benannt</a> und mehr</p>") << "Benannt" << false;
    QTest::newRow("a id") << QStringLiteral("<p><a id=ziel>Zielpunkt</a> und mehr</p>") << "Zielpunkt" << false;
    QTest::newRow("a id/") << QStringLiteral("<p><a id=\"x\"/>Danach folgt Text</p>") << "Danach" << false;
    QTest::newRow("a name /") << QStringLiteral("<p><a name=x />Danach folgt Text</p>") << "Danach" << false;
    QTest::newRow("a href") << QStringLiteral("<p><a href=\"z.htm\">Verweis</a> und mehr</p>") << "Verweis" << true;
    QTest::newRow("href ending in slash")
        << QStringLiteral("<p><a href=ordner/>Ordner</a> und mehr</p>") << "Ordner" << true;
  }
  void onlyLinksAreUnderlined() {
    QFETCH(QString, html);
    QFETCH(QString, word);
    QFETCH(bool, link);
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>"));
    const QImage img = doc.Render(400, 100);
    const QRect box = Box(doc, word);
    QVERIFY(!box.isNull());
    QCOMPARE(Underlined(img, box), link);
    QCOMPARE(Blue(img, box), link);
  }
  // A line breaks only where the text allows it, never at an element's edge
  // inside a word; at every width the joined pieces share a line.
  void noBreakAtElementEdgesInsideWords() {
    HtmlDocument doc;
    doc.Defaults().DefFontName = QStringLiteral("DejaVu Sans");
    doc.Defaults().DefFontSize = 12;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><p>Siehe dazu <em>RFC1738</em>: dort wird die Sprache "
                                "(<em>HTML</em>) als static&nbsp;<a href=x.htm>Wort</a> beschrieben.</p></body>"));
    for (int width = 140; width <= 420; width += 2) {
      doc.Layout(width);
      for (const char *r : {"RFC1738<:", "(<HTML", "HTML<)", "static<Wort"}) {
        const QString fault = Check(doc, QString::fromLatin1(r));
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("width %1: ").arg(width) + fault));
      }
    }
    // A hyphen is a break opportunity, at an element's edge too.
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><p>ab Bindestrich-<b>Teil</b></p></body>"));
    bool hyphenBroke = false;
    for (int width = 60; width <= 300 && !hyphenBroke; width += 2) {
      doc.Layout(width);
      hyphenBroke = Check(doc, QStringLiteral("ab<Bindestrich-")).isEmpty() &&
                    Check(doc, QStringLiteral("Bindestrich-^Teil")).isEmpty();
    }
    QVERIFY2(hyphenBroke, "a break after a hyphen stays allowed");
  }
  // A table without a width is as wide as its content, whatever percentage
  // a cell asks for; a table with a width shares it out by the percentages.
  void percentCellsKeepAnAutoTableNarrow_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("attribute") << QStringLiteral("<table><tr><td width=\"50%\">Kurz</td><td>Zwei</td></tr></table>")
                               << true;
    QTest::newRow("style sheet") << QStringLiteral(
                                        "<style>td{width:50%}</style><table border=1><thead><tr><th>Kopf</th>"
                                        "</tr></thead><tr><td>Kurz</td><td>Zwei</td></tr></table>")
                                 << true;
    QTest::newRow("table width") << QStringLiteral("<table width=\"100%\"><tr><td width=\"50%\">Kurz</td>"
                                                   "<td>Zwei</td></tr></table>")
                                 << false;
  }
  void percentCellsKeepAnAutoTableNarrow() {
    QFETCH(QString, html);
    QFETCH(bool, narrow);
    HtmlDocument doc;
    doc.LoadText(QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>"));
    doc.Layout(600);
    const QRect two = Box(doc, QStringLiteral("Zwei"));
    QVERIFY(!two.isNull());
    QCOMPARE(two.right() < 200, narrow);
  }
  // Font sizes keep their fractions (litehtml rounds at every step): a line
  // at the size is as wide as between the whole pixel sizes around it, within 1 %.
  void fontSizesKeepFractions_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<double>("px"); // the page's medium is 16 px
    QTest::newRow("11pt") << QStringLiteral("font-size:11pt") << 44 / 3.0;
    QTest::newRow("90% of 90%") << QStringLiteral("font-size:90%\"><span style=\"font-size:90%") << 12.96;
    QTest::newRow("1.1em") << QStringLiteral("font-size:1.1em") << 17.6;
    QTest::newRow("smaller") << QStringLiteral("font-size:smaller") << 16 / 1.2;
  }
  void fontSizesKeepFractions() {
    QFETCH(QString, style);
    QFETCH(double, px);
    const int below = int(px);
    const QString words = QStringLiteral(" Wortbreite misst die Schriftgroesse");
    HtmlDocument doc;
    doc.Defaults().DefFontName = QStringLiteral("DejaVu Sans");
    doc.Defaults().DefFontSize = 12;
    doc.LoadText(QStringLiteral("<html><body><p style=\"font-size:%1px\">Unten%2</p><p style=\"font-size:%3px\">"
                                "Oben%2</p><p><span style=\"%4\">Probe%2</span></span></p></body></html>")
                     .arg(below)
                     .arg(words)
                     .arg(below + 1)
                     .arg(style));
    doc.Layout(1600);
    auto width = [&](const QString &first) { return Box(doc, first + words).width() - Box(doc, first).width(); };
    const int low = width(QStringLiteral("Unten")), high = width(QStringLiteral("Oben")),
              probe = width(QStringLiteral("Probe"));
    const double want = low + (high - low) * (px - below);
    QVERIFY2(qAbs(probe - want) <= want / 100, qPrintable(QStringLiteral("%1 px, want %2").arg(probe).arg(want)));
  }
  // A line height in em or % is inherited as a length (2em of 16 px stays
  // 32 px in 8 px text); a bare number is counted from each font again.
  void lineHeightInheritsAsALength_data() {
    QTest::addColumn<QString>("lineHeight");
    QTest::addColumn<int>("step");
    QTest::newRow("2em") << QStringLiteral("2em") << 32;
    QTest::newRow("200%") << QStringLiteral("200%") << 32;
    QTest::newRow("2") << QStringLiteral("2") << 16;
  }
  void lineHeightInheritsAsALength() {
    QFETCH(QString, lineHeight);
    QFETCH(int, step);
    HtmlDocument doc;
    doc.Defaults().DefFontName = QStringLiteral("DejaVu Sans");
    doc.Defaults().DefFontSize = 12;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><div style=\"line-height:%1\"><p style=\"font-size:8px\">"
                                "Null<br>Eins</p></div></body>")
                     .arg(lineHeight));
    doc.Layout(600);
    const int got = TopStep(doc, QStringLiteral("Null"), QStringLiteral("Eins"));
    QCOMPARE(got, step);
  }
  // A line height with a fraction adds up as in a browser (lines at 15.6 px
  // pitch, each drawn on whole pixels), within one block and over many.
  void fractionalLineHeightsAddUp_data() {
    QTest::addColumn<QString>("html");
    QString lines = QStringLiteral("Anfang"), blocks = QStringLiteral("<p>Anfang</p>");
    for (int i = 1; i < 10; ++i) {
      lines += QStringLiteral("<br>Mitte");
      blocks += QStringLiteral("<p>Mitte</p>");
    }
    lines += QStringLiteral("<br>Ende");
    blocks += QStringLiteral("<p>Ende</p>");
    QTest::newRow("lines of one block") << QStringLiteral("<div style=\"line-height:15.6px\">%1</div>").arg(lines);
    QTest::newRow("one-line blocks") << QStringLiteral("<div style=\"line-height:15.6px\">%1</div>").arg(blocks);
    QTest::newRow("1.2em of 13px") << QStringLiteral("<div style=\"font-size:13px;line-height:1.2em\"><div "
                                                     "style=\"font-size:10px\">%1</div></div>")
                                          .arg(blocks);
  }
  void fractionalLineHeightsAddUp() {
    QFETCH(QString, html);
    HtmlDocument doc;
    doc.Defaults().DefFontName = QStringLiteral("DejaVu Sans");
    doc.Defaults().DefFontSize = 12;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><style>p{margin:0}</style>") + html +
                 QStringLiteral("</body>"));
    doc.Layout(600);
    const int got = TopStep(doc, QStringLiteral("Anfang"), QStringLiteral("Ende"));
    QVERIFY2(qAbs(got - 156) <= 1, qPrintable(QString::number(got)));
  }
  // A line with SUP or SUB, or with text of other font metrics, is taller
  // by what the inline's own line box reaches beyond it (steps from Chromium
  // with the same fonts, 16 px).
  void inlinesGrowTheirLine_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<double>("before"); // from the line above to the line with it
    QTest::addColumn<double>("after");  // from it to the line below
    const QString sup = QStringLiteral("<sup>[1]</sup>"), lh = QStringLiteral("line-height:15.6px");
    QTest::newRow("sup, 15.6 px lines") << lh << sup << 20.92 << 15.6;
    QTest::newRow("sub, 15.6 px lines") << lh << QStringLiteral("<sub>[1]</sub>") << 15.59 << 20.78;
    QTest::newRow("sup, normal lines") << QString() << sup << 22.33 << 19.0;
    QTest::newRow("sup, double lines") << QStringLiteral("line-height:2") << sup << 34.32 << 32.0;
    const QString mono = QStringLiteral(" <code style=\"font-family:'Liberation Mono'%1\">code</code>");
    QTest::newRow("monospace, 15.6 px lines") << lh << mono.arg(QString()) << 15.59 << 17.6;
    QTest::newRow("monospace, 20 px lines")
        << QStringLiteral("line-height:20px") << mono.arg(QString()) << 20.0 << 21.0;
    QTest::newRow("small monospace, 20 px lines")
        << QStringLiteral("line-height:20px") << mono.arg(QStringLiteral(";font-size:12px")) << 20.0 << 22.0;
    QTest::newRow("same font") << lh << QStringLiteral(" <b>fett</b> <a href=x>Verweis</a>") << 15.6 << 15.6;
  }
  void inlinesGrowTheirLine() {
    QFETCH(QString, style);
    QFETCH(QString, markup);
    QFETCH(double, before);
    QFETCH(double, after);
    HtmlDocument doc;
    doc.Defaults().DefFontName = QStringLiteral("DejaVu Sans");
    doc.Defaults().DefFontSize = 12;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><p style=\"%1\">Null<br>Eins%2<br>Zwei</p></body>")
                     .arg(style, markup));
    doc.Layout(600);
    const QRect a = Box(doc, QStringLiteral("Null")), b = Box(doc, QStringLiteral("Eins")),
                c = Box(doc, QStringLiteral("Zwei"));
    QVERIFY(!a.isNull() && !b.isNull() && !c.isNull());
    const QString steps = QStringLiteral("%1, %2").arg(b.top() - a.top()).arg(c.top() - b.top());
    QVERIFY2(qAbs(b.top() - a.top() - before) <= 1 && qAbs(c.top() - b.top() - after) <= 1, qPrintable(steps));
  }
  // Lines of mixed fonts at fractional sizes and line heights (cppreference:
  // DejaVu Sans 10.4 px on 11.44 px lines with DejaVu Sans Mono): from the
  // first line's top to the fifth's as Chromium gives it with the same fonts.
  // Each font's half-leading is rounded down above and the rest goes below,
  // so a monospace span of line height normal grows an 11.44 px line by 1 px.
  void mixedFontsAtFractionalSizes_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("span");
    QTest::addColumn<double>("pitch4");
    const QString mono = QStringLiteral(" <span style=\"font-family:'DejaVu Sans Mono'%1\">code</span>");
    QTest::newRow("sans alone") << QStringLiteral("line-height:11.44px") << QString() << 45.75;
    QTest::newRow("mono, line height normal")
        << QStringLiteral("line-height:11.44px") << mono.arg(QStringLiteral(";line-height:normal")) << 47.75;
    QTest::newRow("mono, inherited 11.44") << QStringLiteral("line-height:11.44px") << mono.arg(QString()) << 45.75;
    QTest::newRow("mono, inherited 12.48") << QStringLiteral("line-height:12.48px") << mono.arg(QString()) << 49.94;
    QTest::newRow("mono 12.48 in 11.44") << QStringLiteral("line-height:11.44px")
                                         << mono.arg(QStringLiteral(";line-height:12.48px")) << 47.84;
    QTest::newRow("small mono, 9.36 lines")
        << QStringLiteral("line-height:11.44px") << mono.arg(QStringLiteral(";font-size:9.36px;line-height:9.36px"))
        << 45.75;
    QTest::newRow("small sans") << QStringLiteral("line-height:11.44px")
                                << QStringLiteral(" <span style=\"font-size:8.32px\">klein</span>") << 47.75;
    QTest::newRow("normal lines") << QString() << mono.arg(QString()) << 48.0;
    QTest::newRow("Liberation Mono") << QStringLiteral("line-height:11.44px")
                                     << QStringLiteral(" <span style=\"font-family:'Liberation Mono'\">code</span>")
                                     << 47.75;
    QTest::newRow("Tahoma 13 px, code 10.4 px")
        << QStringLiteral("font-family:Tahoma;font-size:13px;line-height:15.6px")
        << QStringLiteral(" <code style=\"font-family:'DejaVu Sans Mono';font-size:10.4px\">code</code>") << 62.38;
  }
  void mixedFontsAtFractionalSizes() {
    QFETCH(QString, style);
    QFETCH(QString, span);
    QFETCH(double, pitch4);
    HtmlDocument doc;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><div style=\"font-family:'DejaVu Sans';font-size:10.4px;%1\">"
                                "Null<br>Eins%2<br>Zwei<br>Drei%2<br>Vier</div></body>")
                     .arg(style, span));
    doc.Layout(600);
    const int got = TopStep(doc, QStringLiteral("Null"), QStringLiteral("Vier"));
    QVERIFY2(qAbs(got - pitch4) <= 0.5, qPrintable(QString::number(got)));
  }
  // Text right inside a table row (put in an anonymous cell after styling)
  // inherits the line height like any other text: two rows of 20 px lines,
  // 60 px from the line above to the one below in Chromium.
  void textInAnonymousTableBoxesInherits_data() {
    QTest::addColumn<QString>("markup");
    QTest::newRow("table") << QStringLiteral("<span style=\"display:table\"><span style=\"display:table-row\">Zwei"
                                             "</span><span style=\"display:table-row\">Drei</span></span>");
  }
  void textInAnonymousTableBoxesInherits() {
    QFETCH(QString, markup);
    HtmlDocument doc;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><div style=\"font:bold 16px 'DejaVu Sans Mono';"
                                "line-height:20px\"><div>Eins</div>\n%1\n<div>Ende</div></div></body>")
                     .arg(markup));
    doc.Layout(600);
    const int got = TopStep(doc, QStringLiteral("Eins"), QStringLiteral("Ende"));
    QVERIFY2(qAbs(got - 60) <= 1, qPrintable(QString::number(got)));
  }
  // A linked image has no frame unless BORDER asks for one.
  void linkedImagesHaveNoFrameUnlessAsked_data() {
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<bool>("frame");
    QTest::newRow("linked") << QString() << false;
    QTest::newRow("border=2") << QStringLiteral("border=2") << true;
    QTest::newRow("border=0") << QStringLiteral("border=0") << false;
  }
  void linkedImagesHaveNoFrameUnlessAsked() {
    QFETCH(QString, attrs);
    QFETCH(bool, frame);
    QTemporaryDir dir;
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(dir.filePath(QStringLiteral("rot.png"))));
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(
        QStringLiteral("<body style=\"margin:10px\"><a href=\"x.htm\"><img src=rot.png %1></a></body>").arg(attrs),
        dir.filePath(QStringLiteral("seite.htm")));
    const QImage img = doc.Render(100, 60);
    int x = 0;
    while (x < img.width() && img.pixelColor(x, 20) != QColor(Qt::red))
      ++x;
    QVERIFY2(x < img.width(), "image drawn");
    QCOMPARE(img.pixelColor(x - 1, 20) != QColor(Qt::white), frame);
  }
  // opacity fades an element's box and all it holds, nested ones multiplied;
  // the pixel at (5, 5) on white.
  void opacityFadesContents_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("gray");
    const QString black = QStringLiteral("<div style=\"width:40px;height:20px;background:#000\"></div>");
    QTest::newRow("none") << black << 0;
    QTest::newRow("own box") << QStringLiteral("<div style=\"opacity:0.5\">") + black + QStringLiteral("</div>") << 128;
    QTest::newRow("nested") << QStringLiteral("<div style=\"opacity:.5\"><div style=\"opacity:.5\">") + black +
                                   QStringLiteral("</div></div>")
                            << 191;
    QTest::newRow("border") << QStringLiteral("<div style=\"opacity:0.5;width:40px;height:20px;border-left:10px "
                                              "solid #000\"></div>")
                            << 128;
    QTest::newRow("zero") << QStringLiteral("<p style=\"opacity:0\">") + black + QStringLiteral("</p>") << 255;
    // A 2x2 black PNG.
    QTest::newRow("image") << QStringLiteral(
                                  "<div style=\"opacity:0.5\"><img width=40 height=20 src=\"data:image/png;base64,"
                                  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAAAAABX3VL4AAAAC0lEQVR4nGNgAAEAAAYAAf6MZ8gA"
                                  "AAAASUVORK5CYII=\"></div>")
                           << 128;
  }
  void opacityFadesContents() {
    QFETCH(QString, html);
    QFETCH(int, gray);
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\">") + html + QStringLiteral("</body>"));
    const QImage img = doc.Render(100, 40);
    QVERIFY2(qAbs(qGray(img.pixel(5, 5)) - gray) <= 8, qPrintable(QString::number(qGray(img.pixel(5, 5)))));
  }
  // A data: picture as a background, in a style attribute too (whose ";"
  // litehtml cut), quoted or not.
  void backgroundFromDataUrl_data() {
    QTest::addColumn<QString>("html");
    const QString box = QStringLiteral("width:40px;height:20px");
    QTest::newRow("attribute") << QStringLiteral("<div style=\"%1;background-image:url(%DATA)\"></div>").arg(box);
    QTest::newRow("attribute, quoted")
        << QStringLiteral("<div style=\"%1;background:url('%DATA') repeat\"></div>").arg(box);
    QTest::newRow("sheet") << QStringLiteral("<style>div{%1;background-image:url(%DATA)}</style><div></div>").arg(box);
  }
  void backgroundFromDataUrl() {
    QFETCH(QString, html);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(red.save(&buffer, "PNG"));
    html.replace(QStringLiteral("%DATA"),
                 QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\">") + html + QStringLiteral("</body>"));
    const QImage img = doc.Render(100, 40);
    QCOMPARE(img.pixelColor(12, 12), QColor(Qt::red));
  }
  // --render keeps its bounds but says what they cut; --top/--height ask for a part.
  void renderSaysWhatItCut() {
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(
        QStringLiteral("<body style=\"margin:0\"><div style=\"height:35000px\"></div>"
                       "<div style=\"height:100px;background:#f00\"></div><div style=\"height:4900px\"></div>"));
    QString cut;
    QImage img = RenderPagePart(doc, 200, 0, 0, cut);
    QCOMPARE(img.height(), MaxPictureHeight);
    QCOMPARE(cut.section(QLatin1Char(' '), 0, 8), QStringLiteral("the picture shows the first 32000 of 40000 pixels"));
    img = RenderPagePart(doc, 200, 34950, 200, cut);
    QCOMPARE(img.size(), QSize(200, 200));
    QVERIFY(cut.isEmpty());
    QCOMPARE(img.pixelColor(10, 40), QColor(Qt::white));
    QCOMPARE(img.pixelColor(10, 60), QColor(Qt::red));
    QCOMPARE(img.pixelColor(10, 160), QColor(Qt::white));
    img = RenderPagePart(doc, 200, 0, 100, cut);
    QCOMPARE(img.height(), 100);
    QVERIFY(cut.isEmpty());
    // The 256 MB bound: at 4,000 px width no more than 16,777 rows.
    img = RenderPagePart(doc, 4000, 0, 0, cut);
    QCOMPARE(img.height(), 64 * 1024 * 1024 / 4000);
    QVERIFY2(cut.startsWith(QStringLiteral("the picture shows the first 16777 of 40000 pixels")), qPrintable(cut));
  }
  // An @import in a linked sheet is found beside that sheet, also two levels deep.
  void importsAreRelativeToTheirSheet() {
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &text) {
      QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
      QFile f(dir.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(text);
    };
    write(QStringLiteral("_static/main.css"), "@import url(\"basic.css\");\n");
    write(QStringLiteral("_static/basic.css"), "@import 'more/deep.css';\n.weg { display: none }\n");
    write(QStringLiteral("_static/more/deep.css"), ".tief { display: none }\n");
    write(QStringLiteral("basic.css"), ".falsch { display: none }\n");
    HtmlDocument doc;
    doc.LoadText(QStringLiteral("<html><head><link rel=stylesheet href=\"_static/main.css\"></head><body>"
                                "<p class=weg>Versteckt</p><p class=tief>Tiefer</p><p class=falsch>Sichtbar</p>"
                                "</body></html>"),
                 dir.filePath(QStringLiteral("seite.htm")));
    doc.Layout(400);
    QCOMPARE(doc.Text().trimmed(), QStringLiteral("Sichtbar"));
  }
  // Media queries are answered for the width the page is laid out at, and
  // again when it changes; in the page's own sheet and in a linked one.
  void mediaQueriesSeeTheLayoutWidth_data() {
    QTest::addColumn<bool>("linked");
    QTest::newRow("style") << false;
    QTest::newRow("linked sheet") << true;
  }
  void mediaQueriesSeeTheLayoutWidth() {
    QFETCH(bool, linked);
    QTemporaryDir dir;
    const QByteArray css = "@media (max-width: 500px) { .breit { display: none } }\n"
                           "@media screen and (min-width: 501px) { .schmal { display: none } }\n";
    QFile f(dir.filePath(QStringLiteral("m.css")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(css);
    f.close();
    const QString head = linked ? QStringLiteral("<link rel=stylesheet href=m.css>")
                                : QStringLiteral("<style>") + QString::fromLatin1(css) + QStringLiteral("</style>");
    HtmlDocument doc;
    doc.LoadText(QStringLiteral("<html><head>") + head +
                     QStringLiteral("</head><body><p class=schmal>Schmal</p><p class=breit>Breit</p></body></html>"),
                 dir.filePath(QStringLiteral("seite.htm")));
    for (int round = 0; round < 2; ++round) {
      doc.Layout(400);
      QCOMPARE(doc.Text().trimmed(), QStringLiteral("Schmal"));
      doc.Layout(800);
      QCOMPARE(doc.Text().trimmed(), QStringLiteral("Breit"));
    }
  }
  // A list image given as a data: URL is drawn in place of the bullet.
  void listImageFromDataUrl() {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(red.save(&buffer, "PNG"));
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(
        QStringLiteral("<style>ul { list-style-image: url('data:image/png;base64,%1') }</style><ul><li>Punkt</ul>")
            .arg(QString::fromLatin1(png.toBase64())));
    const QImage img = doc.Render(300, 80);
    const QRect word = Box(doc, QStringLiteral("Punkt"));
    QVERIFY(!word.isNull());
    int reds = 0;
    for (int y = word.top(); y <= word.bottom(); ++y)
      for (int x = 0; x < word.left(); ++x)
        reds += img.pixelColor(x, y) == QColor(Qt::red);
    QCOMPARE(reds, 64);
  }
};

QTEST_MAIN(TestPageFidelity)
#include "tst_pagefidelity.moc"
