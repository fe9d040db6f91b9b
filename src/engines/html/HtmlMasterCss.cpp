#include "engines/html/HtmlMasterCss.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace {

const char *const BaseSheet = R"CSS(
html { display: block; }
head, script, style, title, meta, link, base, noembed, bgsound,
frameset, frame, param, object, applet, embed, area, map, datalist, template { display: none; }
body { display: block; }
address, blockquote, center, dd, dir, div, dl, dt, fieldset, form, h1, h2, h3, h4, h5, h6,
hr, menu, ol, p, pre, ul, listing, xmp, plaintext, noframes, li { display: block; }
li { display: list-item; }
p, dl, blockquote, pre, listing, xmp, plaintext { margin-top: 1em; margin-bottom: 1em; }
form { margin-bottom: 1em; }
blockquote { margin-left: 40px; margin-right: 40px; }
address, i, cite, em, var, dfn { font-style: italic; }
b, strong, th { font-weight: bold; }
center { text-align: center; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
pre, tt, code, kbd, samp, listing, xmp, plaintext { font-family: monospace; }
pre, listing, xmp, plaintext { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: 0.83em; }
sub { position: relative; top: 0.3em; vertical-align: sub; }
sup { position: relative; top: -0.4em; vertical-align: super; }
s, strike, del { text-decoration: line-through; }
u, ins { text-decoration: underline; }
ol, ul, dir, menu { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ol { list-style-type: decimal; }
ul, dir, menu { list-style-type: disc; }
ul ul, ol ul, ul dir, ul menu { list-style-type: circle; }
ul ul ul, ol ul ul, ul ol ul { list-style-type: square; }
dir dir, dir dl, dir menu, dir ol, dir ul, dl dir, dl dl, dl menu, dl ol, dl ul, menu dir, menu dl, menu menu, menu ol, menu ul, ol dir, ol dl, ol menu, ol ol, ol ul, ul dir, ul dl, ul menu, ul ol, ul ul { margin-top: 0; margin-bottom: 0; }
dd { margin-left: 40px; }
hr { display: block; border-style: inset; border-width: 1px; border-color: #a0a0a0; margin: 0.5em auto; height: 0; }
table { display: table; border-collapse: separate; border-spacing: 2px; text-align: left; }
caption { display: table-caption; text-align: center; }
thead, tbody, tfoot { display: table-row-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
table > tr, table > tbody > tr, table > thead > tr, table > tfoot > tr { vertical-align: middle; }
img { display: inline-block; }
input, select, textarea, button { display: inline-block; }
input { border: 2px inset #c0c0c0; background-color: white; width: 150px; height: 1.2em; }
textarea { border: 2px inset #c0c0c0; background-color: white; width: 200px; height: 3em; }
select { border: 1px solid #808080; background-color: white; width: 100px; height: 1.3em; }
button { border: 2px outset #c0c0c0; background-color: #c0c0c0; padding: 1px 6px; }
input[type="hidden"] { display: none; }
input[type="submit"], input[type="button"], input[type="reset"] { border: 2px outset #c0c0c0; background-color: #c0c0c0; width: 70px; }
input[type="checkbox"], input[type="radio"] { width: 13px; height: 13px; }
br { display: block; }
)CSS";

QString Css(const QColor &c) { return c.name(); }

// litehtml tries every selector of the sheet on every element: one rule per
// tag for the plain tag selectors (all of equal weight, so their order among
// themselves is all that counts, and it is kept), the others as written.
QString MergedBaseSheet() {
  const QString sheet = QString::fromLatin1(BaseSheet);
  QStringList tags;               // in order of first appearance
  QHash<QString, QString> perTag; // declarations in order of appearance
  QString others;
  static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
  static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+$"));
  for (auto it = rule.globalMatch(sheet); it.hasNext();) {
    const auto m = it.next();
    const QString decls = m.captured(2).trimmed();
    QStringList rest;
    for (const QString &sel : m.captured(1).split(QLatin1Char(','))) {
      const QString t = sel.trimmed();
      if (t.isEmpty())
        continue;
      if (plain.match(t).hasMatch()) {
        if (!perTag.contains(t))
          tags << t;
        QString &d = perTag[t];
        d += decls;
        if (!d.endsWith(QLatin1Char(';')))
          d += QLatin1Char(';');
        d += QLatin1Char(' ');
      } else {
        rest << t;
      }
    }
    if (!rest.isEmpty())
      others += rest.join(QStringLiteral(", ")) + QStringLiteral(" { ") + decls + QStringLiteral(" }\n");
  }
  QString out;
  for (const QString &t : tags)
    out += t + QStringLiteral(" { ") + perTag.value(t) + QStringLiteral("}\n");
  return out + others;
}

} // namespace

std::string MasterStyleSheet(const PageViewDefaults &d) {
  static const QString base = MergedBaseSheet();
  QString s = base;
  s += QStringLiteral("html { background-color: transparent; color: %1; }\n").arg(Css(d.DefFontColor));
  s += QStringLiteral("body { margin: %1px %2px %1px %2px; }\n").arg(d.MarginHeight).arg(d.MarginWidth);
  // Only links (href) look like links: named anchors and targets are plain text.
  s += QStringLiteral("a:link { color: %1; cursor: pointer; }\n").arg(Css(d.DefHotSpotColor));
  if (!d.NoLinkUnderline)
    s += QStringLiteral("a:link { text-decoration: underline; }\n");
  return s.toStdString();
}
