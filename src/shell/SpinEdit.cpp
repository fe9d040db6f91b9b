#include "SpinEdit.h"

#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

namespace {
constexpr int ButtonWidth = 14;
}

SpinEdit::SpinEdit(int minimum, int maximum, QWidget *parent)
    : QLineEdit(parent), minValue(minimum), maxValue(maximum) {
  const auto arrow = [this](Qt::ArrowType type, int delta) {
    auto *b = new QToolButton(this);
    b->setArrowType(type);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus); // the field keeps the focus, so leaving it still brings the bounds
    b->setCursor(Qt::ArrowCursor);
    connect(b, &QToolButton::clicked, this, [this, delta] { Step(delta); });
    return b;
  };
  upButton = arrow(Qt::UpArrow, 1);
  downButton = arrow(Qt::DownArrow, -1);
  setTextMargins(0, 0, ButtonWidth, 0);
}

void SpinEdit::resizeEvent(QResizeEvent *e) {
  QLineEdit::resizeEvent(e);
  const int half = height() / 2;
  upButton->setGeometry(width() - ButtonWidth - 1, 1, ButtonWidth, half - 1);
  downButton->setGeometry(width() - ButtonWidth - 1, half, ButtonWidth, height() - half - 1);
}

void SpinEdit::SetValue(int value) { setText(QString::number(value)); }

void SpinEdit::Clamp() {
  bool ok = false;
  const int v = text().toInt(&ok);
  if (!ok)
    return;
  if (v < minValue)
    SetValue(minValue);
  else if (v > maxValue)
    SetValue(maxValue);
}

void SpinEdit::Step(int delta) {
  bool ok = false;
  const int v = text().toInt(&ok);
  SetValue(qBound(minValue, (ok ? v : minValue) + delta, maxValue));
}

void SpinEdit::focusOutEvent(QFocusEvent *e) {
  Clamp();
  QLineEdit::focusOutEvent(e);
}

void SpinEdit::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Up)
    Step(1);
  else if (e->key() == Qt::Key_Down)
    Step(-1);
  else
    QLineEdit::keyPressEvent(e);
}

void SpinEdit::wheelEvent(QWheelEvent *e) {
  if (e->angleDelta().y() != 0)
    Step(e->angleDelta().y() > 0 ? 1 : -1);
  e->accept();
}
