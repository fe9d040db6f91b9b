#include "editor/SrcFindDialog.h"

#include "engines/edit/SourceTextEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSrcFindDialog::TSrcFindDialog(SourceTextEdit *editor, QWidget *parent) : QDialog(parent), editor(editor) {
  setObjectName(QStringLiteral("FindDialog"));
  setWindowTitle(QStringLiteral("Suchen"));
  setModal(false);
  auto *grid = new QGridLayout(this);
  auto *label = new QLabel(QStringLiteral("Suchen &nach:"), this);
  FindEdit = new QLineEdit(this);
  FindEdit->setMinimumWidth(220);
  label->setBuddy(FindEdit);
  WholeWordBox = new QCheckBox(QStringLiteral("Nur ganzes &Wort"), this);
  MatchCaseBox = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung"), this);
  auto *direction = new QGroupBox(QStringLiteral("Richtung"), this);
  UpBtn = new QRadioButton(QStringLiteral("&Aufwärts"), direction);
  DownBtn = new QRadioButton(QStringLiteral("A&bwärts"), direction);
  DownBtn->setChecked(true);
  auto *row = new QHBoxLayout(direction);
  row->addWidget(UpBtn);
  row->addWidget(DownBtn);
  FindNextBtn = new QPushButton(QStringLiteral("&Weitersuchen"), this);
  FindNextBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  auto *boxes = new QVBoxLayout;
  boxes->addWidget(WholeWordBox);
  boxes->addWidget(MatchCaseBox);
  grid->addWidget(label, 0, 0);
  grid->addWidget(FindEdit, 0, 1, 1, 2);
  grid->addWidget(FindNextBtn, 0, 3);
  grid->addLayout(boxes, 1, 0, 1, 2);
  grid->addWidget(direction, 1, 2);
  grid->addWidget(CancelBtn, 1, 3, Qt::AlignTop);

  connect(FindNextBtn, &QPushButton::clicked, this, &TSrcFindDialog::FindNextBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::hide);
  connect(FindEdit, &QLineEdit::textChanged, this, [this] { FindNextBtn->setEnabled(!FindEdit->text().isEmpty()); });
  FindNextBtn->setEnabled(false);
}

void TSrcFindDialog::Execute() {
  FindEdit->setText(editor->SelectionOrSearchText());
  FindEdit->selectAll();
  WholeWordBox->setChecked(editor->Options.wholeWord);
  MatchCaseBox->setChecked(editor->Options.caseSensitive);
  (editor->Options.backwards ? UpBtn : DownBtn)->setChecked(true);
  show();
  raise();
  activateWindow();
  FindEdit->setFocus();
}

void TSrcFindDialog::FindNextBtnClick() {
  if (FindEdit->text().isEmpty())
    return;
  editor->SearchText = FindEdit->text();
  editor->Options.wholeWord = WholeWordBox->isChecked();
  editor->Options.caseSensitive = MatchCaseBox->isChecked();
  editor->Options.backwards = UpBtn->isChecked();
  editor->FindNext();
}
