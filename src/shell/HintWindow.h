#pragma once
// The small window that shows the title of the page element under the
// mouse: pale yellow, text wrapped at 300 pixels.

#include <QLabel>

class THintWindow : public QLabel {
  Q_OBJECT
public:
  explicit THintWindow(QWidget *parent = nullptr);
  // The size the text needs, wrapped at maxWidth.
  QRect CalcHintRect(int maxWidth, const QString &text) const;
  void ActivateHint(const QRect &rect, const QString &text);
};
