#include "editor/uPromptDlg.h"

#include "platform/Fonts.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {
TPromptDlg *shared = nullptr;

const char *const LineEndItems[] = {"Ohne", "<BR>", "<P>"};
const char *const AlignmentItems[] = {"TOP", "LEFT", "MIDDLE", "BOTTOM"};

// A radio group of the framework's kind: the items side by side in equal columns.
QGroupBox *RadioGroup(QWidget *parent, const QString &caption, const QRect &geometry, const char *const *items,
                      int count, QRadioButton **buttons) {
  auto *group = new QGroupBox(caption, parent);
  group->setGeometry(geometry);
  // The caption sits in the frame's top line, as on the form: the group is
  // too low for a caption above the frame.
  group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }"));
  const int column = (geometry.width() - 16) / count;
  for (int i = 0; i < count; ++i) {
    buttons[i] = new QRadioButton(QString::fromUtf8(items[i]), group);
    buttons[i]->setGeometry(8 + i * column, 13, column, 17);
    buttons[i]->setFont(parent->font()); // a styled group would give its items the application's font
  }
  return group;
}
} // namespace

TPromptDlg &PromptDlg() {
  if (!shared)
    shared = new TPromptDlg;
  return *shared;
}

void SetPromptDlg(TPromptDlg *dialog) { shared = dialog; }

TPromptDlg::TPromptDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PromptDlg"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(353, 158);
  if (IsFontInstalled(QStringLiteral("Tahoma")))
    setFont(QFont(QStringLiteral("Tahoma"), 8));

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setGeometry(8, 7, 337, 15);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 23, 337, 21);

  RadioGroup1 =
      RadioGroup(this, QStringLiteral("Zeilenabschluß:"), QRect(7, 48, 339, 33), LineEndItems, 3, RadioGroup1Items);
  RadioGroup1Items[0]->setChecked(true);
  RadioGroup2 = RadioGroup(this, QStringLiteral("Layout:"), QRect(7, 87, 338, 33), AlignmentItems, 4, RadioGroup2Items);
  RadioGroup2Items[2]->setChecked(true);

  OkBtn = new QPushButton(QStringLiteral("Ok"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setGeometry(134, 127, 75, 25);
  OkBtn->setDefault(true);
  OkBtn->setAutoDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &TPromptDlg::OkBtnClick);
  // Esc behaves like the close box: the field counts, the choices do not.
}

int TPromptDlg::LineEndIndex() const {
  for (int i = 0; i < 3; ++i)
    if (RadioGroup1Items[i]->isChecked())
      return i;
  return -1;
}

int TPromptDlg::AlignmentIndex() const {
  for (int i = 0; i < 4; ++i)
    if (RadioGroup2Items[i]->isChecked())
      return i;
  return -1;
}

void TPromptDlg::OkBtnClick() {
  const int a = AlignmentIndex();
  Alignment = a >= 0 ? QString::fromUtf8(AlignmentItems[a]) : QString();
  const int l = LineEndIndex();
  LineEnd = l > 0 ? QString::fromUtf8(LineEndItems[l]) : QString();
  accept();
}

void TPromptDlg::showEvent(QShowEvent *event) {
  // Centred on the screen, as the form is placed.
  if (!parentWidget())
    if (QScreen *screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  Edit1->setFocus();
  QDialog::showEvent(event);
}

void TPromptDlg::Ask(bool layout, const QString &title, const QString &prompt, QString &description,
                     const QString &defaultText) {
  RadioGroup2->setVisible(layout);
  setWindowTitle(title);
  Label1->setText(prompt);
  Edit1->setText(defaultText);
  Edit1->selectAll();
  exec();
  description = Edit1->text();
}

void TPromptDlg::AskLinkText(const QString &title, const QString &prompt, QString &description,
                             const QString &defaultText) {
  Ask(false, title, prompt, description, defaultText);
}

void TPromptDlg::AskImageText(const QString &title, const QString &prompt, QString &description,
                              const QString &defaultText) {
  Ask(true, title, prompt, description, defaultText);
}
