#pragma once
// One row of the 16 standard VGA colours; a click selects a cell, which the
// grid marks with "VG" (foreground). Only the foreground choice is used.

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

// black, dark red, dark green, olive, navy, purple, teal, light grey, dark
// grey, red, green, yellow, blue, magenta, cyan, white.
const QList<QColor> &VgaColors();

class ColorGrid : public QWidget {
  Q_OBJECT
public:
  explicit ColorGrid(QWidget *parent = nullptr);

  int ForegroundIndex() const { return selected; }
  void SetForegroundIndex(int index); // raises no OnChange
  QColor ForegroundColor() const { return VgaColors().value(selected); }
  int CellAt(const QPoint &pos) const;
  QRect CellRect(int index) const;

  std::function<void()> OnChange;

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
  QSize sizeHint() const override { return {304, 20}; }

private:
  int selected = 0;
};
