// The single-document page view, driven as the program drives it.

#include "TestSupport.h"
#include "engines/html/HeadlessCommands.h"
#include "engines/html/HtmlDocument.h"
#include "engines/html/THTMLViewer.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray Latin(const char *s) { return QByteArray(s); }

// A viewer of a fixed size, shown (offscreen) so that mouse events arrive.
struct ShownViewer {
  THTMLViewer v;
  ShownViewer(int w = 500, int h = 300) {
    v.resize(w, h);
    v.SetDefBackground(Qt::white);
    v.show();
  }
};

// Widget position of the middle of a text occurrence.
QPoint PointOf(THTMLViewer &v, const QString &word, int nth = 0) {
  const QString text = v.Document().Text();
  int at = -1;
  for (int i = 0; i <= nth; ++i)
    at = text.indexOf(word, at + 1);
  if (at < 0)
    return {-1, -1};
  QList<QRect> rects = v.Document().RangeRects(at, int(word.size()));
  if (rects.isEmpty())
    return {-1, -1};
  QRect r = rects.first();
  // The view has a one-pixel frame and no horizontal scroll in these pages.
  return r.center() + QPoint(1, 1) - QPoint(0, v.Position());
}

} // namespace

class TestTHTMLViewer : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QVERIFY(dir.isValid()); }

  void findContinuesBehindMatch_data() {
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QList<int>>("hits"); // successive FindText results (-1: not found)
    // Text: "Alpha beta ALPHA gamma alpha"
    QTest::newRow("ignore case finds all three") << "alpha" << false << QList<int>{0, 11, 23, -1};
    QTest::newRow("match case skips the others") << "alpha" << true << QList<int>{23, -1};
    QTest::newRow("upper case only") << "ALPHA" << true << QList<int>{11, -1};
    QTest::newRow("across a blank") << "beta alpha" << false << QList<int>{6, -1};
  }
  void findContinuesBehindMatch() {
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(QList<int>, hits);
    THTMLViewer v;
    v.resize(400, 200);
    v.LoadText(QStringLiteral("<p>Alpha beta ALPHA gamma alpha</p>"));
    for (int expected : hits) {
      bool found = v.FindText(needle, matchCase);
      QCOMPARE(found, expected >= 0);
      if (found) {
        QCOMPARE(v.Document().SelectionStart(), expected);
        QCOMPARE(v.SelectedText().toLower(), needle.toLower());
        QCOMPARE(v.CaretPosition(), expected + needle.size());
      }
    }
    // SetSearchStart moves the caret back; negative values change nothing.
    v.SetSearchStart(-5);
    v.SetSearchStart(0);
    QCOMPARE(v.CaretPosition(), 0);
    QCOMPARE(v.FindText(needle, matchCase), hits.first() >= 0);
  }

  void findScrollsMatchIntoView() {
    THTMLViewer v;
    v.resize(300, 150);
    QString html;
    for (int i = 0; i < 200; ++i)
      html += QStringLiteral("<p>line %1</p>").arg(i);
    html += QStringLiteral("<p>needle</p>");
    v.LoadText(html);
    QCOMPARE(v.Position(), 0);
    QVERIFY(v.FindText(QStringLiteral("needle"), false));
    QVERIFY(v.Position() > 0);
  }

  void selectAllLengthAndCopy() {
    THTMLViewer v;
    v.resize(400, 200);
    v.LoadText(QStringLiteral("<h1>Title</h1><p>one <b>two</b></p><table><tr><td>a</td><td>b</td></tr></table>"));
    QCOMPARE(v.SelectionLength(), 0);
    QApplication::clipboard()->setText(QStringLiteral("unchanged"));
    v.CopySelection(); // nothing selected: the clipboard keeps its text
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("unchanged"));
    v.SelectAllText();
    const QString expected = QStringLiteral("Title\none two\na\tb");
    QCOMPARE(v.SelectedText(), expected);
    QCOMPARE(v.SelectionLength(), expected.size());
    v.CopySelection();
    QCOMPARE(QApplication::clipboard()->text(), expected);
    v.SetNoSelect(true);
    v.ClearDocument();
    v.LoadText(QStringLiteral("<p>x</p>"));
    v.SelectAllText();
    QCOMPARE(v.SelectionLength(), 0);
  }

  void dragSelectsWords() {
    ShownViewer s;
    s.v.LoadText(QStringLiteral("<p>first second third</p>"));
    QPoint a = PointOf(s.v, QStringLiteral("first")), b = PointOf(s.v, QStringLiteral("third"));
    QTest::mousePress(&s.v, Qt::LeftButton, {}, a - QPoint(12, 0));
    QTest::mouseMove(&s.v, b);
    QMouseEvent move(QEvent::MouseMove, b + QPoint(30, 0), s.v.mapToGlobal(b + QPoint(30, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&s.v, &move);
    QTest::mouseRelease(&s.v, Qt::LeftButton, {}, b + QPoint(30, 0));
    QCOMPARE(s.v.SelectedText(), QStringLiteral("first second third"));
  }

  void hoverTitleAndCoveredEvents() {
    ShownViewer s;
    s.v.LoadText(QStringLiteral("<p><span title=\"Erkl&auml;rung\">hint</span> plain "
                                "<a href=\"b.htm\" target=\"main\" title=\"Zur Seite B\">linktext</a></p>"));
    QStringList covered;
    s.v.OnHotSpotTargetCovered = [&](const QString &target, const QString &url) { covered << target + "|" + url; };
    QTest::mouseMove(&s.v, PointOf(s.v, QStringLiteral("hint")));
    QCOMPARE(s.v.HoverTitle(), QStringLiteral("Erklärung"));
    QTest::mouseMove(&s.v, PointOf(s.v, QStringLiteral("plain")));
    QCOMPARE(s.v.HoverTitle(), QString());
    QTest::mouseMove(&s.v, PointOf(s.v, QStringLiteral("linktext")));
    QCOMPARE(s.v.HoverTitle(), QStringLiteral("Zur Seite B"));
    QCOMPARE(s.v.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&s.v, PointOf(s.v, QStringLiteral("plain")));
    QCOMPARE(covered, (QStringList{"main|b.htm", "|"}));
    // A new document under a still mouse leaves the link, as moving off it does.
    QTest::mouseMove(&s.v, PointOf(s.v, QStringLiteral("linktext")));
    covered.clear();
    s.v.LoadText(QStringLiteral("<p>other page</p>"));
    QCOMPARE(covered, QStringList{"|"});
    QCOMPARE(s.v.cursor().shape(), Qt::ArrowCursor);
  }

  // The blank between the words of a link is the link's: hover, cursor,
  // click, and its underline takes the hover colour with the words.
  void blankInsideALinkBelongsToIt() {
    ShownViewer s;
    const QColor over(255, 0, 255);
    s.v.SetDefOverLinkColor(over);
    s.v.SethtOptions(int(htOption::OverLinksActive));
    s.v.LoadText(QStringLiteral("<p style=\"font-size:20px\"><a href=\"skript.htm\">Eine Seite</a> danach</p>"));
    const QString text = s.v.Document().Text();
    const QRect first = s.v.Document().RangeRects(int(text.indexOf("Eine")), 4).value(0);
    const QRect second = s.v.Document().RangeRects(int(text.indexOf("Seite")), 5).value(0);
    QVERIFY(second.left() - first.right() > 3);
    const QPoint blank = QPoint((first.right() + second.left()) / 2, first.center().y()) + QPoint(1, 1);
    QStringList covered;
    s.v.OnHotSpotTargetCovered = [&](const QString &, const QString &url) { covered << url; };
    QTest::mouseMove(&s.v, blank);
    QCOMPARE(covered, QStringList{"skript.htm"});
    QCOMPARE(s.v.cursor().shape(), Qt::PointingHandCursor);
    const QImage shot = s.v.grab().toImage();
    int overPixels = 0; // the blank's underline
    for (int y = first.top(); y <= first.bottom() + 3; ++y)
      for (int x = first.right() + 3; x < second.left(); ++x)
        overPixels += shot.pixelColor(x + 1, y + 1) == over;
    QVERIFY(overPixels > 0);
    QString clicked;
    s.v.OnHotSpotTargetClick = [&](const QString &, const QString &url, bool &handled) {
      clicked = url;
      handled = true;
    };
    QTest::mouseClick(&s.v, Qt::LeftButton, {}, blank);
    QCOMPARE(clicked, QStringLiteral("skript.htm"));
    // Past the link's last word the blank is no longer the link's.
    const QRect after = s.v.Document().RangeRects(int(text.indexOf("danach")), 6).value(0);
    QTest::mouseMove(&s.v, QPoint((second.right() + after.left()) / 2, after.center().y()) + QPoint(1, 1));
    QCOMPARE(covered, (QStringList{"skript.htm", ""}));
  }

  void linksAndTitlesOverImagesAndBoxes() {
    HtmlDocument doc;
    doc.LoadText(QStringLiteral("<body style=\"margin:0\"><a href=\"i.htm\" target=oben><img src=none.gif "
                                "width=40 height=30 alt=\"Bild\" border=0></a><div title=\"Kasten\" "
                                "style=\"height:50px\"></div></body>"));
    doc.Layout(300);
    HtmlLinkInfo overImage = doc.LinkAt(QPoint(20, 15));
    QCOMPARE(overImage.Url, QStringLiteral("i.htm"));
    QCOMPARE(overImage.Target, QStringLiteral("oben"));
    QCOMPARE(overImage.Title, QStringLiteral("Bild"));
    HtmlLinkInfo overBox = doc.LinkAt(QPoint(100, 60));
    QCOMPARE(overBox.Id, -1);
    QCOMPARE(overBox.Title, QStringLiteral("Kasten"));
  }

  void clickHandledOrFollowed() {
    const QString a = WriteFixture(dir.path(), "click/a.htm", "<p>go <a href=\"sub/B.HTM\">there</a></p>");
    const QString b = WriteFixture(dir.path(), "click/sub/b.htm", "<title>Seite B</title><p>arrived</p>");
    for (bool handle : {true, false}) {
      ShownViewer s;
      s.v.LoadPage(a);
      QString gotTarget = "-", gotUrl;
      s.v.OnHotSpotTargetClick = [&](const QString &target, const QString &url, bool &handled) {
        gotTarget = target;
        gotUrl = url;
        handled = handle;
      };
      QTest::mouseClick(&s.v, Qt::LeftButton, {}, PointOf(s.v, QStringLiteral("there")));
      QCOMPARE(gotUrl, QStringLiteral("sub/B.HTM"));
      QCOMPARE(gotTarget, QString());
      if (handle) {
        QCOMPARE(s.v.ViewerFile(), a);
      } else {
        QCOMPARE(s.v.ViewerFile(), b); // found case-insensitively
        QCOMPARE(s.v.ViewerTitle(), QStringLiteral("Seite B"));
      }
    }
  }

  void targetedLinkGoesToOwner() {
    ShownViewer s;
    s.v.LoadText(QStringLiteral("<base target=\"rechts\"><p><a href=\"x.htm\">x</a> <a href=\"y.htm\" "
                                "target=_self>y</a></p>"),
                 dir.filePath("t.htm"));
    QCOMPARE(s.v.PageBaseTarget(), QStringLiteral("rechts"));
    QStringList requests;
    s.v.OnBlankWindowRequest = [&](const QString &t, const QString &u) { requests << t + "|" + u; };
    QTest::mouseClick(&s.v, Qt::LeftButton, {}, PointOf(s.v, QStringLiteral("x")));
    QCOMPARE(requests, QStringList{"rechts|x.htm"});
  }

  void anchorJump() {
    QString html = QStringLiteral("<p><a href=\"#ziel\">jump</a></p>");
    for (int i = 0; i < 100; ++i)
      html += QStringLiteral("<p>filler %1</p>").arg(i);
    html += QStringLiteral("<h2><a name=\"ziel\">Ziel</a></h2><p>after</p>");
    for (int i = 0; i < 50; ++i)
      html += QStringLiteral("<p>more %1</p>").arg(i);
    const QString file = WriteFixture(dir.path(), "anchor.htm", html.toLatin1());
    ShownViewer s;
    s.v.LoadPage(file + "#ziel");
    const int target = s.v.Document().AnchorY(QStringLiteral("ziel"));
    QVERIFY(target > 1000);
    QCOMPARE(s.v.Position(), target);
    s.v.SetPosition(0);
    QTest::mouseClick(&s.v, Qt::LeftButton, {}, PointOf(s.v, QStringLiteral("jump")));
    QCOMPARE(s.v.Position(), target);
    QVERIFY(!s.v.PositionTo(QStringLiteral("nowhere")));
  }

  // KAPITEL.HTM reached by a link is visited; its own "#teil" links are not
  // until followed, and following one marks that one only.
  void sameDocumentAnchorVisitedOnlyOnceFollowed() {
    QByteArray chapter = "<p><a href=\"#teil1\">Teil1</a> <a href=\"#teil2\">Teil2</a></p>";
    for (int i = 0; i < 60; ++i)
      chapter += "<p>filler</p>";
    chapter += "<h2><a name=\"teil1\">Eins</a></h2><h2><a name=\"teil2\">Zwei</a></h2>";
    const QString index = WriteFixture(dir.path(), "visited/index.htm", "<p><a href=\"kapitel.htm\">Kapitel</a></p>");
    WriteFixture(dir.path(), "visited/kapitel.htm", chapter);
    ShownViewer s;
    const QColor link(0, 0, 255), visited(255, 0, 0);
    s.v.SetDefHotSpotColor(link);
    s.v.SetDefVisitedLinkColor(visited);
    s.v.LoadPage(index);
    QTest::mouseClick(&s.v, Qt::LeftButton, {}, PointOf(s.v, QStringLiteral("Kapitel")));
    QVERIFY(s.v.ViewerFile().endsWith(QStringLiteral("kapitel.htm")));
    auto visitedPixels = [&](const QString &word) {
      const QImage page = s.v.Document().Render(500);
      const int at = int(s.v.Document().Text().indexOf(word));
      int n = 0;
      for (const QRect &r : s.v.Document().RangeRects(at, int(word.size())))
        for (int y = r.top(); y <= r.bottom() + 2; ++y)
          for (int x = r.left(); x <= r.right(); ++x)
            n += page.pixelColor(x, y) == visited;
      return n;
    };
    QCOMPARE(visitedPixels(QStringLiteral("Teil1")), 0);
    QCOMPARE(visitedPixels(QStringLiteral("Teil2")), 0);
    QTest::mouseClick(&s.v, Qt::LeftButton, {}, PointOf(s.v, QStringLiteral("Teil1")));
    QVERIFY(s.v.Position() > 0);
    QVERIFY(visitedPixels(QStringLiteral("Teil1")) > 0);
    QCOMPARE(visitedPixels(QStringLiteral("Teil2")), 0);
  }

  void missingFileKeepsDocument() {
    const QString a = WriteFixture(dir.path(), "keep.htm", "<title>Alt</title><p>old</p>");
    THTMLViewer v;
    v.LoadPage(a);
    QList<bool> processing;
    v.OnProcessing = [&](bool on) { processing << on; };
    const QString missing = dir.filePath("fehlt.htm");
    try {
      v.LoadPage(missing);
      QFAIL("no error raised");
    } catch (const ELoadError &e) {
      QCOMPARE(e.Message(), QStringLiteral("Can't locate file: ") + missing);
    }
    QCOMPARE(v.ViewerFile(), a);
    QCOMPARE(v.ViewerTitle(), QStringLiteral("Alt"));
    QCOMPARE(v.Document().Text(), QStringLiteral("old"));
    QCOMPARE(processing, (QList<bool>{true, false}));
  }

  void includeSplicedIn() {
    THTMLViewer v;
    QStringList commands;
    QList<QStringList> params;
    v.OnInclude = [&](const QString &command, const QStringList &p, QString &text) {
      commands << command;
      params << p;
      if (command.compare("include", Qt::CaseInsensitive) == 0)
        text = QStringLiteral("<b>eingefügt</b> <!--#date--> <script language=vbscript>x</script>");
      else
        text = QStringLiteral("HEUTE");
    };
    int scripts = 0;
    v.OnScript = [&](const QString &, const QString &, const QString &) { ++scripts; };
    v.LoadText(QStringLiteral("<p>vor <!--#Include FILE=\"kopf.htm\" x=1--> nach <!-- plain --></p>"));
    QCOMPARE(v.Document().Text(), QStringLiteral("vor eingefügt HEUTE nach"));
    QCOMPARE(commands, (QStringList{"Include", "date"}));
    QCOMPARE(params.first(), (QStringList{"FILE=kopf.htm", "x=1"}));
    QCOMPARE(scripts, 1); // the included text is parsed like the page
  }

  void oneScriptEventPerElement() {
    THTMLViewer v;
    QStringList seen;
    v.OnScript = [&](const QString &name, const QString &language, const QString &script) {
      seen << name + "|" + language + "|" + script.trimmed();
    };
    v.LoadText(QStringLiteral("<head><script language=\"JavaScript\">var a = '<p>not text</p>';</script></head>"
                              "<body><p>text</p><SCRIPT TYPE=\"text/vbscript\" NAME=s2>MsgBox 1</SCRIPT></body>"));
    QCOMPARE(seen, (QStringList{"|JavaScript|var a = '<p>not text</p>';", "s2|text/vbscript|MsgBox 1"}));
    QCOMPARE(v.Document().Text(), QStringLiteral("text"));
  }

  void panelsCreatedPlacedDestroyed() {
    ShownViewer s(400, 300);
    QStringList created, destroyed;
    int players = 0;
    s.v.OnPanelCreate = [&](const QString &name, const QString &type, const QString &src, ThvPanel *panel) {
      created << name + "|" + type + "|" + src + "|" + panel->Name();
      if (name == "MEDIAPLAYER") // the program numbers its players
        panel->setObjectName(QStringLiteral("MEDIAPLAYER%1").arg(++players));
    };
    s.v.OnPanelDestroy = [&](ThvPanel *panel) { destroyed << panel->Name(); };
    s.v.LoadText(QStringLiteral("<p>before <PANEL NAME=MEDIAPLAYER TYPE=avi SRC=film.avi WIDTH=120 HEIGHT=60> "
                                "after</p><p><panel name=MEDIAPLAYER><panel name=\"1bad\"></p><p>end</p>"));
    // The second may take the name because the first already carries its new one.
    QCOMPARE(created, (QStringList{"MEDIAPLAYER|avi|film.avi|MEDIAPLAYER", "MEDIAPLAYER|||MEDIAPLAYER", "1bad|||"}));
    const QList<ThvPanel *> panels = s.v.Panels();
    QCOMPARE(panels.size(), 3);
    QCOMPARE(panels[0]->size(), QSize(120, 60));
    QCOMPARE(panels[1]->size(), QSize(30, 20)); // default size
    // The box sits between the words around it and moves with scrolling.
    QPoint before = PointOf(s.v, QStringLiteral("before")), after = PointOf(s.v, QStringLiteral("after"));
    QVERIFY(panels[0]->geometry().left() > before.x());
    QVERIFY(panels[0]->geometry().right() < after.x());
    QVERIFY(panels[0]->isVisible());
    s.v.LoadText(QStringLiteral("<p>next page</p>"));
    QCOMPARE(destroyed, (QStringList{"MEDIAPLAYER1", "MEDIAPLAYER2", ""}));
    QVERIFY(s.v.Panels().isEmpty());
  }

  void panelsFollowScrolling() {
    ShownViewer s(300, 120);
    QString html;
    for (int i = 0; i < 40; ++i)
      html += QStringLiteral("<p>line %1</p>").arg(i);
    html += QStringLiteral("<panel name=p1 width=50 height=30>");
    s.v.LoadText(html);
    ThvPanel *p = s.v.Panels().value(0);
    QVERIFY(p);
    const int y0 = p->y();
    s.v.SetPosition(200);
    QCOMPARE(p->y(), y0 - 200);
  }

  void sourcePositionOfClickedWord() {
    const QByteArray source = "<html><head><title>t</title></head><body>\r\n<p>Ein <b>fettes</b> &amp; "
                              "<i>kursives</i> Wort</p>\r\n<p>Zweite Zeile mit Ziel</p></body></html>";
    ShownViewer s;
    s.v.LoadText(QString::fromLatin1(source));
    for (const char *word : {"fettes", "kursives", "Ziel"}) {
      QTest::mouseClick(&s.v, Qt::LeftButton, {}, PointOf(s.v, word) - QPoint(4, 0));
      int pos = s.v.SourcePosition(s.v.CaretPosition());
      QVERIFY2(pos >= 0, word);
      // The caret lands inside the word: the source there is that word.
      int start = source.lastIndexOf(' ', pos) + 1;
      start = qMax(start, source.lastIndexOf('>', pos) + 1);
      QCOMPARE(source.mid(start, qstrlen(word)), QByteArray(word));
    }
    QCOMPARE(s.v.SourcePosition(0), source.indexOf("Ein"));
  }

  void printToPdfWithoutCuttingLines() {
    THTMLViewer v;
    v.resize(600, 400);
    QString html = QStringLiteral("<body>");
    for (int i = 0; i < 150; ++i)
      html += QStringLiteral("<p>Zeile %1 mit etwas Text, der eine Zeile f&uuml;llt.</p>").arg(i);
    v.LoadText(html);
    const QString pdf = dir.filePath("out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QList<int> events;
    v.OnPageEvent = [&](int page, bool &) { events << page; };
    int pages = v.PrintPages(printer, 1, 0);
    QVERIFY(pages >= 3);
    QCOMPARE(events.size(), pages + 1);
    QCOMPARE(events.first(), 0);
    QCOMPARE(events.last(), pages);
    QByteArray bytes = ReadAll(pdf);
    QCOMPARE(int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page ") +
                 bytes.count("/Type /Page/")),
             pages);
    // Stopping in the page event ends the job.
    v.OnPageEvent = [&](int page, bool &stop) { stop = page == 2; };
    printer.setOutputFileName(dir.filePath("stopped.pdf"));
    QCOMPARE(v.PrintPages(printer, 1, 0), 1);
    // Break lines never fall inside a line of text.
    HtmlDocument &doc = v.Document();
    doc.Layout(500);
    const QList<QRect> lines = doc.RangeRects(0, doc.TextLength());
    const QList<int> breaks = doc.PageBreaks(333);
    QVERIFY(breaks.size() > 3);
    for (int y : breaks)
      for (const QRect &r : lines)
        QVERIFY2(!(r.top() < y && y <= r.bottom()), qPrintable(QStringLiteral("break %1 cuts a line").arg(y)));
  }

  void printPreviewRecordsPages() {
    THTMLViewer v;
    v.resize(500, 300);
    v.LoadText(QStringLiteral("<p>eine Seite</p><panel name=SEARCHPANEL width=80 height=20>"));
    int panelPrints = 0;
    v.OnPanelPrint = [&](ThvPanel *, QImage &bitmap) {
      ++panelPrints;
      QCOMPARE(bitmap.size(), QSize(80, 20));
    };
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("unused.pdf"));
    HtmlPageRecording rec;
    QCOMPARE(v.PrintPreview(rec, printer), 1);
    QCOMPARE(rec.Pages.size(), 1);
    QCOMPARE(rec.DpiX, printer.resolution());
    QVERIFY(rec.PaperSize.width() > 1000);
    QCOMPARE(panelPrints, 1);
    QVERIFY(rec.Pages.first().size() > 100);
  }

  void viewImagesSwitchesAtOnce() {
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString png = dir.filePath("rot.gif"); // the name lies: content decides
    QVERIFY(red.save(png, "PNG"));
    ShownViewer s(300, 200);
    s.v.LoadText(QStringLiteral("<p><img src=\"rot.gif\"> Bild</p>"), dir.filePath("img.htm"));
    auto redPixels = [&] {
      QImage shot = s.v.grab().toImage();
      int n = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          n += shot.pixelColor(x, y) == QColor(Qt::red);
      return n;
    };
    QCOMPARE(redPixels(), 1600);
    const int height = s.v.DocumentHeight();
    s.v.SetViewImages(false);
    QCOMPARE(redPixels(), 0);
    QCOMPARE(s.v.DocumentHeight(), height); // the box keeps its size
    s.v.SetViewImages(true);
    QCOMPARE(redPixels(), 1600);
    QVERIFY(!THTMLViewer::LoadImageFile(png).isNull());
    QVERIFY(THTMLViewer::LoadImageFile(dir.filePath("none.gif")).isNull());
  }

  void expandPath_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << ""
                              << "sub\\Page.htm"
                              << "/disc/html/sub/Page.htm";
    QTest::newRow("parent") << ""
                            << "../top.htm#a"
                            << "/disc/top.htm#a";
    QTest::newRow("other scheme") << ""
                                  << "http://example.com/x"
                                  << "http://example.com/x";
    QTest::newRow("mail") << ""
                          << "mailto:a@b.de"
                          << "mailto:a@b.de";
    QTest::newRow("file scheme") << ""
                                 << "file:///disc/x.htm"
                                 << "/disc/x.htm";
    QTest::newRow("base href") << "<base href=\"/cd/docs/\">"
                               << "a/b.htm"
                               << "/cd/docs/a/b.htm";
  }
  void expandPath() {
    QFETCH(QString, base);
    QFETCH(QString, link);
    QFETCH(QString, expected);
    HtmlDocument doc;
    doc.LoadText(base + "<p>x</p>", "/disc/html/start.htm");
    QCOMPARE(doc.ExpandPath(link), expected);
  }

  void prePassFindings() {
    HtmlDocument doc;
    QStringList sounds;
    doc.Events().OnSoundRequest = [&](const QString &src, int loop, bool terminate) {
      sounds << QStringLiteral("%1|%2|%3").arg(src).arg(loop).arg(terminate ? "true" : "false");
    };
    doc.LoadText(QStringLiteral("<meta http-equiv=\"Refresh\" content=\"5; URL=next.htm\">"
                                "<bgsound src=\"loop.wav\" loop=-1><bgsound src=once.wav>"
                                "<frameset cols=\"50%,*\"><frame src=a.htm></frameset>"));
    QCOMPARE(sounds, (QStringList{"loop.wav|-1|false", "once.wav|1|false"}));
    QVERIFY(doc.MetaRefresh().Present);
    QCOMPARE(doc.MetaRefresh().Delay, 5);
    QCOMPARE(doc.MetaRefresh().Url, QStringLiteral("next.htm"));
    QVERIFY(doc.IsFrameSet());
    QVERIFY(doc.Source().contains("frame src=a.htm"));
  }

  void stylesInCommentsAndOldAttributes() {
    HtmlDocument doc;
    doc.LoadText(QStringLiteral("<style><!--\n.gone { display: none }\n.also { display: none }\n--></style>"
                                "<p class=gone>first rule</p><p class=also>second</p>"
                                "<table width=400><tr><td ALIGN=RIGHT>rechts</td></tr></table>"
                                "<h3 ALIGN=CENTER>mitte</h3>"));
    doc.Layout(600);
    QCOMPARE(doc.Text(), QStringLiteral("rechts\nmitte"));
    QRect right = doc.RangeRects(0, 6).value(0), centre = doc.RangeRects(7, 5).value(0);
    QVERIFY2(right.left() > 300, "ALIGN=RIGHT in capitals");
    QVERIFY2(centre.left() > 250 && centre.right() < 350, "ALIGN=CENTER in capitals");
  }

  void charsetFromMeta() {
    const QString latin = WriteFixture(dir.path(), "cp.htm", Latin("<p>Gr\xfc\xdf\x80</p>"));
    const QString utf = WriteFixture(dir.path(), "utf.htm",
                                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                                     "<p>Gr\xc3\xbc\xc3\x9f</p>");
    HtmlDocument doc;
    doc.LoadFile(latin);
    doc.Layout(300);
    QCOMPARE(doc.Text(), QStringLiteral("Grüß€"));
    doc.LoadFile(utf);
    doc.Layout(300);
    QCOMPARE(doc.Text(), QStringLiteral("Grüß"));
  }

  void headlessCommands() {
    const QString page = WriteFixture(dir.path(), "cmd.htm", "<body bgcolor=#00ff00><p>Text f\xfcr alle</p>");
    const QString png = dir.filePath("cmd.png");
    QCOMPARE(RunRenderCommand({"--render", page, "--width", "320", "--out", png}), 0);
    QImage img(png);
    QCOMPARE(img.width(), 320);
    QCOMPARE(img.pixelColor(1, 1), QColor(0, 255, 0));
    const QString txt = dir.filePath("cmd.txt");
    QCOMPARE(RunTextCommand({"--text", page, "--out", txt}), 0);
    QCOMPARE(QString::fromUtf8(ReadAll(txt)), QStringLiteral("Text für alle\n"));
    QCOMPARE(RunRenderCommand({"--render", dir.filePath("missing.htm"), "--out", png}), 1);
    QCOMPARE(RunRenderCommand({"--render", page}), 2);

    // A relative page missing from the current folder is found below the disc (--disc DIR).
    WriteFixture(dir.path(), "Seiten/rel.htm", "<p>relativ</p>");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    Files::SetProgramFolderOverride(dir.path());
    const int found = RunTextCommand({"--text", "Seiten/rel.htm", "--out", txt});
    Files::SetProgramFolderOverride(QString());
    QDir::setCurrent(before);
    QCOMPARE(found, 0);
    QCOMPARE(QString::fromUtf8(ReadAll(txt)), QStringLiteral("relativ\n"));
  }

  void hostilePagesEndQuickly_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("mapped"); // every character of its text has its source
    QTest::newRow("10,000-deep nesting") << QByteArray("<div>").repeated(10000) + "tief" +
                                                QByteArray("</div>").repeated(10000)
                                         << true;
    QTest::newRow("unclosed font soup") << QByteArray("<font size=+1><b><i>x").repeated(5000) << true;
    QTest::newRow("megabyte attribute") << "<p title=\"" + QByteArray(1 << 20, 'x') + "\">lang</p><a href=\"" +
                                               QByteArray(1 << 20, 'y') + "\">l</a>"
                                        << true;
    QTest::newRow("unterminated everything")
        << QByteArray("<table><tr><td><!--#include <script><style><a href=\"") << false;
    QByteArray garbage(4096, 0);
    for (int i = 0; i < garbage.size(); ++i)
      garbage[i] = char((i * 7919 + 13) % 256);
    QTest::newRow("binary") << garbage << false;
  }
  void hostilePagesEndQuickly() {
    QFETCH(QByteArray, page);
    const QString file = WriteFixture(dir.path(), "hostile.htm", page);
    ShownViewer s(400, 300);
    s.v.LoadPage(file);
    s.v.SelectAllText();
    (void)s.v.grab();
    // The middle character's source is the byte it was read from; a page
    // without text has none.
    QFETCH(bool, mapped);
    const QString text = s.v.SelectedText();
    const int middle = s.v.SelectionLength() / 2;
    const int source = s.v.SourcePosition(middle);
    if (text.isEmpty())
      QCOMPARE(source, -1);
    QVERIFY(!mapped || source >= 0);
    if (source >= 0) {
      QVERIFY(source < page.size());
      QCOMPARE(DecodeWin1252(page.mid(source, 1)), text.mid(middle, 1));
    }
  }

  void textWithoutLayout() {
    HtmlDocument doc;
    doc.LoadText(QStringLiteral("<p>ohne Fenster</p>"));
    QCOMPARE(doc.Text(), QStringLiteral("ohne Fenster")); // what the index builder reads
    QCOMPARE(doc.LayoutWidth(), HtmlDocument::DefaultLayoutWidth);
  }

  // Inherited values are remembered per element while a page is styled and drawn:
  // each word must still get its own ancestors' values, however deep.
  void inheritedStyles_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<int>("minHeight"); // of the word's box, for inherited font sizes
    QTest::addColumn<int>("minLeft");   // for inherited alignment
    const QString deep =
        QStringLiteral("<span>").repeated(40) + QStringLiteral("tief") + QStringLiteral("</span>").repeated(40);
    QTest::newRow("body text through 40 levels") << "<body text=#ff0000><div>" + deep + "</div>"
                                                 << "tief" << QColor(Qt::red) << 0 << 0;
    QTest::newRow("siblings keep their own")
        << QStringLiteral("<div style='color:#ff0000'><b>rot</b></div><div style='color:#0000ff'><b>blau</b></div>")
        << "blau" << QColor(Qt::blue) << 0 << 0;
    QTest::newRow("inherit keyword") << QStringLiteral("<style>.x{color:#00ff00} .y{color:inherit}</style>"
                                                       "<div style='color:#0000ff'><p class=x><span class=y>"
                                                       "<i>erbt</i></span></p></div>")
                                     << "erbt" << QColor(0, 0xff, 0) << 0 << 0;
    QTest::newRow("inline style of an ancestor") << QStringLiteral("<table><tr><td style='color:#ff0000'>"
                                                                   "<font size=7><u>zelle</u></font></td></tr></table>")
                                                 << "zelle" << QColor(Qt::red) << 30 << 0;
    QTest::newRow("font size and alignment through a list")
        << QStringLiteral("<div style='font-size:70px' align=right><ul><li><a href=x>gross</a></ul></div>") << "gross"
        << QColor(0, 0, 0xff) << 65 << 300;
  }
  void inheritedStyles() {
    QFETCH(QString, html);
    QFETCH(QString, word);
    QFETCH(QColor, ink);
    QFETCH(int, minHeight);
    QFETCH(int, minLeft);
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    doc.Defaults().DefFontSize = 24;
    doc.LoadText(html);
    const QImage img = doc.Render(600);
    const int at = int(doc.Text().indexOf(word));
    QVERIFY(at >= 0);
    const QRect box = doc.RangeRects(at, int(word.size())).value(0);
    QVERIFY(box.height() >= minHeight);
    QVERIFY(box.left() >= minLeft);
    int inked = 0, other = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c == ink)
          ++inked;
        else if (c.saturation() > 200 && qAbs(c.hue() - ink.hue()) > 30 && c.value() > 200)
          ++other; // a solid pixel of another colour
      }
    QVERIFY2(inked > 10, qPrintable(QStringLiteral("%1 pixels in %2").arg(inked).arg(ink.name())));
    QCOMPARE(other, 0);
  }

private:
  QTemporaryDir dir;
};

QTEST_MAIN(TestTHTMLViewer)
#include "tst_thtmlviewer.moc"
