#pragma once
// "Seite wechseln": the preview asks for a page number between 1 and the page count.

#include <QDialog>

class QPushButton;
class QSpinBox;

class TGoPageForm : public QDialog {
  Q_OBJECT
public:
  TGoPageForm(int maxPage, int currentPage, QWidget *owner = nullptr);

  // The chosen page, limited to 1..maximum (a typed 0 becomes 1).
  int Value() const;

  QSpinBox *PageNum;
  QPushButton *OKBtn;
  QPushButton *CancelBtn;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};
