#include "engines/html/FrameSetRender.h"

#include "engines/html/HtmlPrePass.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QPainter>

namespace {

constexpr int MaxFrameDepth = 8;

// The page's text as the page view reads it (its META charset honoured).
bool ReadPage(const QString &file, QString &source) {
  QFile input(file);
  if (!Files::FileExists(file) || !Files::OpenRegular(input))
    return false;
  source = DecodePageBytes(input.readAll());
  return true;
}

void LayoutCells(const FrameSetNode &set, const QRect &area, bool noBorder, FrameBorders inherited,
                 FramesetLayout &layout) {
  const FrameBorders borders = InnerBorders(set, inherited);
  const int handle = FramesetHandleWidth(set, borders, noBorder);
  const int rows = int(set.rows.size());
  const int cols = int(set.cols.size());
  // Borders never take more than the space there is.
  const int handleY = rows > 1 ? qMin(handle, area.height() / (rows - 1)) : 0;
  const int handleX = cols > 1 ? qMin(handle, area.width() / (cols - 1)) : 0;
  const QList<int> heights = ComputeFrameSizes(set.rows, area.height() - handleY * (rows - 1));
  const QList<int> widths = ComputeFrameSizes(set.cols, area.width() - handleX * (cols - 1));
  int y = area.top();
  for (int r = 0; r < rows; ++r) {
    int x = area.left();
    for (int c = 0; c < cols; ++c) {
      const QRect cell(x, y, widths[c], heights[r]);
      const int index = r * cols + c;
      FrameSetNode node;
      if (index < set.children.size())
        node = set.children[index];
      if (node.isFrameset)
        LayoutCells(node, cell, noBorder, borders, layout);
      else
        layout.frames.append({node, cell});
      x += widths[c];
      if (c + 1 < cols && handleX > 0 && heights[r] > 0)
        layout.borders.append(QRect(x, y, handleX, heights[r]));
      x += handleX;
    }
    y += heights[r];
    if (r + 1 < rows && handleY > 0 && area.width() > 0)
      layout.borders.append(QRect(area.left(), y, area.width(), handleY));
    y += handleY;
  }
}

void PaintPage(QPainter &painter, const QString &file, const QRect &rect, const PageViewDefaults &defaults,
               bool noBorder, int depth, QStringList ancestors);

void PaintFrameset(QPainter &painter, const QString &file, const FrameDocumentInfo &info, const QRect &rect,
                   const PageViewDefaults &defaults, bool noBorder, int depth, QStringList ancestors) {
  ancestors.append(file);
  const FramesetLayout layout = LayoutFrameset(info.root, rect, noBorder);
  for (const QRect &border : layout.borders)
    painter.fillRect(border, QColor(0xC0, 0xC0, 0xC0));
  for (const FrameCell &cell : layout.frames) {
    painter.fillRect(cell.rect, defaults.DefBackground);
    const QString src = cell.frame.src;
    if (src.isEmpty() || HasForeignScheme(src) || depth + 1 > MaxFrameDepth || cell.rect.isEmpty())
      continue;
    QString target = ExpandFramePath(src, file, info.baseHref);
    const int hash = target.lastIndexOf(QLatin1Char('#'));
    if (hash > 0 && !Files::FileExists(target))
      target = target.left(hash);
    const QString resolved = Files::Resolve(target);
    if (ancestors.contains(resolved))
      continue;
    PageViewDefaults frameDefaults = defaults;
    if (cell.frame.marginWidth >= 0)
      frameDefaults.MarginWidth = cell.frame.marginWidth;
    if (cell.frame.marginHeight >= 0)
      frameDefaults.MarginHeight = cell.frame.marginHeight;
    PaintPage(painter, resolved, cell.rect, frameDefaults, noBorder, depth + 1, ancestors);
  }
}

void PaintPage(QPainter &painter, const QString &file, const QRect &rect, const PageViewDefaults &defaults,
               bool noBorder, int depth, QStringList ancestors) {
  QString source;
  if (!ReadPage(file, source))
    return;
  const FrameDocumentInfo info = ParseFrameDocument(source);
  if (info.isFrameset && !info.root.children.isEmpty()) {
    PaintFrameset(painter, file, info, rect, defaults, noBorder, depth, ancestors);
    return;
  }
  HtmlDocument doc;
  doc.Defaults() = defaults;
  try {
    doc.LoadFile(file);
  } catch (const LumarixError &) {
    return;
  }
  const QImage image = doc.Render(rect.width(), rect.height());
  painter.save();
  painter.setClipRect(rect);
  painter.drawImage(rect.topLeft(), image);
  painter.restore();
}

} // namespace

FramesetLayout LayoutFrameset(const FrameSetNode &set, const QRect &area, bool noBorder, FrameBorders inherited) {
  FramesetLayout layout;
  LayoutCells(set, area, noBorder, inherited, layout);
  return layout;
}

bool IsFramesetFile(const QString &path) {
  QString source;
  const QString resolved = Files::Resolve(path);
  if (!ReadPage(resolved, source))
    return false;
  const FrameDocumentInfo info = ParseFrameDocument(source);
  return info.isFrameset && !info.root.children.isEmpty();
}

QImage RenderFramesetToImage(const QString &path, int width, int height, const PageViewDefaults &defaults,
                             bool noBorder) {
  const QString resolved = Files::Resolve(Files::ExpandFileName(path));
  if (!Files::FileExists(resolved) || width <= 0)
    return QImage();
  if (height <= 0)
    height = width * 3 / 4;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(defaults.DefBackground);
  QPainter painter(&image);
  PaintPage(painter, resolved, QRect(0, 0, width, height), defaults, noBorder, 0, {});
  painter.end();
  return image;
}
