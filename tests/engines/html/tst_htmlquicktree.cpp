// The quick tree must build exactly the parser's tree for every page it
// takes, and decline every construct whose rule it does not follow.

#include "engines/html/HtmlQuickTree.h"

#include <QTest>
#include <cstdlib>
#include <vector>

namespace {

enum Expect { Takes, Declines, Either };

} // namespace

Q_DECLARE_METATYPE(Expect)

class TestHtmlQuickTree : public QObject {
  Q_OBJECT

private slots:
  void sameTreeAsTheParser_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Expect>("expect");
    auto row = [](const char *name, const QByteArray &page, Expect e) { QTest::newRow(name) << page << e; };
    // the document's frame
    row("generated page",
        "<!-- vorn --><!DOCTYPE html>\n<html lang=de>\n <head>\n  <meta charset=utf-8>\n  <title>T&uuml;r</title>\n"
        "  <link rel=stylesheet href=a.css>\n  <style>p { color: red }</style>\n  <script>var a = 1 < 2;</script>\n"
        " </head>\n <body class=\"x\">\n  <h1>Kopf</h1>\n  <p>Absatz <b>fett</b> und <a href=\"s.htm\">Link</a>.</p>\n"
        " </body>\n<!-- nach body -->\n</html>\n<!-- nach html -->\n",
        Takes);
    row("nothing at all", "", Takes);
    row("text only", "Hallo <b>Welt</b>", Takes);
    row("blanks only", " \n\t ", Takes);
    row("text in head opens the body", "<head><title>t</title>Text<p>x", Takes);
    row("blanks between head and body", "<html><head></head>\n \n<body>x</body></html>", Takes);
    row("blanks before text after head", "<html><head></head>\n  Text", Takes);
    row("head left open at the end", "<title>x</title>", Takes);
    row("blanks and comment after the body", "<body><p>a</body>\n<!--c-->\n</html>\n\n", Takes);
    row("open paragraph at the body's end", "<body><p>a</body> </html> ", Takes);
    row("processing instruction", "<?xml version=\"1.0\"?>\n<!DOCTYPE html><p>x", Takes);
    row("XHTML doctype",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">"
        "<p><table></table>",
        Takes);
    row("transitional doctype",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><p><table></table>",
        Takes);
    row("table in paragraph without doctype", "<p>a<table><tr><td>b</table>c", Takes);
    row("table closes paragraph with doctype", "<!DOCTYPE html><p>a<table><tr><td>b</table>c", Takes);
    row("line ends", "a\r\nb\rc\n\rd<pre>\r\nx</pre>", Takes);
    // implied ends
    row("lists", "<ul><li>a<li>b<span>s<li>c</ul><ol><li><p>x<li>y</ol>", Takes);
    row("definitions", "<dl><dt>a<dd>b<dt>c<dd><p>d</dl>", Takes);
    row("blocks close paragraphs", "<p>a<div>b</div><p>c<h2>d</h2><p>e<ul><li>f</ul><p>g<hr>h<p>i<pre>j</pre>", Takes);
    {
      static QByteArray blocks = [] {
        QByteArray b = "<!DOCTYPE html>";
        for (const char *t :
             {"address",  "article",    "aside",  "blockquote", "center", "details", "dir",  "div", "dl",
              "fieldset", "figcaption", "figure", "footer",     "header", "hgroup",  "menu", "nav", "ol",
              "section",  "summary",    "ul",     "pre",        "form",   "h1",      "h6"}) {
          // an LI closes the LI around an ADDRESS or DIV, and stays in any other block
          const bool through = !qstrcmp(t, "address") || !qstrcmp(t, "div");
          b += QByteArray("<p>x<") + t + ">y</" + t + "><" + t + "><p>z</" + t + "><ul><li><" + t + "><li>w" +
               (through ? "" : QByteArray("</") + t + ">") + "</ul><p><" + t + "><table><tr><td>q</table></" + t + ">";
        }
        return b;
      }();
      row("every block closes a paragraph", blocks, Takes);
    }
    row("paragraph left open in a list", "<ul><li><p>a</li><li>b</ul>", Takes);
    row("headings", "<h1>a<h2>b</h2>c<h3>d</h3>", Takes);
    row("pre drops its first line end", "<pre>\nx\n</pre><pre>\n\ny</pre><pre><b>\nz</b></pre>", Takes);
    row("text after a form", "<div><form action=a><input name=q>\n  </form>\n  x</div>", Takes);
    // tables
    row("rows without body", "<table><tr><td>a<td>b<tr><th>c</table>", Takes);
    row("cells without rows", "<table><td>a</td></table>", Takes);
    row("row groups",
        "<table>\n<thead><tr><th>h</thead>\n<tbody>\n<tr><td>b</td></tr>\n</tbody><tfoot><tr><td>f</table>", Takes);
    row("group after group", "<table><tbody><tr><td>a<tbody><tr><td>b</table>", Takes);
    row("nested tables", "<table><tr><td><table><tr><td>in</table>out</td></tr></table>", Takes);
    row("cell ends what is open", "<table><tr><td><b>x<i>y</td><td><p>z</table><b>w</b>", Takes);
    row("blanks and comments in tables", "<table> <!--a--> <tr> <td>x</td> \n</tr>\n</table>", Takes);
    row("script and style in tables", "<table><script>s</script><tr><style>p{}</style><td>x</table>", Takes);
    row("table ends its row", "<table><tr><td>a</td></tr><tr><td>b</td></table>", Takes);
    row("row group end in a cell", "<table><tbody><tr><td>a</tbody></table>", Takes);
    row("paragraph before its table", "<table><tr><td>a</td></tr>\n<p><br>\n</p>\n<tr><td>b</td></tr></table>", Takes);
    row("elements before their table", "<div><table><b>x</b><tr><p>y<p>z</p><td>c</td></tr> <img src=i></table></div>",
        Takes);
    row("list before its table", "<table><tbody><ul><li>a<li>b</ul></tbody></table>", Takes);
    // characters and references
    row("references",
        "&amp;&lt;&gt;&quot;&apos;&nbsp;&copy;&reg;&trade;&mdash;&ndash;&hellip;&laquo;&raquo;&lsquo;&rsquo;&ldquo;"
        "&rdquo;&sbquo;&bdquo;&middot;&bull;&times;&divide;&deg;&plusmn;&para;&sect;&euro;&auml;&ouml;&uuml;&Auml;"
        "&Ouml;&Uuml;&szlig;&eacute;&egrave;&agrave;&aacute;&larr;&rarr;&uarr;&darr;&harr;&le;&ge;&ne;&shy;&thinsp;"
        "&ensp;&emsp;&zwnj;&zwj;&iexcl;&cent;&pound;&yen;&micro;&frac12;&frac14;&frac34;&sup2;&sup3;&acute;&cedil;"
        "&ordf;&ordm;&not;&macr;&uml;&brvbar;&curren;&iquest;&dagger;&Dagger;&prime;&Prime;&minus;&lowast;&infin;"
        "&sum;&prod;&radic;&and;&or;&cap;&cup;&int;&asymp;&equiv;&sub;&sup;&rArr;&lArr;&hArr;&forall;&exist;"
        "&empty;&isin;&notin;&nabla;&part;&alpha;&beta;&gamma;&delta;&pi;&mu;&lambda;&sigma;&omega;&Omega;&Delta;",
        Takes);
    row("numeric references", "&#65;&#x42;&#X43;&#8212;&#x1F600;&#160;<a title=\"&#10;&#x41;\">x</a>", Takes);
    row("ampersands that start nothing", "a & b &= c &; <a href=\"x?a=1&b=2&amp;c=3\" title='&'>d</a>&", Takes);
    row("less-than that starts nothing", "a < b <= c < 3", Takes);
    row("UTF-8",
        "<p>Gr\xc3\xb6\xc3\x9f"
        "e \xe2\x82\xac \xf0\x9f\x98\x80</p>",
        Takes);
    // tags and attributes
    row("attributes", "<DIV ID=a Class=\"b\" data-x='1' hidden title = \"t\" x=a/b>x</div><br/><img src=i.gif />",
        Takes);
    row("unknown elements", "<foo-bar a=1>x</FOO-BAR><p><x>y</x>", Takes);
    row("formatting", "<b>a<i>b</i></b><a href=x><b><b><b>c</b></b></b></a><nobr>n</nobr><tt>t</tt>", Takes);
    row("head elements in the body", "<body><p>a<meta name=x><link rel=x><title>t</title><style>s</style>", Takes);
    row("comments", "<!----><!-- a -- b --><!---x--><!-- c --->x<!--d-->y", Takes);
    row("raw texts", "<script>if (a</b) x = '</scripts>';</script><style>a>b{}</style><title>a &amp; <b></title>",
        Takes);
    // declined
    row("misnested formatting", "<b><i>x</b></i>", Declines);
    row("stray end tag", "<p>x</div>", Declines);
    row("stray paragraph end", "x</p>", Declines);
    row("end tag of a closed heading", "<h1>a<h2>b</h2>c</h1>", Declines);
    row("end tag after the head", "<head><title>t</title>Text</head>", Declines);
    row("number sign without digits", "a &# b", Declines);
    row("formatting left open by a paragraph", "<p>a<b>b<p>c", Declines);
    row("fourth identical formatting element", "<b><b><b><b>x</b></b></b></b>", Declines);
    row("link in link", "<a href=a>x<a href=b>y</a>", Declines);
    row("text in a table", "<table>x<tr><td>y</table>", Declines);
    row("self-closed block", "<div/>x", Declines);
    row("reference without semicolon", "&copy 2024", Declines);
    row("unknown reference", "&frobnicate;", Declines);
    row("reference to NUL", "&#0;", Declines);
    row("reference to a C1 code", "&#x80;", Declines);
    row("reference to a line end", "a&#10;b", Declines);
    row("invalid UTF-8",
        "a\xff"
        "b",
        Declines);
    row("control character",
        "a\x01"
        "b",
        Declines);
    row("escaped script", "<script><!-- x </script> --></script>", Declines);
    row("select", "<select><option>a</select>", Declines);
    row("svg", "<svg><circle/></svg>", Declines);
    row("textarea", "<textarea>\nx</textarea>", Declines);
    row("frameset", "<frameset><frame src=a></frameset>", Declines);
    row("odd doctype", "<!DOCTYPE foo>x", Declines);
    row("unclassified doctype with a table in a paragraph",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><p><table></table>", Declines);
    // A known public identifier with the one system identifier that means quirks mode.
    row("quirks system identifier with a table in a paragraph",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
        "\"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\"><p><table>",
        Declines);
    row("second html tag", "<html><body><html lang=x>", Declines);
    row("text after the body", "<body>a</body>b", Declines);
    row("script after the head", "<head></head><script>x</script>", Declines);
    row("repeated attribute", "<img src=a hspace hspace name=b>", Declines);
    row("end tag with attributes", "<p>x</p class=a>", Declines);
    row("unterminated tag", "<p class=\"a", Declines);
    row("unterminated comment", "<!-- x", Declines);
    row("bogus comment", "<!x>", Declines);
    row("table part in an element before the table", "<table><p>a<tr><td>b</table>", Declines);
    row("table ends in an element before it", "<table><p>a</table>", Declines);
    row("title before a table", "<table><title>t</title></table>", Declines);
    row("caption", "<table><caption>c</caption></table>", Declines);
    // whatever the quick tree decides, its tree is the parser's
    row("noscript in body", "<body><noscript><p>x</p></noscript>", Either);
    row("main", "<p>a<main>b</main>", Either);
    row("button", "<button>a<button>b", Either);
    row("object", "<object><param name=a></object>", Either);
    row("listing", "<listing>\nx</listing>", Either);
  }

