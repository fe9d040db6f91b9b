#pragma once
// A label that shows what fits of its text with an ellipsis, and the whole
// text as its tooltip when it does not fit. text() stays the whole text.

#include <QLabel>

class ElidedLabel : public QLabel {
public:
  using QLabel::QLabel;
  // What the label shows at its present width.
  QString ShownText() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  bool event(QEvent *event) override;
};
