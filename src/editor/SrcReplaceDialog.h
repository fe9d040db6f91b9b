#pragma once
// The source editor's replace dialog: search and replacement text, whole
// word and letter case; find the next match, replace it, or replace all.
// Modeless, and it shares the editor's search with the find dialog.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class SourceTextEdit;

class TSrcReplaceDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSrcReplaceDialog(SourceTextEdit *editor, QWidget *parent = nullptr);

  void Execute();
  void FindNextBtnClick();
  void ReplaceBtnClick();
  void ReplaceAllBtnClick();

  QLineEdit *FindEdit, *ReplaceEdit;
  QCheckBox *WholeWordBox, *MatchCaseBox;
  QPushButton *FindNextBtn, *ReplaceBtn, *ReplaceAllBtn, *CancelBtn;

private:
  void TakeOver(); // the fields become the editor's search (always forwards)
  SourceTextEdit *editor;
};
