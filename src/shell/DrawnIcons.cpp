#include "DrawnIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor Ink(0x4d, 0x4d, 0x4d);
const QColor Paper(0xfb, 0xfb, 0xfb);
const QColor Body(0xc8, 0xcc, 0xd2);
const QColor Accent(0x3b, 0x78, 0xc4);
const QColor Glass(0xcf, 0xe3, 0xf7);

void Sheet(QPainter &p, const QRectF &r) {
  p.setPen(QPen(Ink, 1.5));
  p.setBrush(Paper);
  p.drawRect(r);
  p.setPen(QPen(Body.darker(130), 1.5));
  for (qreal y = r.top() + 5; y < r.bottom() - 3; y += 4)
    p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
}

void Magnifier(QPainter &p, const QPointF &centre, qreal radius) {
  p.setPen(QPen(Ink, 4, Qt::SolidLine, Qt::RoundCap));
  const QPointF handle = centre + QPointF(radius * 0.72, radius * 0.72);
  p.drawLine(handle, handle + QPointF(radius * 0.9, radius * 0.9));
  p.setPen(QPen(Ink, 2.5));
  p.setBrush(Glass);
  p.drawEllipse(centre, radius, radius);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(centre.x() - radius * 0.6, centre.y() - radius * 0.6, radius * 1.2, radius * 1.2), 100 * 16,
            70 * 16);
}

// Every icon is drawn on a 32 x 32 canvas.
void Draw(QPainter &p, DrawnIcon kind) {
  switch (kind) {
  case DrawnIcon::Print:
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Paper);
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(Body);
    p.drawRoundedRect(QRectF(3, 12, 26, 12), 2.5, 2.5);
    p.setBrush(Paper);
    p.drawRect(QRectF(9, 19, 14, 10));
    p.setPen(QPen(Body.darker(130), 1.5));
    p.drawLine(QPointF(12, 23), QPointF(20, 23));
    p.drawLine(QPointF(12, 26), QPointF(18, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawEllipse(QPointF(24.5, 16), 1.6, 1.6);
    break;
  case DrawnIcon::Copy:
    Sheet(p, QRectF(4, 3, 16, 20));
    Sheet(p, QRectF(12, 9, 16, 20));
    break;
  case DrawnIcon::Find: Magnifier(p, QPointF(13, 13), 8.5); break;
  case DrawnIcon::QuickSearch: {
    Magnifier(p, QPointF(14, 14), 8.5);
    QPainterPath bolt;
    bolt.moveTo(15.5, 7);
    bolt.lineTo(10.5, 15);
    bolt.lineTo(14, 15);
    bolt.lineTo(12.5, 21);
    bolt.lineTo(18, 12.5);
    bolt.lineTo(14.5, 12.5);
    bolt.closeSubpath();
    p.setPen(QPen(QColor(0xa0, 0x6a, 0x00), 1));
    p.setBrush(QColor(0xf5, 0xc2, 0x11));
    p.drawPath(bolt);
    break;
  }
  case DrawnIcon::Font: {
    QFont f(QStringLiteral("Serif"));
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(QRectF(0, -2, 32, 28), Qt::AlignCenter, QStringLiteral("A"));
    const QColor bars[] = {QColor(0xd0, 0x30, 0x30), QColor(0x30, 0xa0, 0x40), Accent};
    for (int i = 0; i < 3; ++i)
      p.fillRect(QRectF(4 + i * 8.5, 26, 7.5, 4), bars[i]);
    break;
  }
  }
}

QPixmap Render(DrawnIcon kind, int size) {
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(size / 32.0, size / 32.0);
  Draw(p, kind);
  return pix;
}

} // namespace

QIcon MakeDrawnIcon(DrawnIcon kind) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48})
    icon.addPixmap(Render(kind, size));
  return icon;
}
