#pragma once
// What litehtml hands over, in Qt's types and kept in range: shared by the
// container, the text model and the display list.

#include <litehtml.h>

#include <QColor>
#include <QRect>
#include <QString>

namespace HtmlGeometry {

constexpr int Band = 128; // height of the buckets that paint and hit tests look in, pixels

// litehtml can produce absurd geometry for hostile pages; keep every
// coordinate where QRect arithmetic cannot overflow.
constexpr int Far = 1 << 24;
inline int Coord(int v) { return qBound(-Far, v, Far); }
inline int Extent(int v) { return qBound(0, v, Far); }
inline QRect ToQRect(const litehtml::position &p) {
  return QRect(Coord(p.x), Coord(p.y), Extent(p.width), Extent(p.height));
}
inline QColor ToQColor(const litehtml::web_color &c) { return QColor(c.red, c.green, c.blue, c.alpha); }
inline QString U(const char *s) { return QString::fromUtf8(s ? s : ""); }
// A point as one number, for finding what was placed there.
inline qint64 Key(int x, int y) { return (qint64(x) << 32) ^ qint64(quint32(y)); }

} // namespace HtmlGeometry
