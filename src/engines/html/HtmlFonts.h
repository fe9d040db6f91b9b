#pragma once
// The fonts a page asks litehtml for, by the Windows families old pages name
// mapped to their closest installed relatives, with the cached widths that
// laying out every word needs.

#include "engines/html/HtmlDocument.h"

#include <litehtml.h>

#include <QFont>
#include <QFontMetrics>
#include <memory>
#include <vector>

struct HtmlFont {
  QFont font;
  QFontMetrics metrics;
  int ascent;
  bool fakeBold = false; // bold drawn twice, one pixel apart: a face Qt cannot embolden
  qreal advance[256];    // widths of Latin-1 characters, -1 until measured

  // Word widths are asked for every word at parse time: sum cached advances
  // (the fonts are set up without shaping, so the sum is what drawText uses).
  int Width(const char *utf8);
};

// A page's fonts by index (litehtml's handle minus one).
using HtmlFontList = std::vector<std::unique_ptr<HtmlFont>>;
inline HtmlFont *FontAt(const HtmlFontList &fonts, int index) {
  return index >= 0 && size_t(index) < fonts.size() ? fonts[size_t(index)].get() : nullptr;
}

// litehtml carries font sizes as whole pixels; a fractional size (11pt is
// 14.67 px) reaches create_font in 1/64 px above this base.
constexpr int FractionalFontBase = 1 << 20;
inline int EncodeFontPx(float px) {
  const float whole = float(int(px + 0.5f));
  return px - whole > -0.01f && px - whole < 0.01f ? int(whole) : FractionalFontBase + int(px * 64 + 0.5f);
}
inline qreal DecodeFontPx(int size) { return size >= FractionalFontBase ? (size - FractionalFontBase) / 64.0 : size; }

// The installed family for a family a page names; empty when none fits.
QString FontFamilyFor(const QString &requested, const PageViewDefaults &defaults);

// The font for litehtml's request (a list of families), filling its metrics.
std::unique_ptr<HtmlFont> MakeHtmlFont(const char *faceNames, int size, int weight, litehtml::font_style italic,
                                       unsigned int decoration, const PageViewDefaults &defaults,
                                       litehtml::font_metrics *fm);
