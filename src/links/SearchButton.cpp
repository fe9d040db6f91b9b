#include "SearchButton.h"

#include <QMouseEvent>

TSearchButton::TSearchButton(QWidget *parent) : QPushButton(parent) {}

void TSearchButton::mousePressEvent(QMouseEvent *event) {
  pressed = true;
  QPushButton::mousePressEvent(event);
}

void TSearchButton::mouseReleaseEvent(QMouseEvent *event) {
  const bool over = pressed && rect().contains(event->position().toPoint());
  pressed = false;
  QPushButton::mouseReleaseEvent(event);
  if (over && OnMouseUp)
    OnMouseUp();
}
