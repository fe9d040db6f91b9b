#pragma once
// The extraction dialog: lists the entries of ArchiveFile and extracts all,
// the marked or the masked ones into the folder chosen in the options; a
// double-click extracts one entry into WorkFolder and opens it.
//
// Callers: set ArchiveFile, then ShowArchiveDialog(owner) (or make a
// TUnzipDialog and call Execute()); a fresh dialog per archive.

#include "engines/zip/ZipEngine.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TUnzipOptionDlg;

class TUnzipDialog : public QDialog {
  Q_OBJECT
public:
  // options: the run's options dialog unless a test gives its own.
  explicit TUnzipDialog(QWidget *parent = nullptr, TUnzipOptionDlg *options = nullptr);

  // Shows the dialog modally for ArchiveFile; returns when it closes.
  int Execute();

  QTableWidget *ZIPView;
  QProgressBar *ProgressBar;
  QLabel *FileText;
  QLabel *Src;
  QLabel *Dest;
  QPushButton *UnzipBtn;
  QPushButton *MarkAllBtn;
  QPushButton *CloseBtn;
  TVCLUnZip Zip;

  // "mm" + separator + "dd" + separator + "yy hh:mm": month first, whatever the date order.
  static QString FormatEntryDate(const QDateTime &time, QChar separator);
  static QChar SystemDateSeparator();

public slots:
  void FormShow();
  void UnzipBtnClick();
  void MarkAllBtnClick();
  void ZIPViewDblClick();
  void CloseBtnClick();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void ZIPTotalPercentDone(int percent);
  void ZIPStartUnZip(int fileIndex, QString &fName, bool &skip);
  void ZIPBadPassword(int fileIndex, QString &newPassword);
  void ZIPBadCRC(uint32_t calcCRC, uint32_t storedCRC, int fileIndex);
  void SetExtracting(bool on);

  TUnzipOptionDlg *options;
  bool listed = false;
};

// Sets nothing: shows ArchiveFile in a fresh modal dialog owned by owner.
void ShowArchiveDialog(QWidget *owner);
