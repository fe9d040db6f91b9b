#include "UNZIP/uzOpt.h"

#include "links/Global.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
TUnzipOptionDlg *shared = nullptr;
}

TUnzipOptionDlg &UnzipOptionDlg() {
  if (!shared)
    shared = new TUnzipOptionDlg;
  return *shared;
}

void SetUnzipOptionDlg(TUnzipOptionDlg *dialog) { shared = dialog; }

TUnzipOptionDlg::TUnzipOptionDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("UnzipOptionDlg"));
  setWindowTitle(QStringLiteral("Dateien aus dem Archiv entpacken"));
  setFixedSize(305, 258);
  if (IsFontInstalled(QStringLiteral("Tahoma")))
    setFont(QFont(QStringLiteral("Tahoma"), 8));

  Label2 = new QLabel(QStringLiteral("Entpacken nach:"), this);
  Label2->move(7, 6);
  DestText = new QLabel(this);
  DestText->setGeometry(9, 22, 289, 22);
  DestText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  DestText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  DestText->setTextFormat(Qt::PlainText);

  FileGroup = new QGroupBox(QStringLiteral("Dateien:"), this);
  FileGroup->setGeometry(9, 44, 290, 76);
  choices = new QButtonGroup(this);
  const char *const items[] = {"Markierte Datei(en)", "Alle Dateien", "Dateimaske"};
  // The designed places suit a Windows font; here the lines start below the
  // group's title and each item gets the width its caption needs.
  const int firstLine = qMax(15, FileGroup->contentsRect().top());
  for (int i = 0; i < 3; ++i) {
    FileGroupItems[i] = new QRadioButton(QString::fromUtf8(items[i]), FileGroup);
    const int width = qMax(90, FileGroupItems[i]->sizeHint().width());
    FileGroupItems[i]->setGeometry(8, firstLine + i * 19, i == 2 ? qMin(width, 94) : width, 19);
    choices->addButton(FileGroupItems[i], i);
  }
  FileGroupItems[1]->setChecked(true);
  connect(choices, &QButtonGroup::idClicked, this, &TUnzipOptionDlg::FileGroupClick);
  // The mask edit sits in the group's third line; positions are the form's.
  MaskTxt = new QLineEdit(QStringLiteral("*.*"), this);
  MaskTxt->setGeometry(103, FileGroup->y() + FileGroupItems[2]->y() - 1, 190, 21);
  MaskTxt->setEnabled(false);

  Overwrite = new QCheckBox(QStringLiteral("Immer überschreiben"), this);
  Overwrite->setGeometry(8, 125, 289, 17);
  Overwrite->setChecked(true);
  Path = new QCheckBox(QStringLiteral("mit Pfaden entpacken"), this);
  Path->setGeometry(8, 143, 291, 17);
  Path->setChecked(true);
  Pw = new QCheckBox(QStringLiteral("Paßwort:"), this);
  Pw->setGeometry(8, 162, 70, 17);
  connect(Pw, &QCheckBox::clicked, this, &TUnzipOptionDlg::PwClick);
  PasswordTxt = new QLineEdit(this);
  PasswordTxt->setGeometry(78, 158, 221, 21);
  PasswordTxt->setEchoMode(QLineEdit::Password);
  PasswordTxt->setEnabled(false);

  Button1 = new QPushButton(QStringLiteral("Verzeichnis wählen/anlegen"), this);
  Button1->setGeometry(9, 184, 168, 25);
  connect(Button1, &QPushButton::clicked, this, &TUnzipOptionDlg::Button1Click);
  OkBtn = new QPushButton(QStringLiteral("Ok"), this);
  OkBtn->setGeometry(8, 228, 75, 25);
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  CancelBtn->setGeometry(223, 229, 75, 25);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });

  QWidget *order[] = {OkBtn, CancelBtn, FileGroupItems[0], FileGroupItems[1], FileGroupItems[2], MaskTxt, Overwrite,
                      Path,  Pw,        Button1,           PasswordTxt};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    setTabOrder(order[i], order[i + 1]);
  OkBtn->setFocus();
}

int TUnzipOptionDlg::ItemIndex() const { return choices->checkedId(); }

void TUnzipOptionDlg::SetItemIndex(int index) {
  if (index >= 0 && index < 3)
    FileGroupItems[index]->setChecked(true);
}

void TUnzipOptionDlg::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

void TUnzipOptionDlg::FormShow() { DestText->setText(WorkFolder); }

void TUnzipOptionDlg::FileGroupClick() { MaskTxt->setEnabled(ItemIndex() == 2); }

void TUnzipOptionDlg::PwClick() { PasswordTxt->setEnabled(Pw->isChecked()); }

void TUnzipOptionDlg::reject() { done(mrCancel); }

void TUnzipOptionDlg::Button1Click() {
  const std::optional<QString> chosen = AppPrompts().ChooseFolder(QStringLiteral("Verzeichnis auswählen"), WorkFolder);
  if (!chosen)
    return;
  WorkFolder = *chosen;
  QDir().mkpath(WorkFolder);
  if (FolderExists(WorkFolder)) {
    if (!WorkFolder.endsWith(Files::PathDelim()))
      WorkFolder += Files::PathDelim();
    DestText->setText(WorkFolder);
  } else {
    AppPrompts().ShowMessage(QStringLiteral("Verzeichnis ") + *chosen +
                             QStringLiteral(" konnte nicht angelegt werden!"));
  }
}
