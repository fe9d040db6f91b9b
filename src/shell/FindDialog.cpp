#include "FindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFindDialog::TFindDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Suchen"));
  setModal(false);
  auto *grid = new QGridLayout(this);
  auto *label = new QLabel(QStringLiteral("Suchen &nach:"), this);
  FindEdit = new QLineEdit(this);
  label->setBuddy(FindEdit);
  MatchCaseBox = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung"), this);
  FindNextBtn = new QPushButton(QStringLiteral("&Weitersuchen"), this);
  FindNextBtn->setDefault(true);
  CloseBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(FindEdit, 0, 1);
  grid->addWidget(FindNextBtn, 0, 2);
  grid->addWidget(MatchCaseBox, 1, 0, 1, 2);
  grid->addWidget(CloseBtn, 1, 2);
  FindEdit->setMinimumWidth(200);
  connect(FindNextBtn, &QPushButton::clicked, this, [this] {
    if (OnFind && !FindText().isEmpty())
      OnFind();
  });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::hide);
  connect(FindEdit, &QLineEdit::textChanged, this, [this] { FindNextBtn->setEnabled(!FindText().isEmpty()); });
  FindNextBtn->setEnabled(false);
}

QString TFindDialog::FindText() const { return FindEdit->text(); }
void TFindDialog::SetFindText(const QString &text) { FindEdit->setText(text); }
bool TFindDialog::MatchCase() const { return MatchCaseBox->isChecked(); }
void TFindDialog::SetMatchCase(bool on) { MatchCaseBox->setChecked(on); }
