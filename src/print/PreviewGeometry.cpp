#include "print/PreviewGeometry.h"

#include <QLocale>
#include <cmath>

namespace {
// Halves go to the even neighbour.
int RoundEven(double v) { return int(std::nearbyint(v)); }
} // namespace

QStringList PreviewZoomItems() {
  return {QStringLiteral("Ganze Seite"), QStringLiteral("Seitenbreite"), QStringLiteral("Benutzer"),
          QStringLiteral("25%"),         QStringLiteral("50%"),          QStringLiteral("75%"),
          QStringLiteral("100%"),        QStringLiteral("125%"),         QStringLiteral("150%"),
          QStringLiteral("200%"),        QStringLiteral("300%"),         QStringLiteral("400%")};
}

double PreviewZoomFor(int item, double storedZoom, const QSize &client, int ppi, const PreviewPaper &paper) {
  static const double fixed[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
  const double inchesHigh = paper.dpiY > 0 ? paper.size.height() / paper.dpiY : 0;
  const double inchesWide = paper.dpiX > 0 ? paper.size.width() / paper.dpiX : 0;
  switch (item) {
  case ZoomWholePage: return inchesHigh > 0 && ppi > 0 ? (client.height() - 20) / double(ppi) / inchesHigh : 1.0;
  case ZoomPageWidth: return inchesWide > 0 && ppi > 0 ? (client.width() - 20) / double(ppi) / inchesWide : 1.0;
  case ZoomUser: return storedZoom;
  default: return item >= 3 && item <= 11 ? fixed[item - 3] : 1.0;
  }
}

PreviewPlacement PlacePreviewPanels(double zoom, bool twoPages, const QSize &client, const QSize &outer, int ppi,
                                    const PreviewPaper &paper) {
  PreviewPlacement p;
  const int h = paper.dpiY > 0 ? int(ppi * zoom * paper.size.height() / paper.dpiY) : 0;
  const int w = paper.dpiX > 0 ? int(ppi * zoom * paper.size.width() / paper.dpiX) : 0;
  p.page = QSize(qMax(0, w), qMax(0, h));
  int contentW = p.page.width() + 20 + (twoPages ? p.page.width() + 20 : 0);
  int contentH = p.page.height() + 20;
  p.container = QSize(qMax(contentW, client.width() - 1), qMax(contentH, client.height() - 1));
  const int y = p.page.height() + 20 < p.container.height() ? p.container.height() / 2 - p.page.height() / 2 : 10;
  const int x = p.container.width() > contentW ? p.container.width() / 2 - (contentW - 20) / 2 : 10;
  p.first = QPoint(x, y);
  p.second = QPoint(x + p.page.width() + 20, y);
  // Measured on both pages: on a wide screen the second page of "Ganze Seite"
  // may stick out to the right, and must be reachable.
  p.scrollBars = outer.width() < contentW || outer.height() < contentH;
  return p;
}

QList<int> PreviewGridLines(double paperDots, int dpi, bool centimetres) {
  QList<int> lines;
  if (dpi <= 0 || paperDots <= 0)
    return lines;
  const double f = centimetres ? 2.54 : 1.0;
  const int n = RoundEven(paperDots / dpi * f);
  for (int i = 1; i <= n; ++i)
    lines.append(RoundEven(i * dpi / f));
  return lines;
}

QString PreviewZoomLabel(double zoom) {
  const double percent = std::round(zoom * 100.0);
  return QLocale().toString(percent, 'f', 0) + QLatin1Char('%');
}
