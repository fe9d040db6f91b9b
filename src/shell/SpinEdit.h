#pragma once
// A number field whose text may be anything while the user types (an
// emptied field stays empty); leaving it brings an integer outside the range
// to the nearer bound. Up/down keys, the wheel and the two arrow buttons at
// its right edge step by one.

#include <QLineEdit>

class QToolButton;

class SpinEdit : public QLineEdit {
  Q_OBJECT
public:
  SpinEdit(int minimum, int maximum, QWidget *parent = nullptr);
  void SetValue(int value);
  int Minimum() const { return minValue; }
  int Maximum() const { return maxValue; }
  QToolButton *UpButton() const { return upButton; }
  QToolButton *DownButton() const { return downButton; }

protected:
  void focusOutEvent(QFocusEvent *) override;
  void keyPressEvent(QKeyEvent *) override;
  void wheelEvent(QWheelEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  void Step(int delta);
  void Clamp();
  int minValue, maxValue;
  QToolButton *upButton, *downButton;
};
