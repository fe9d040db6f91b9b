#pragma once
// The source editor's find dialog: search text, whole word, letter case and
// direction. Modeless; it stays open for repeated searches, and what it was
// given stays the editor's search for F3 and the link list.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SourceTextEdit;

class TSrcFindDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSrcFindDialog(SourceTextEdit *editor, QWidget *parent = nullptr);

  // Shows the dialog with the editor's selection (one line of it) or last search text.
  void Execute();
  // Hands the fields to the editor and finds the next match.
  void FindNextBtnClick();

  QLineEdit *FindEdit;
  QCheckBox *WholeWordBox, *MatchCaseBox;
  QRadioButton *UpBtn, *DownBtn;
  QPushButton *FindNextBtn, *CancelBtn;

private:
  SourceTextEdit *editor;
};
