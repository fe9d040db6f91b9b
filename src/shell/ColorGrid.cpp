#include "ColorGrid.h"

#include <QMouseEvent>
#include <QPainter>

const QList<QColor> &VgaColors() {
  static const QList<QColor> colors = {
      QColor(0, 0, 0),       QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(128, 128, 0),
      QColor(0, 0, 128),     QColor(128, 0, 128), QColor(0, 128, 128), QColor(192, 192, 192),
      QColor(128, 128, 128), QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
      QColor(0, 0, 255),     QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255)};
  return colors;
}

ColorGrid::ColorGrid(QWidget *parent) : QWidget(parent) {
  setFixedSize(304, 20);
  setCursor(Qt::PointingHandCursor);
}

void ColorGrid::SetForegroundIndex(int index) {
  if (index < 0 || index > 15 || index == selected)
    return;
  selected = index;
  update();
}

QRect ColorGrid::CellRect(int index) const {
  const int w = width() / 16;
  return QRect(index * w, 0, w, height());
}

int ColorGrid::CellAt(const QPoint &pos) const {
  const int w = width() / 16;
  if (w <= 0 || pos.x() < 0 || pos.y() < 0 || pos.y() >= height())
    return -1;
  const int cell = pos.x() / w;
  return cell < 16 ? cell : -1;
}

void ColorGrid::paintEvent(QPaintEvent *) {
  QPainter p(this);
  for (int i = 0; i < 16; ++i) {
    const QRect r = CellRect(i).adjusted(0, 0, -1, -1);
    p.fillRect(r, VgaColors()[i]);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
  }
  const QRect r = CellRect(selected).adjusted(1, 1, -2, -2);
  const QColor c = VgaColors()[selected];
  const QColor ink = qGray(c.rgb()) < 128 ? Qt::white : Qt::black;
  p.setPen(ink);
  p.drawRect(r);
  QFont f = font();
  f.setPixelSize(9);
  p.setFont(f);
  p.drawText(r, Qt::AlignCenter, QStringLiteral("VG"));
}

void ColorGrid::mousePressEvent(QMouseEvent *e) {
  const int cell = CellAt(e->position().toPoint());
  if (cell < 0)
    return;
  selected = cell;
  update();
  if (OnChange)
    OnChange();
}
