// The index builder's page text: plain pages without a layout must give the
// page view's text, and reading ahead on threads must give the same files
// and the same window events as reading in the walk.
#include "search/IndexBuilder.h"
#include "search/IndexFiles.h"
#include "search/PageText.h"

#include "TestSupport.h"
#include "engines/html/HtmlDocument.h"
#include "engines/html/HtmlPlainText.h"
#include "platform/Errors.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

constexpr int Width = 640; // as the builder's view lays out

// The page view itself, laid out, for every page: what the index must hold.
class LaidOutText : public DocumentTextSource {
public:
  LaidOutText() { document.Defaults().ViewImages = false; }
  void Load(const QString &path, QString &title, QString &text) override {
    document.LoadFile(path);
    document.Layout(Width);
    title = document.Title();
    text = document.Text();
    document.Clear();
  }
  std::unique_ptr<DocumentTextSource> NewWorkerSource() override { return std::make_unique<LaidOutText>(); }

private:
  HtmlDocument document;
};

// The page view's text, except for one document that the view cannot load.
class FailingSource : public DocumentTextSource {
public:
  FailingSource(std::unique_ptr<DocumentTextSource> inner, const QString &failing)
      : inner(std::move(inner)), failing(failing) {}
  void Load(const QString &path, QString &title, QString &text) override {
    if (path.endsWith(failing))
      throw ELoadError(path);
    inner->Load(path, title, text);
  }
  std::unique_ptr<DocumentTextSource> NewWorkerSource() override {
    std::unique_ptr<DocumentTextSource> worker = inner->NewWorkerSource();
    return worker ? std::make_unique<FailingSource>(std::move(worker), failing) : nullptr;
  }

private:
  std::unique_ptr<DocumentTextSource> inner;
  QString failing;
};

void ViewText(const QString &html, QString &title, QString &text) {
  HtmlDocument d;
  d.Defaults().ViewImages = false;
  d.LoadText(html);
  d.Layout(Width);
  title = d.Title();
  text = d.Text();
}

// Pages of every kind: plain ones, ones the plain road must refuse, and a
// folder that looks like a document.
void WriteDisc(const QString &root) {
  const char *pages[] = {
      "<title>Eins</title><p>Haus<b>t\xfcr</b> und <i>Wand</i>.</p><p>Haus HAUS haus</p>",
      "<h1>Kopf</h1><table><tr><td>Zelle</td><td>Nachbar</td></tr></table>Ende",
      "<style>.weg{display:none}</style><p class=weg>Versteckt</p><p>Sichtbar</p>",
      "<p style=\"display:none\">Unsichtbar</p>Bleibt",
      "Bild<img align=left src=x.gif>Unterschrift davor",
      "<pre>  Zeile eins\n  Zeile zwei</pre>Stra&szlig;e M&uuml;ller",
      "<ul><li>Apfel<li>Birne</ul><select><option>Auswahl</select>",
  };
  int n = 0;
  for (const char *folder : {"", "Teil/", "Teil/Unter/", "Zweiter/"})
    for (const char *page : pages)
      WriteFixture(root, QString("%1S%2.htm").arg(folder).arg(++n, 2, 10, QChar('0')), page);
  WriteFixture(root, "Zweiter/readme.txt", "kein Dokument");
}

// Everything the window would show, in order.
struct ViewLog {
  QString root; // left out of the paths, so builds in two folders compare
  QStringList events;
  IndexBuildView View() {
    IndexBuildView v;
    v.StaticPath = [this](const QString &t) { events << "path " + t.mid(root.size()); };
    v.StaticFile = [this](const QString &t) { events << "file " + t; };
    v.StaticWords = [this](const QString &t) { events << "words " + t; };
    v.StaticAction = [this](const QString &t) { events << "action " + t; };
    v.ShowProgress = [this](int m) { events << QString("show %1").arg(m); };
    v.ProgressPosition = [this](int p) { events << QString("position %1").arg(p); };
    v.HideProgress = [this] { events << "hide"; };
    v.Finish = [this] { events << "finish"; };
    return v;
  }
};

