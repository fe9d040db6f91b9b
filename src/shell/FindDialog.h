#pragma once
// The modeless find dialog: search text, match case, and "Weitersuchen"
// for the next match. It stays open for repeated searches.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TFindDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFindDialog(QWidget *parent = nullptr);

  QString FindText() const;
  void SetFindText(const QString &text);
  bool MatchCase() const;
  void SetMatchCase(bool on);

  // Raised each time the user asks for the next match.
  std::function<void()> OnFind;

  QLineEdit *FindEdit;
  QCheckBox *MatchCaseBox;
  QPushButton *FindNextBtn;
  QPushButton *CloseBtn;
};
