#pragma once
// The quick search window: all keywords of the index on the left, the
// documents of the chosen keyword on the right; a document opens in the
// [Index] Target frame with the keyword found there.

#include "search/QuickSearch.h"
#include "search/QuickSearchModel.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QSplitter;
class QTableView;

// What the window needs of the main window.
struct IndexFormHost {
  QString RootFolder;                         // with trailing separator
  QString IndexFolder;                        // RootFolder + [Index] Folder
  QString Target = QStringLiteral("_parent"); // [Index] Target
  bool ImmediateUpdate = true;                // [Index] ImmediateUpdate is "YES"
  // LoadPageInFrame(target, file) of the frame view.
  std::function<void(const QString &target, const QString &file)> LoadPageInFrame;
  // After loading: focus the target's viewer if there is one (else the frame
  // view's focused viewer), SetSearchStart(0), FindText(keyword, false).
  std::function<void(const QString &target, const QString &keyword)> FindInTarget;
  // IndexBtn down and mnuShowIndex checked exactly when the window is visible.
  std::function<void(bool visible)> VisibilityChanged;
};

class TIndexForm : public QWidget {
  Q_OBJECT
public:
  explicit TIndexForm(IndexFormHost host, QWidget *parent = nullptr);

  // IndexBtnClick / mnuShowIndex / the INDEX command: shows or hides.
  void Toggle();
  IndexFormHost &Host() { return host; }

  // The handlers, public so the main window and tests can drive them.
  void FormShow();
  void LoadKeywords();
  void theListClick();
  void SelectFileClick();
  void SyncTimerTimer();
  void Panel2Resize();

  QListView *theList = nullptr; // rows come from Keywords
  QuickSearchKeywordModel *Keywords = nullptr;
  void SetKeywordRow(int row); // -1: none
  QCheckBox *CapitalsOnly = nullptr;
  QLineEdit *SearchEdit = nullptr;
  QCheckBox *ImmediateLoad = nullptr;
  QTableView *SelectFile = nullptr; // rows come from Results
  QuickSearchResultModel *Results = nullptr;
  QWidget *Panel2 = nullptr;
  QTimer SyncTimer;
  QString CurrentKeyword;
  const QuickSearchIndex &Index() const { return index; }

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  IndexFormHost host;
  QuickSearchIndex index;
  bool filling = false;
  bool openedByCurrentChange = false;
};
