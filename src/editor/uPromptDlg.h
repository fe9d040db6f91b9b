#pragma once
// The small prompt of the HTML tools: the description of a link or picture,
// the line end to append and the picture's alignment. One instance lives for
// the whole run, so its choices carry over from one use to the next; the
// stored choices change only on "Ok".

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TPromptDlg : public QDialog {
  Q_OBJECT
public:
  explicit TPromptDlg(QWidget *parent = nullptr);

  QLabel *Label1;
  QLineEdit *Edit1;
  QGroupBox *RadioGroup1; // "Zeilenabschluß:"
  QRadioButton *RadioGroup1Items[3];
  QGroupBox *RadioGroup2; // "Layout:"
  QRadioButton *RadioGroup2Items[4];
  QPushButton *OkBtn;

  // Taken over on "Ok": "TOP", "LEFT", "MIDDLE" or "BOTTOM"; "<BR>", "<P>" or
  // empty for "Ohne". Both empty until the first "Ok".
  QString Alignment;
  QString LineEnd;

  // Modal. description gets the field's text however the dialog was closed.
  void AskLinkText(const QString &title, const QString &prompt, QString &description, const QString &defaultText);
  // The same with "Layout:" shown.
  void AskImageText(const QString &title, const QString &prompt, QString &description, const QString &defaultText);

  int LineEndIndex() const;   // the checked "Zeilenabschluß:" item
  int AlignmentIndex() const; // the checked "Layout:" item

public slots:
  void OkBtnClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Ask(bool layout, const QString &title, const QString &prompt, QString &description, const QString &defaultText);
};

// The run's prompt (made on first use when start-up did not make it).
TPromptDlg &PromptDlg();
void SetPromptDlg(TPromptDlg *dialog);