struct Built {
  QByteArray file, link, keyword;
  QStringList events;
};

#define COMPARE_BUILT(a, b)                                                                                            \
  do {                                                                                                                 \
    const Built x = (a), y = (b);                                                                                      \
    QCOMPARE(x.file, y.file);                                                                                          \
    QCOMPARE(x.link, y.link);                                                                                          \
    QCOMPARE(x.keyword, y.keyword);                                                                                    \
    QCOMPARE(x.events, y.events);                                                                                      \
  } while (false)

Built Build(const QString &root, DocumentTextSource &source, int threads,
            const std::function<void(IndexBuilder &, const QString &)> &onFile = {}) {
  ViewLog log{root, {}};
  IndexBuildView view = log.View();
  IndexBuildSettings settings{root, root + "Index", 4};
  settings.ReadAheadThreads = threads;
  IndexBuilder *self = nullptr;
  if (onFile) {
    auto show = view.StaticFile;
    view.StaticFile = [&, show](const QString &t) {
      show(t);
      onFile(*self, t);
    };
  }
  IndexBuilder builder(settings, source, view);
  self = &builder;
  builder.Build();
  const IndexPaths paths = IndexPaths::In(root + "Index");
  return {ReadAll(paths.File), ReadAll(paths.Link), ReadAll(paths.Keyword), log.events};
}

} // namespace

class TestIndexPageText : public QObject {
  Q_OBJECT
private slots:
  void plainTextIsTheViewText_data();
  void plainTextIsTheViewText();
  void styledTextIsTheViewText_data();
  void styledTextIsTheViewText();
  void demoDiscPages();
  void threadsAndPlainTextGiveTheSameIndex();
  void discChangesUnderTheWalk_data();
  void discChangesUnderTheWalk();
  void loadErrorInWalkOrder();
};

