#include "print/PaperOutput.h"

#include "engines/html/HtmlDocument.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <cmath>

namespace {

double Channel(int v) {
  const double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Hands every drawing call on to another painter; only the pen of text may
// change on the way. QPicture replays through it like onto any device.
class ForwardingEngine : public QPaintEngine {
public:
  ForwardingEngine(QPainter &target) : QPaintEngine(AllFeatures), target(target), base(target.transform()) {}

  bool begin(QPaintDevice *) override {
    target.save();
    return true;
  }
  bool end() override {
    target.restore();
    return true;
  }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState &s) override {
    const DirtyFlags f = s.state();
    if (f & DirtyPen) {
      pen = s.pen();
      target.setPen(pen);
    }
    if (f & DirtyBrush)
      target.setBrush(s.brush());
    if (f & DirtyBrushOrigin)
      target.setBrushOrigin(s.brushOrigin());
    if (f & DirtyBackground)
      target.setBackground(s.backgroundBrush());
    if (f & DirtyBackgroundMode)
      target.setBackgroundMode(s.backgroundMode());
    if (f & DirtyFont)
      target.setFont(s.font());
    // The transform first: a clip is given in the coordinates of the transform it came with.
    if (f & DirtyTransform)
      target.setTransform(s.transform() * base);
    if (f & DirtyClipRegion)
      target.setClipRegion(s.clipRegion(), s.clipOperation());
    if (f & DirtyClipPath)
      target.setClipPath(s.clipPath(), s.clipOperation());
    if (f & DirtyClipEnabled)
      target.setClipping(s.isClipEnabled());
    if (f & DirtyHints)
      target.setRenderHints(s.renderHints());
    if (f & DirtyCompositionMode)
      target.setCompositionMode(s.compositionMode());
    if (f & DirtyOpacity)
      target.setOpacity(s.opacity());
  }

  void drawRects(const QRect *r, int n) override { target.drawRects(r, n); }
  void drawRects(const QRectF *r, int n) override { target.drawRects(r, n); }
  void drawLines(const QLine *l, int n) override { target.drawLines(l, n); }
  void drawLines(const QLineF *l, int n) override { target.drawLines(l, n); }
  void drawEllipse(const QRectF &r) override { target.drawEllipse(r); }
  void drawEllipse(const QRect &r) override { target.drawEllipse(r); }
  void drawPath(const QPainterPath &p) override { target.drawPath(p); }
  void drawPoints(const QPointF *p, int n) override { target.drawPoints(p, n); }
  void drawPoints(const QPoint *p, int n) override { target.drawPoints(p, n); }
  void drawPolygon(const QPointF *p, int n, PolygonDrawMode m) override {
    if (m == PolylineMode)
      target.drawPolyline(p, n);
    else
      target.drawPolygon(p, n, m == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
  }
  void drawPolygon(const QPoint *p, int n, PolygonDrawMode m) override {
    if (m == PolylineMode)
      target.drawPolyline(p, n);
    else
      target.drawPolygon(p, n, m == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
  }
  void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override { target.drawPixmap(r, pm, sr); }
  void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &s) override {
    target.drawTiledPixmap(r, pm, s);
  }
  void drawImage(const QRectF &r, const QImage &img, const QRectF &sr, Qt::ImageConversionFlags flags) override {
    target.drawImage(r, img, sr, flags);
  }
  void drawTextItem(const QPointF &p, const QTextItem &ti) override {
    // A line just past a page break is recorded on both pages and clipped
    // away on one: left out there, it is found once in the printed file.
    const QRectF box(p.x(), p.y() - ti.ascent(), ti.width(), ti.ascent() + ti.descent());
    if (target.hasClipping() && !target.clipBoundingRect().intersects(box))
      return;
    if (darken && IsPaleOnPaper(pen.color())) {
      QPen dark = pen;
      dark.setColor(Qt::black);
      target.setPen(dark);
      target.drawTextItem(p, ti);
      target.setPen(pen);
      return;
    }
    target.drawTextItem(p, ti);
  }

  QPainter &target;
  QTransform base;
  QPen pen;
  bool darken = false;
};

// A device with the target's size and the recording's resolution whose
// engine forwards to the target.
class ForwardingDevice : public QPaintDevice {
public:
  ForwardingDevice(QPainter &target, bool darken) : engine(target), device(target.device()) { engine.darken = darken; }
  QPaintEngine *paintEngine() const override { return const_cast<ForwardingEngine *>(&engine); }

protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
    case PdmWidth: return device->width();
    case PdmHeight: return device->height();
    case PdmWidthMM: return device->widthMM();
    case PdmHeightMM: return device->heightMM();
    case PdmNumColors: return device->colorCount();
    case PdmDepth: return device->depth();
    // Fonts resolve as they did while the page was recorded; the transform
    // does the scaling (a printer's resolution would enlarge the text twice).
    case PdmDpiX:
    case PdmPhysicalDpiX: return picture.logicalDpiX();
    case PdmDpiY:
    case PdmPhysicalDpiY: return picture.logicalDpiY();
    case PdmDevicePixelRatio: return int(device->devicePixelRatio());
    case PdmDevicePixelRatioScaled: return int(device->devicePixelRatio() * devicePixelRatioFScale());
    }
    return 0;
  }

private:
  ForwardingEngine engine;
  QPaintDevice *device;
  QPicture picture;
};

} // namespace

bool IsPaleOnPaper(const QColor &color) {
  const QColor c = color.toRgb();
  const double luminance = 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
  // Contrast with white below 1.6 : 1 (white, yellow, cyan, light grey).
  return (1.05 / (luminance + 0.05)) < 1.6;
}

QPicture PaperRecording::Page(int index) const {
  if (index < 0 || index >= packed.size())
    return QPicture();
  for (const auto &page : unpacked)
    if (page.first == index)
      return page.second;
  QPicture picture;
  const QByteArray data = qUncompress(packed[index]);
  picture.setData(data.constData(), uint(data.size()));
  // Two pages are shown at once; zooming and the grid repaint them.
  unpacked.prepend({index, picture});
  while (unpacked.size() > 4)
    unpacked.removeLast();
  return picture;
}

void PaperRecording::TakeMetrics(const HtmlPageRecording &recording) {
  DpiX = recording.DpiX;
  DpiY = recording.DpiY;
  PaperSize = recording.PaperSize;
  PrintableOffset = recording.PrintableOffset;
}

void PaperRecording::TakePage(HtmlPageRecording &recording, int index) {
  QPicture &page = recording.Pages[index];
  packed.append(qCompress(QByteArray(page.data(), int(page.size())), 1));
  page = QPicture();
}

void PaperRecording::Clear() { *this = PaperRecording(); }

void PlayPage(QPainter &painter, const PaperRecording &recording, int index, bool darkenPaleText) {
  if (index >= 0 && index < recording.PageCount())
    PlayPicture(painter, recording.Page(index), darkenPaleText);
}

void PlayPicture(QPainter &painter, const QPicture &picture, bool darkenPaleText) {
  QPicture page = picture; // shared, not copied
  // The preview's own screen has the recording's resolution: nothing to change on the way.
  const QPaintDevice *target = painter.device();
  if (!darkenPaleText && target && target->logicalDpiX() == page.logicalDpiX() &&
      target->logicalDpiY() == page.logicalDpiY()) {
    page.play(&painter);
    return;
  }
  // Played onto the target directly, a picture's text would take the
  // target's resolution; through the forwarding device it keeps its own.
  ForwardingDevice device(painter, darkenPaleText);
  QPainter forward(&device);
  page.play(&forward);
  forward.end();
}
