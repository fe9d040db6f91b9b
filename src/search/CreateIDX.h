#pragma once
// The index builder's window: builds the index as soon as it is activated,
// shows the folder, document and action, and lets the author cancel.

#include "search/IndexBuilder.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class TCreateIDXForm : public QDialog {
  Q_OBJECT
public:
  // source: how documents become text (the page view unless a test gives one).
  explicit TCreateIDXForm(IndexBuildSettings settings, DocumentTextSource *source = nullptr, QWidget *parent = nullptr);
  ~TCreateIDXForm() override;

  IndexBuildSettings &Settings() { return settings; }

  void BuildIndex(); // FormActivate
  void CancelBtnClick();
  bool Building() const;

  QLabel *StaticPath = nullptr;
  QLabel *StaticFile = nullptr;
  QLabel *StaticWords = nullptr;
  QLabel *StaticAction = nullptr;
  QProgressBar *ProgressBar = nullptr;
  QPushButton *CancelBtn = nullptr;
  // The error of the last build, empty when it succeeded.
  QString LastError;
  // The lines of the pages the last build left out (IndexBuildView::Skipped).
  QStringList SkippedPages;

protected:
  void showEvent(QShowEvent *event) override;
  void reject() override; // Escape and the close box act like the button

private:
  IndexBuildSettings settings;
  std::unique_ptr<DocumentTextSource> ownSource;
  DocumentTextSource *source;
  std::unique_ptr<IndexBuilder> builder;
  bool pendingBuild = false;
};

// mnuCreateIndex: shows the window modally; afterwards IndexBtn is visible
// exactly when the three index files exist (the return value).
bool RunCreateIndex(TCreateIDXForm &form);