  void sameTreeAsTheParser() {
    QFETCH(QByteArray, page);
    QFETCH(Expect, expect);
    std::string where;
    const QuickTreeCheck check = CheckQuickTree(page.constData(), size_t(page.size()), &where);
    if (expect == Takes)
      QVERIFY2(check != QuickTreeCheck::Declined, "declined");
    if (expect == Declines)
      QVERIFY2(check == QuickTreeCheck::Declined, "taken");
    QVERIFY2(check != QuickTreeCheck::Differs, where.c_str());
  }

  // The comparison itself must see each kind of difference.
  void comparisonSeesDifferences() {
    const char *pairs[][2] = {
        {"<p>a</p>", "<p>b</p>"},         {"<p>a</p>", "<div>a</div>"},    {"<p id=a>x", "<p id=b>x"},
        {"<p id=a>x", "<p class=a>x"},    {"<p id=a>x", "<p>x"},           {"<p>a</p><p>b", "<p>a</p>"},
        {"<p>a<!--b-->", "<p>a<!--c-->"}, {"<p>a</p> ", "<p>a</p>"},       {"<!--a--><p>", "<p>"},
        {"<p> </p>", "<p>&nbsp;</p>"},    {"<b>a</b>", "<b>a<i></i></b>"},
    };
    for (const auto &pair : pairs) {
      GumboOutput *a = gumbo_parse(pair[0]);
      GumboOutput *again = gumbo_parse(pair[0]); // another tree of the same page
      GumboOutput *b = gumbo_parse(pair[1]);
      QVERIFY2(SameGumboTree(a, again), pair[0]);
      QVERIFY2(!SameGumboTree(a, b), pair[0]);
      gumbo_destroy_output(&kGumboDefaultOptions, a);
      gumbo_destroy_output(&kGumboDefaultOptions, again);
      gumbo_destroy_output(&kGumboDefaultOptions, b);
    }
  }
};

QTEST_APPLESS_MAIN(TestHtmlQuickTree)
#include "tst_htmlquicktree.moc"
