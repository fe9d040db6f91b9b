#include "engines/html/HtmlFonts.h"

#include "engines/html/HtmlGeometry.h"
#include "platform/Fonts.h"

#include <QHash>
#include <QRawFont>
#include <algorithm>

namespace {
// Ascent, descent and line gap per pixel of size, from the font's tables as
// browsers read them (the typographic values where the font asks for them).
// Qt's own are rounded up by the hinter, a pixel more at fractional sizes.
struct FaceMetrics {
  bool valid = false;
  qreal ascent = 0, descent = 0, gap = 0;
};
FaceMetrics FaceMetricsOf(const QFont &f) {
  static thread_local QHash<QString, FaceMetrics> known;
  const QString key = f.family() + QLatin1Char(f.bold() ? 'b' : 'r') + QLatin1Char(f.italic() ? 'i' : 'r');
  auto it = known.constFind(key);
  if (it != known.constEnd())
    return *it;
  FaceMetrics m;
  const QRawFont raw = QRawFont::fromFont(f);
  const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), os2 = raw.fontTable("OS/2");
  auto u16 = [](const QByteArray &t, int at) { return quint16((uchar(t[at]) << 8) | uchar(t[at + 1])); };
  auto s16 = [&](const QByteArray &t, int at) { return qint16(u16(t, at)); };
  if (head.size() >= 54 && hhea.size() >= 10 && u16(head, 18) > 0) {
    const qreal upem = u16(head, 18);
    qreal a = s16(hhea, 4), d = -s16(hhea, 6), g = s16(hhea, 8);
    if (os2.size() >= 78 && (u16(os2, 62) & 0x80)) { // USE_TYPO_METRICS
      a = s16(os2, 68);
      d = -s16(os2, 70);
      g = s16(os2, 72);
    }
    if (a > 0 && d >= 0)
      m = {true, a / upem, d / upem, g / upem};
  }
  if (known.size() > 256)
    known.clear();
  known.insert(key, m);
  return m;
}
} // namespace

int HtmlFont::Width(const char *utf8) {
  qreal w = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8); *p;) {
    unsigned c = *p;
    if (c < 0x80) {
      ++p;
    } else if ((c & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
      p += 2;
      if (c >= 256)
        return metrics.horizontalAdvance(QString::fromUtf8(utf8));
    } else {
      return metrics.horizontalAdvance(QString::fromUtf8(utf8));
    }
    qreal &a = advance[c];
    if (a < 0)
      a = QFontMetricsF(font).horizontalAdvance(QChar(ushort(c)));
    w += a;
  }
  return qRound(w);
}

QString FontFamilyFor(const QString &requested, const PageViewDefaults &d) {
  static thread_local QHash<QString, bool> installed; // index builds lay out pages on worker threads
  auto has = [](const QString &f) {
    auto it = installed.find(f);
    if (it != installed.end())
      return *it;
    bool v = IsFontInstalled(f);
    if (installed.size() > 512) // pages may name any number of families
      installed.clear();
    installed.insert(f, v);
    return v;
  };
  QString f = requested.trimmed();
  if (f.size() >= 2 && (f.startsWith(QLatin1Char('"')) || f.startsWith(QLatin1Char('\''))))
    f = f.mid(1, f.size() - 2).trimmed();
  QString l = f.toLower();
  if (l == QLatin1String("monospace"))
    return FontFamilyFor(d.DefPreFontName, d);
  if (l == QLatin1String("serif"))
    l = QStringLiteral("times new roman");
  if (l == QLatin1String("sans-serif"))
    l = QStringLiteral("arial");
  if (has(f) && l != QLatin1String("times new roman") && l != QLatin1String("arial") &&
      l != QLatin1String("courier new"))
    return f;
  // The Windows families by their closest installed relatives.
  struct Alias {
    const char *name;
    const char *const *choices;
  };
  static const char *const serif[] = {"Times New Roman", "Liberation Serif", "DejaVu Serif", nullptr};
  static const char *const sans[] = {"Arial", "Liberation Sans", "DejaVu Sans", nullptr};
  static const char *const mono[] = {"Courier New", "Liberation Mono", "DejaVu Sans Mono", nullptr};
  static const char *const tahoma[] = {"Tahoma", "DejaVu Sans", "Liberation Sans", nullptr};
  static const char *const mssans[] = {"MS Sans Serif", "Liberation Sans", "DejaVu Sans", nullptr};
  static const char *const verdana[] = {"Verdana", "DejaVu Sans", "Liberation Sans", nullptr};
  static const Alias aliases[] = {{"times new roman", serif}, {"times", serif},          {"arial", sans},
                                  {"helvetica", sans},        {"courier new", mono},     {"courier", mono},
                                  {"tahoma", tahoma},         {"ms sans serif", mssans}, {"verdana", verdana},
                                  {"geneva", verdana},        {"arial narrow", sans},    {"ms serif", serif}};
  for (const auto &a : aliases)
    if (l == QLatin1String(a.name))
      for (auto c = a.choices; *c; ++c)
        if (has(QString::fromLatin1(*c)))
          return QString::fromLatin1(*c);
  return {};
}