void TestIndexPageText::plainTextIsTheViewText_data() {
  QTest::addColumn<QString>("html");
  QTest::addColumn<bool>("plain");
  auto row = [](const char *name, const char *html, bool plain) {
    QTest::newRow(name) << QString::fromUtf8(html) << plain;
  };
  row("inline elements inside a word", "<p>Haus<b>t\u00fcr</b> und <i>Wand</i><a href=x>Link</a>.</p>", true);
  row("blocks", "<h1>Titel</h1><p>eins</p><div>zwei<p>drei</div>vier<center>f\u00fcnf</center>sechs", true);
  row("breaks", "eins<br>zwei<br/><br>drei <br> vier", true);
  row("table", "<table><tr><td>A</td><td>B</td></tr>\n<tr><th>C</th><td> D </td></tr></table>nach", true);
  row("nested table", "<table><tr><td>a<table><tr><td>b</td></tr></table>c</td><td>d</td></tr></table>", true);
  row("lists", "<ul><li>eins<li>zwei</ul><ol><li>drei</ol><dl><dt>x<dd>y</dl>weiter", true);
  row("entities", "<p>M&uuml;ll &amp; Stra&szlig;e&nbsp;Haus &lt;b&gt; &#8364;uro &euro;</p>", true);
  row("head, script, title, hidden elements",
      "<html><head><title> Der  Titel </title><script>var Wort=1;</script><meta name=x content=y></head>"
      "<body><noscript>Nein</noscript>Ja<map><area href=x></map><object>Objekt</object>!</body></html>",
      true);
  row("pre", "<pre>\n  eins\n   zwei\tdrei\n\n</pre>vier  f\u00fcnf<pre>a <b>b</b>\n c</pre>", true);
  row("blanks collapse", "  eins   \n\n zwei \t drei  <p> </p> <b> </b> vier", true);
  row("comments", "ein<!-- Kommentar -->Wort <!-- x --> zwei", true);
  row("blanks around blocks", "<div> <p> eins </p> <p> zwei </p> </div> <span> drei </span>", true);
  row("inline image", "Haus<img src=x.gif>t\u00fcr <img src=y.gif alt=Bild> Rest", true);
  row("two titles, the last counts", "<title>Erster</title><title>Zweiter</title>Text", true);
  row("text after the body", "<body>eins</body> zwei </html> drei", true);
  row("hr and forms", "eins<hr>zwei<form>drei<input type=text name=a>vier<input type=hidden></form>", true);
  row("unclosed elements", "<p>eins<p>zwei<b>drei<i>vier</b>f\u00fcnf", true);
  row("empty page", "", true);
  row("upper-case tags, CR LF",
      "<HTML>\r\n<BODY BGCOLOR=#FFFFFF>\r\n<P ALIGN=CENTER>eins\r\nzwei</P>\r\n<PRE>\r\n a\r\n  b</PRE>", true);
  row("blanks of every kind", "eins\tzwei\fdrei\vvier\x01f\u00fcnf &#32;sechs&#10;sieben <pre>x&#9;y\fz</pre>", true);
  row("cells with breaks, blocks and nothing",
      "<table>\n <tr>\n  <td>a<br>b</td> <td></td>\n  <td><p>c</p><p>d</p></td>\n </tr>\n</table>", true);
  row("anchors, fonts and centred parts",
      "<a name=oben></a><font face=Arial size=+1>Gro\u00df</font><table align=center><tr><td>Mitte</td></tr></table>"
      "<img align=middle src=x>Rest",
      true);
  row("lists with paragraphs", "<ol start=3><li><p>eins</p>zwei<li value=9>drei<ul><li>vier</ul></ol>", true);
  row("scripts and include comments",
      "<script>document.write('<p>Geschrieben</p>')</script>Text<!--#include file=\"x.inc\"-->mehr", true);
  row("meta charset and base", "<head><meta charset=utf-8><base href=\"http://x/\" target=oben></head>Basis", true);
  row("wide characters", "\u4e2d\u6587Wort \U0001F600Zeichen", true);
  row("upper-case float", "Haus<IMG ALIGN=\" Left \" SRC=x>t\u00fcr", false);
  row("style sheet", "<style>p{display:none}</style><p>weg</p>da", false);
  row("style attribute", "<p style=\"display:none\">weg</p>da", false);
  row("floated image", "Haus<img align=left src=x>t\u00fcr", false);
  row("floated table", "a<table align=right><tr><td>b</td></tr></table>c", false);
  row("caption", "<table><caption>Kopf</caption><tr><td>a</td></tr></table>", false);
  row("table head and columns",
      "<table><colgroup><col><col></colgroup><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>c</td></tr></"
      "tbody></table>",
      true);
  row("table foot", "<table><tfoot><tr><td>a</td></tr></tfoot><tr><td>b</td></tr></table>", false);
  row("comment in a row", "<table><tr><!-- x --><td>a</td></tr></table>", false);
  row("form field with text", "<textarea>Text im Feld</textarea><select><option>Wahl</select>", false);
  row("unknown element", "<blink>eins</blink><panel name=SEARCHPANEL></panel>zwei", false);
  row("frame set", "<frameset cols=\"*,*\"><frame src=a.htm><frame src=b.htm></frameset>", false);
  row("linked style sheet", "<link rel=stylesheet href=x.css><p>a</p>", false);
}

void TestIndexPageText::plainTextIsTheViewText() {
  QFETCH(QString, html);
  QFETCH(bool, plain);
  QString title, text, viewTitle, viewText;
  QCOMPARE(PlainPageText(html, title, text), plain);
  if (!plain)
    return;
  ViewText(html, viewTitle, viewText);
  QCOMPARE(text, viewText);
  QCOMPARE(title, viewTitle);
}

