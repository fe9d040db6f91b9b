#pragma once
// The search panel's button: a mouse button (any) released over it starts
// the scan search; the keyboard presses it without starting anything.

#include <QPushButton>
#include <functional>

class TSearchButton : public QPushButton {
  Q_OBJECT
public:
  explicit TSearchButton(QWidget *parent = nullptr);

  std::function<void()> OnMouseUp;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool pressed = false;
};
