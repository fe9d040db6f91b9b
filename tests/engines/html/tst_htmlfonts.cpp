// Bold text in the page view: drawn bold everywhere (the selection too),
// with advances that fit its glyphs, for the Windows families pages name.

#include "TestSupport.h"
#include "engines/html/HtmlDocument.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

struct Measure {
  int advance = 0; // laid-out width
  int blank = 0;   // columns without ink between the first and the last inked one
  int inked = 0;   // inked pixels
};

// An inked pixel: dark on the page, light in a selection.
Measure MeasureRange(const HtmlDocument &doc, const QImage &image, int at, int length, bool selected) {
  Measure m;
  const QList<QRect> rects = doc.RangeRects(at, length);
  if (rects.isEmpty())
    return m;
  const QRect r = rects.first();
  m.advance = r.width();
  int first = -1, last = -1, columns = 0;
  for (int x = r.left(); x <= r.right(); ++x) {
    int column = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const int red = qRed(image.pixel(x, y));
      column += selected ? red > 128 : red < 128;
    }
    m.inked += column;
    if (column) {
      ++columns;
      if (first < 0)
        first = x;
      last = x;
    }
  }
  m.blank = first < 0 ? 0 : last - first + 1 - columns;
  return m;
}

} // namespace

class TestHtmlFonts : public QObject {
  Q_OBJECT
  TestEnvironment env;

private slots:
  void initTestCase() { RegisterBundledFonts(); }

  void boldFitsItsGlyphs_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");
    QTest::newRow("Tahoma slash") << "Tahoma"
                                  << "/ TMP/ DISC/ DOCS/";
    QTest::newRow("Tahoma backslash") << "Tahoma"
                                      << "C:\\ DOCS\\";
    QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                   << "/ TMP/ DISC/ DOCS/";
    QTest::newRow("Arial") << "Arial"
                           << "/ TMP/ DISC/ DOCS/";
    QTest::newRow("Verdana") << "Verdana"
                             << "/ TMP/ DISC/ DOCS/";
  }
  void boldFitsItsGlyphs() {
    QFETCH(QString, family);
    QFETCH(QString, text);
    if (!IsFontInstalled(family) && (family == "Tahoma" || family == "MS Sans Serif"))
      QSKIP("fonts-wine is not installed");
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.LoadText(QStringLiteral("<body style=\"margin:0; font-family:'%1'; font-size:16px\"><p>%2</p><p><b>%2</b></p>")
                     .arg(family, text.toHtmlEscaped()));
    const QString all = doc.Text();
    const int regular = int(all.indexOf(text)), bold = int(all.indexOf(text, regular + 1));
    QVERIFY(regular >= 0 && bold > regular);
    const QChar sep = text.contains('/') ? QChar('/') : QChar('\\');
    const int word = int(text.lastIndexOf(' ')) + 1, wordLength = int(text.size()) - word - 1; // "DOCS"
    for (bool selected : {false, true}) {
      doc.SetSelection(selected ? 0 : -1, selected ? doc.TextLength() : 0);
      const QImage image = doc.Render(600, 100);
      const Measure rSep = MeasureRange(doc, image, regular + int(text.indexOf(sep)), 1, selected);
      const Measure bSep = MeasureRange(doc, image, bold + int(text.indexOf(sep)), 1, selected);
      const Measure rWord = MeasureRange(doc, image, regular + word, wordLength, selected);
      const Measure bWord = MeasureRange(doc, image, bold + word, wordLength, selected);
      const QString where = QStringLiteral("%1 %2: '%3' advance %4 -> %5, word advance %6 -> %7, blank %8 -> %9, "
                                           "inked %10 -> %11")
                                .arg(family, selected ? "selected" : "plain", QString(sep))
                                .arg(rSep.advance)
                                .arg(bSep.advance)
                                .arg(rWord.advance)
                                .arg(bWord.advance)
                                .arg(rWord.blank)
                                .arg(bWord.blank)
                                .arg(rWord.inked)
                                .arg(bWord.inked);
      QVERIFY2(rSep.advance > 0 && rWord.advance > 0, qPrintable(where));
      // No gap after the separator, no loose spacing in the word.
      QVERIFY2(bSep.advance <= rSep.advance + 1, qPrintable(where));
      QVERIFY2(bWord.blank <= rWord.blank + 1, qPrintable(where));
      // And drawn bold, in the selection as elsewhere.
      QVERIFY2(bWord.inked * 100 >= rWord.inked * 115, qPrintable(where));
    }
  }
};

QTEST_MAIN(TestHtmlFonts)
#include "tst_htmlfonts.moc"