// A site's sheet, shared by the pages below: rules that a page's classes and
// ids decide, in @media blocks, behind an @import, and ones no filter can read.
// Rules the walk cannot read for certain, where it leaves the page to litehtml.
const char *OddSheet = R"css(
.esc\:name { display: none } td.zelle { display: block } .reihe { display: table-row }
p + p { display: none } .auf::first-line { color: red }
)css";

const char *SiteSheet = R"css(
/* hidden parts */ .weg, #fort { display: none }
.zwei.klassen { display: none }
div.menu > .eintrag { display: block }
.block { display: block } .inline { display: inline } .kasten { display: inline-block }
.fest { position: absolute } .links { float: left }
.roh { white-space: pre } .normal { white-space: normal }
.unsichtbar { visibility: hidden }
.nach:after { content: " danach" } .vor::before { content: "davor " }
.nicht:not(.weg) { display: block }
@media print { .druck { display: none } .bild { display: block } }
@media screen and (max-width: 600px) { .schmal { display: none } }
@media screen and (min-width: 600px) { .breit { display: none } }
@media screen { .sieb { display: none } }
.gross, .ZEILE { display: block }
@import "nie.css";
.tab { display: table } .rtab { display: table; position: relative } .oben { position: absolute }
.itab { display: inline-table } table.flach { display: block } table.klein { display: inline-block }
table.zeile { display: inline-table } .leer:empty:after { content: "nie" }
.tab span:after { content: "+" } .tab i:before { content: "-"; display: none }
ul > li:first-child, ol li:last-child, p:nth-child(2), dt ~ dd, .liste li:not(.da) { display: none }
)css";

