#include "HintWindow.h"

THintWindow::THintWindow(QWidget *parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWordWrap(true);
  setMargin(2);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xCC)); // $CCFFFF, blue-green-red
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
}

QRect THintWindow::CalcHintRect(int maxWidth, const QString &text) const {
  const QRect r = fontMetrics().boundingRect(QRect(0, 0, maxWidth, 10000), Qt::TextWordWrap, text);
  const int extra = 2 * (margin() + frameWidth()) + 2;
  return QRect(0, 0, r.width() + extra, r.height() + extra);
}

void THintWindow::ActivateHint(const QRect &rect, const QString &text) {
  setText(text);
  setGeometry(rect);
  show();
  raise();
}
