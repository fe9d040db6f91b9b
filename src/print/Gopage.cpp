#include "print/Gopage.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

TGoPageForm::TGoPageForm(int maxPage, int currentPage, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("GoPageForm"));
  setWindowTitle(QStringLiteral("Seite wechseln"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(231, 116);

  auto *bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::Box);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(8, 8, 215, 57);

  PageNum = new QSpinBox(this);
  PageNum->setObjectName(QStringLiteral("PageNum"));
  // 0 may be typed (and becomes 1); above the count cannot.
  PageNum->setRange(0, qMax(1, maxPage));
  PageNum->setValue(qBound(1, currentPage, qMax(1, maxPage)));
  PageNum->setGeometry(60, 22, 111, 24);
  PageNum->installEventFilter(this);
  connect(PageNum, &QSpinBox::editingFinished, this, [this] {
    if (PageNum->value() < 1)
      PageNum->setValue(1);
  });

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  OKBtn->setGeometry(38, 78, 75, 25);
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(119, 78, 75, 25);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (PageNum->value() < 1)
      PageNum->setValue(1);
    done(1);
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

  PageNum->setFocus();
  QTimer::singleShot(0, PageNum, [this] { PageNum->selectAll(); });
}

int TGoPageForm::Value() const { return qBound(1, PageNum->value(), PageNum->maximum()); }

bool TGoPageForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == PageNum) {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        PageNum->interpretText();
        OKBtn->click();
        return true;
      }
    } else if (event->type() == QEvent::FocusIn) {
      QTimer::singleShot(0, PageNum, [this] { PageNum->selectAll(); });
    }
  }
  return QDialog::eventFilter(watched, event);
}