void TestIndexPageText::styledTextIsTheViewText_data() {
  QTest::addColumn<QString>("html");
  auto row = [](const char *name, const char *body, const char *sheet = "site") {
    QTest::newRow(name) << QString::fromUtf8(
        QByteArray("<html><head><title>Seite</title><link rel=stylesheet href=\"css/") + sheet +
        ".css\"></head><body>" + body + "</body></html>");
  };
  row("display none from the sheet", "<p class=weg>Versteckt</p><p id=fort>Fort</p>Bleibt <span class=weg>x</span>y");
  row("two classes, one missing", "<p class=zwei>Zwei</p><p class=\"klassen\">Klassen</p>");
  row("two classes, both", "<p class=\"zwei klassen\">Beide</p>da");
  row("class only in an entity", "<p class=\"&#119;eg\">Entity</p>Ende");
  row("class in an entity, unquoted", "<p class=w&#101;g>ohne Anf\u00fchrung</p>Ende");
  row("upper-case class", "<p class=WEG>Gross</p>a<span class=Zeile>b</span>c");
  row("child selector", "<div class=menu><span class=eintrag>eins</span><b><span class=eintrag>zwei</span></b></div>");
  row("display changed", "a<span class=block>b</span>c<div class=inline>d</div>e<p class=kasten>f</p>g");
  row("positioned and floated", "a<span class=fest>b</span>c<span class=links>d</span>e");
  row("white-space", "<div class=roh>a   b\n c <b>d  e</b></div><pre class=normal>f   g\n h</pre>");
  row("visibility", "a<span class=unsichtbar>b</span>c<p class=unsichtbar>d</p>");
  row("generated content", "<span class=nach>Haus</span>t\u00fcr<p class=vor>Wort</p>");
  row("not", "a<span class=nicht>b</span>c<span class=\"nicht weg\">d</span>e");
  row("escaped names", "a<span class=\"esc:name\">d</span>e", "odd");
  row("media queries", "<p class=druck>Druck</p><p class=bild>Bild</p><i class=schmal>schmal</i>"
                       "<i class=breit>breit</i><i class=sieb>sieb</i>");
  row("comma lists", "<p class=gross>a</p>b<span class=zeile>c</span>d");
  row("style element and attribute",
      "<style>.eigen{display:none} p{white-space:pre}</style><p class=eigen>x</p><p>a  b</p>"
      "<span style=\"display:block\">c</span><p style=\"display:none\">d</p>e");
  row("noscript, lists, br", "<noscript class=weg>Nein</noscript><noscript>Ja</noscript><ul><li>eins<li class=weg>zwei"
                             "</ul><ol><li>drei</ol>vier<br>f\u00fcnf<br><br>sechs");
  row("tables", "<table><tr><td>a</td><td>b</td></tr><tr class=weg><td>c</td></tr></table>");
  row("a cell made a block, a row outside a table",
      "<table><tr><td class=zelle>a</td><td>b</td></tr></table><span class=reihe>c</span> d", "odd");
  row("adjacent siblings", "<p>a</p><p>b</p><p class=auf>c</p>", "odd");
  row("sheet-made tables keep their text as it stands",
      "a<div class=tab>\n <span class=reihe>b  <i>c</i><!--k--> d</span> <span>e<b class=weg>f</b></span>\n</div>g"
      "<span class=itab><span>h</span> i </span>j");
  row("a table made a block", "a<table class=flach> <tr><td>b  c</td> <td>d</td></tr>\n<tr><td>e</td></tr> </table>"
                              "f<table class=flach><tbody><tr><td>g</td></tr></tbody>\n <tbody><tr><td>h</td></tr>"
                              "</tbody></table>i");
  row("inline tables", "a<table class=klein><tr><td>b</td><td>c</td></tr></table>d<table class=zeile><tr><td>e</td>"
                       "<td>f</td></tr><tr><td>g</td></tr></table>h");
  row("structural selectors",
      "<ul><li>eins<li>zwei</ul><ol><li>drei<li>vier</ol><div><p>f\u00fcnf<p>sechs<p>sieben</div>"
      "<dl><dt>acht<dd>neun</dl><ul class=liste><li class=da>zehn<li>elf</ul>"
      "<span class=leer></span>zw\u00f6lf");
  row("a sheet-made table placed relative", "a<div class=rtab>\n<div class=oben>links</div> <div>Bild</div>\n</div>b");
  row("a class written twice, names in capitals",
      "<P CLASS=\"weg WEG\">x</P><SPAN Class=\"block block\">y</SPAN>z<SPAN STYLE=\"display:none\">w</SPAN>");
  row("blanks and line breaks", "  a \n\n b\t<span> c </span>\r\n<p> d </p>  e&nbsp; f <pre>\n g\n\n</pre>");
}

void TestIndexPageText::styledTextIsTheViewText() {
  QFETCH(QString, html);
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "css/site.css", SiteSheet);
  WriteFixture(root, "css/nie.css", ".weg { display: inline }");
  WriteFixture(root, "css/odd.css", OddSheet);
  const QString page = WriteFixture(root, "seite.htm", html.toUtf8());
  LaidOutText view;
  PageViewTextSource fast;
  QString viewTitle, viewText, title, text;
  view.Load(page, viewTitle, viewText);
  fast.Load(page, title, text);
  QCOMPARE(text, viewText);
  QCOMPARE(title, viewTitle);
  // a second page of the same disc reads the sheet from the cache
  std::unique_ptr<DocumentTextSource> worker = fast.NewWorkerSource();
  worker->Load(page, title, text);
  QCOMPARE(text, viewText);
}

void TestIndexPageText::demoDiscPages() {
  int plainPages = 0;
  QDirIterator it(QStringLiteral(LUMARIX_SOURCE_DIR) + "/examples/demo-disc", QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!IsHtmlDocumentName(it.fileName()))
      continue;
    QString title, text;
    if (!PlainFileText(path, title, text))
      continue;
    ++plainPages;
    HtmlDocument d;
    d.Defaults().ViewImages = false;
    d.LoadFile(path);
    d.Layout(Width);
    QCOMPARE(text, d.Text());
    QCOMPARE(title, d.Title());
  }
  QVERIFY(plainPages > 0);
  QString title, text;
  QVERIFY_THROWS_EXCEPTION(ELoadError, PlainFileText("/nowhere/none.htm", title, text));
}

