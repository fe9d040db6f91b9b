#pragma once
// The scan search's progress window: a find animation, the document being
// read, and a cancel button. Closing it in any way stops the walk.

#include <QDialog>
#include <QTimer>
#include <functional>

class QLabel;
class ScanSearch;
class QPushButton;

// A small looping picture of a magnifier moving over a page, in place of the
// system's find-folder animation.
class TFindAnimation : public QWidget {
  Q_OBJECT
public:
  explicit TFindAnimation(QWidget *parent = nullptr);
  void Start();
  void Stop();
  bool Active() const { return timer.isActive(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QTimer timer;
  int frame = 0;
};

class TActionDlg : public QDialog {
  Q_OBJECT
public:
  explicit TActionDlg(QWidget *parent = nullptr);

  // Set by the owner: stops the walk (SearchHTM's Stop).
  std::function<void()> OnStop;

  void SetFile(const QString &path); // DirLabel, shown at once
  void CancelBtnClick();

  TFindAnimation *Animate = nullptr;
  QLabel *DirLabel = nullptr;
  QPushButton *CancelBtn = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void reject() override;
};

// Lets the dialog show the walk of a scan search and stop it.
void AttachProgress(ScanSearch &search, TActionDlg &dialog);
