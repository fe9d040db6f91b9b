#include "SpinEdit.h"

#include <QKeyEvent>
#include <QWheelEvent>

SpinEdit::SpinEdit(int minimum, int maximum, QWidget *parent)
    : QLineEdit(parent), minValue(minimum), maxValue(maximum) {}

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