void TestIndexPageText::threadsAndPlainTextGiveTheSameIndex() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteDisc(root);
  LaidOutText view;
  const Built truth = Build(root, view, 0);
  QVERIFY(truth.link.contains("Haust\xfcr\t1\t1\r\nWand\t1\t1\r\nHaus\t1\t3\r\n"));
  QVERIFY(!truth.link.contains("Versteckt"));
  COMPARE_BUILT(Build(root, view, 3), truth); // litehtml on worker threads

  PageViewTextSource page;
  COMPARE_BUILT(Build(root, page, 0), truth);
  COMPARE_BUILT(Build(root, page, 5), truth);
  COMPARE_BUILT(Build(root, page, 40), truth); // more threads than documents

  // the shipped demo disc
  QTemporaryDir demo;
  const QString demoRoot = demo.path() + "/";
  QDirIterator it(QStringLiteral(LUMARIX_SOURCE_DIR) + "/examples/demo-disc", QDir::Files,
                  QDirIterator::Subdirectories);
  const QString source = QStringLiteral(LUMARIX_SOURCE_DIR) + "/examples/demo-disc/";
  while (it.hasNext()) {
    const QString path = it.next();
    WriteFixture(demoRoot, path.mid(source.size()), ReadAll(path));
  }
  const Built demoTruth = Build(demoRoot, view, 0);
  QVERIFY(!demoTruth.link.isEmpty());
  COMPARE_BUILT(Build(demoRoot, page, 4), demoTruth);
}

void TestIndexPageText::discChangesUnderTheWalk_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("a page added in a folder still ahead") << "add";
  QTest::newRow("cancel during the analysis") << "cancel";
}

void TestIndexPageText::discChangesUnderTheWalk() {
  QFETCH(QString, change);
  Built results[2];
  for (int threads : {0, 4}) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    WriteDisc(root);
    PageViewTextSource page;
    results[threads ? 1 : 0] = Build(root, page, threads, [&](IndexBuilder &b, const QString &name) {
      if (name != "S03.htm")
        return;
      if (change == "add")
        WriteFixture(root, "Teil/Unter/S00.htm", "<p>Neuer Inhalt</p>");
      else
        b.Cancel();
    });
  }
  COMPARE_BUILT(results[1], results[0]);
  if (change == "add")
    QVERIFY(results[0].link.contains("Neuer\t"));
  else
    QVERIFY(results[0].file.startsWith("S01.htm\tEins\r\nS02.htm\t\r\nS03.htm\t\r\n") &&
            results[0].file.count('\n') == 3);
}

void TestIndexPageText::loadErrorInWalkOrder() {
  QStringList events[2];
  for (int threads : {0, 4}) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    WriteDisc(root);
    WriteFixture(root, "Teil/Kaputt.htm", "<p>kaputt</p>");
    WriteFixture(root, "Index/Link.iDB", "Altes\t1\t1\r\n");
    FailingSource page(std::make_unique<PageViewTextSource>(), QStringLiteral("Kaputt.htm"));
    ViewLog log{root, {}};
    IndexBuildSettings settings{root, root + "Index", 4};
    settings.ReadAheadThreads = threads;
    IndexBuilder builder(settings, page, log.View());
    QVERIFY_THROWS_EXCEPTION(ELoadError, builder.Build());
    QCOMPARE(ReadAll(root + "Index/Link.iDB"), QByteArray("Altes\t1\t1\r\n"));
    events[threads ? 1 : 0] = log.events;
  }
  QCOMPARE(events[1], events[0]);
  QCOMPARE(events[0].last(), QString("action Analysiere Dokument..."));
}

QTEST_MAIN(TestIndexPageText)
#include "tst_indexpagetext.moc"
