#include "editor/SrcReplaceDialog.h"

#include "engines/edit/SourceTextEdit.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSrcReplaceDialog::TSrcReplaceDialog(SourceTextEdit *editor, QWidget *parent) : QDialog(parent), editor(editor) {
  setObjectName(QStringLiteral("ReplaceDialog"));
  setWindowTitle(QStringLiteral("Ersetzen"));
  setModal(false);
  auto *grid = new QGridLayout(this);
  auto *findLabel = new QLabel(QStringLiteral("Suchen &nach:"), this);
  FindEdit = new QLineEdit(this);
  FindEdit->setMinimumWidth(220);
  findLabel->setBuddy(FindEdit);
  auto *replaceLabel = new QLabel(QStringLiteral("Ersetzen &durch:"), this);
  ReplaceEdit = new QLineEdit(this);
  replaceLabel->setBuddy(ReplaceEdit);
  WholeWordBox = new QCheckBox(QStringLiteral("Nur ganzes &Wort"), this);
  MatchCaseBox = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung"), this);
  FindNextBtn = new QPushButton(QStringLiteral("&Weitersuchen"), this);
  FindNextBtn->setDefault(true);
  ReplaceBtn = new QPushButton(QStringLiteral("&Ersetzen"), this);
  ReplaceAllBtn = new QPushButton(QStringLiteral("&Alle ersetzen"), this);
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  grid->addWidget(findLabel, 0, 0);
  grid->addWidget(FindEdit, 0, 1);
  grid->addWidget(replaceLabel, 1, 0);
  grid->addWidget(ReplaceEdit, 1, 1);
  auto *boxes = new QVBoxLayout;
  boxes->addWidget(WholeWordBox);
  boxes->addWidget(MatchCaseBox);
  grid->addLayout(boxes, 2, 0, 2, 2);
  grid->addWidget(FindNextBtn, 0, 2);
  grid->addWidget(ReplaceBtn, 1, 2);
  grid->addWidget(ReplaceAllBtn, 2, 2);
  grid->addWidget(CancelBtn, 3, 2);

  connect(FindNextBtn, &QPushButton::clicked, this, &TSrcReplaceDialog::FindNextBtnClick);
  connect(ReplaceBtn, &QPushButton::clicked, this, &TSrcReplaceDialog::ReplaceBtnClick);
  connect(ReplaceAllBtn, &QPushButton::clicked, this, &TSrcReplaceDialog::ReplaceAllBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::hide);
  const auto enable = [this] {
    const bool any = !FindEdit->text().isEmpty();
    for (QPushButton *b : {FindNextBtn, ReplaceBtn, ReplaceAllBtn})
      b->setEnabled(any);
  };
  connect(FindEdit, &QLineEdit::textChanged, this, enable);
  enable();
}

void TSrcReplaceDialog::Execute() {
  FindEdit->setText(editor->SelectionOrSearchText());
  FindEdit->selectAll();
  WholeWordBox->setChecked(editor->Options.wholeWord);
  MatchCaseBox->setChecked(editor->Options.caseSensitive);
  show();
  raise();
  activateWindow();
  FindEdit->setFocus();
}

void TSrcReplaceDialog::TakeOver() {
  editor->SearchText = FindEdit->text();
  editor->Options.wholeWord = WholeWordBox->isChecked();
  editor->Options.caseSensitive = MatchCaseBox->isChecked();
  editor->Options.backwards = false;
}

void TSrcReplaceDialog::FindNextBtnClick() {
  if (FindEdit->text().isEmpty())
    return;
  TakeOver();
  editor->FindNext();
}

void TSrcReplaceDialog::ReplaceBtnClick() {
  if (FindEdit->text().isEmpty())
    return;
  TakeOver();
  editor->ReplaceAndFindNext(ReplaceEdit->text());
}

void TSrcReplaceDialog::ReplaceAllBtnClick() {
  if (FindEdit->text().isEmpty())
    return;
  TakeOver();
  if (editor->ReplaceAll(ReplaceEdit->text()) == 0)
    AppPrompts().Information(QStringLiteral("Der Suchtext \"%1\" wurde nicht gefunden.").arg(editor->SearchText));
}