std::unique_ptr<HtmlFont> MakeHtmlFont(const char *faceNames, int size, int weight, litehtml::font_style italic,
                                       unsigned int decoration, const PageViewDefaults &defaults,
                                       litehtml::font_metrics *fm) {
  QString family;
  const QStringList wanted = HtmlGeometry::U(faceNames).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString &w : wanted) {
    family = FontFamilyFor(w, defaults);
    if (!family.isEmpty())
      break;
  }
  if (family.isEmpty())
    family = FontFamilyFor(defaults.DefFontName, defaults);
  if (family.isEmpty())
    family = defaults.DefFontName;
  QFont f(family);
  const qreal px = qBound(1.0, DecodeFontPx(size), 2000.0);
  // Qt's engines size fonts in whole pixels: the nearest, stretched to the
  // fraction's width (the line height comes from the exact size below).
  const int whole = qMax(1, qRound(px));
  f.setPixelSize(whole);
  if (qRound(px * 100 / whole) != 100)
    f.setStretch(qRound(px * 100 / whole));
  f.setWeight(QFont::Weight(qBound(100, weight, 900)));
  f.setItalic(italic == litehtml::fontStyleItalic);
  f.setUnderline(decoration & litehtml::font_decoration_underline);
  f.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
  f.setOverline(decoration & litehtml::font_decoration_overline);
  f.setKerning(false);
  f.setStyleStrategy(QFont::PreferNoShaping);
  auto obj = std::make_unique<HtmlFont>(HtmlFont{f, QFontMetrics(f), 0, false, {}});
  std::fill(std::begin(obj->advance), std::end(obj->advance), -1);
  // Line height "normal" as browsers take it: ascent and descent each
  // rounded, and the font's line gap shared above and below.
  const FaceMetrics em = FaceMetricsOf(f);
  const QFontMetricsF exact(f);
  const int ascent = qRound(em.valid ? em.ascent * px : exact.ascent());
  const int descent = qRound(em.valid ? em.descent * px : exact.descent());
  const int gap = qMax(0, qRound(em.valid ? em.gap * px : exact.leading()));
  obj->ascent = ascent + gap / 2;
  // Qt emboldens Tahoma's regular outlines (its bold file is not registered);
  // the bitmap glyphs of MS Sans Serif it cannot, so those are drawn twice.
  obj->fakeBold = weight >= 600 && family == QLatin1String("MS Sans Serif");
  if (fm) {
    fm->ascent = ascent + gap / 2;
    fm->descent = descent + gap - gap / 2;
    fm->height = ascent + descent + gap;
    fm->x_height = obj->metrics.xHeight();
    fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
  }
  return obj;
}
