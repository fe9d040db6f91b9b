#pragma once
// The extraction options: target folder, which entries, overwriting, folder
// paths and password. One instance lives for the whole run, so the user's
// last choices are offered again for the next archive.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TUnzipOptionDlg : public QDialog {
  Q_OBJECT
public:
  explicit TUnzipOptionDlg(QWidget *parent = nullptr);

  QLabel *Label2;
  QLabel *DestText;
  QGroupBox *FileGroup;
  QRadioButton *FileGroupItems[3];
  QLineEdit *MaskTxt;
  QCheckBox *Overwrite;
  QCheckBox *Path;
  QCheckBox *Pw;
  QLineEdit *PasswordTxt;
  QPushButton *Button1;
  QPushButton *OkBtn;
  QPushButton *CancelBtn;

  // 0 "Markierte Datei(en)", 1 "Alle Dateien", 2 "Dateimaske"
  int ItemIndex() const;
  void SetItemIndex(int index);

  // Modal result: 1 for "Ok", 2 for "Abbrechen", Esc and the close box.
  enum { mrOk = 1, mrCancel = 2 };

public slots:
  void FormShow();
  void FileGroupClick();
  void PwClick();
  void Button1Click();
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QButtonGroup *choices;
};

// The run's single options dialog (made on first use when start-up did not make it).
TUnzipOptionDlg &UnzipOptionDlg();
void SetUnzipOptionDlg(TUnzipOptionDlg *dialog);
