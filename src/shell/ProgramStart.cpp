#include "ProgramStart.h"

#include "About.h"
#include "Config.h"
#include "Main.h"
#include "MainPageObjects.h"
#include "MainServices.h"
#include "UNZIP/Unzipd.h"
#include "UNZIP/uzOpt.h"
#include "editor/Srcfrm.h"
#include "editor/uPromptDlg.h"
#include "engines/html/TFrameViewer.h"
#include "links/BookmarkTree.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "links/RecentFilesMenu.h"
#include "links/StoreSaver.h"
#include "print/PrintCommands.h"
#include "search/CreateIDX.h"
#include "search/SearchPageView.h"
#include "search/uActionDlg.h"
#include "search/uIndex.h"

#include <QApplication>
#include <QTimer>
#include <memory>

namespace {

// The quick search window opens documents in the main view and finds the
// keyword there.
IndexFormHost QuickSearchHost(TMainForm &main) {
  IndexFormHost host;
  host.RootFolder = RootFolder;
  host.IndexFolder = IndexFolder;
  host.Target = Settings().Index.Target;
  host.ImmediateUpdate = Settings().Index.ImmediateUpdate;
  TFrameViewer *view = main.HTMLFrame;
  host.LoadPageInFrame = [view](const QString &target, const QString &file) { view->LoadPageInFrame(target, file); };
  host.FindInTarget = [view](const QString &target, const QString &keyword) {
    FindKeywordInTarget(*view, target, keyword);
  };
  host.VisibilityChanged = [&main](bool visible) { main.SetIndexShown(visible); };
  return host;
}

// The windows of the other subsystems, made in their fixed order after the
// main window, which reaches them through this object.
class ProgramServices final : public MainServices {
public:
  explicit ProgramServices(TMainForm &main) : main(main), printing(&main) {
    // The extraction dialog is made per use; its options live for the run.
    UnzipOptionDlg();
    srcForm.reset(new TSrcForm(main.HTMLFrame));
    SetPromptDlg(new TPromptDlg(srcForm.get()));
    indexForm.reset(new TIndexForm(QuickSearchHost(main)));
    actionDlg = new TActionDlg(&main);
    createIDXForm =
        new TCreateIDXForm(IndexBuildSettings{RootFolder, IndexFolder, Settings().Index.MinWordSize}, nullptr, &main);
    pageObjects = std::make_unique<MainPageObjects>(main, *this, actionDlg);
  }

  ~ProgramServices() override { SetPromptDlg(nullptr); }

  bool Offers(Service service) const override {
    switch (service) {
    case Service::QuickSearch:
    case Service::IndexBuilder:
    case Service::SearchResult:
    case Service::Extraction:
    case Service::SourceEditor:
    case Service::Bookmarks:
    case Service::RecentFiles:
    case Service::PageObjects:
    case Service::Printing: return true;
    }
    return false;
  }

  void EditSource() override { srcForm->EditSource(); }
  void EditFrame() override { srcForm->EditFrame(); }
  bool SourceEditorShown() const override { return srcForm->isVisible(); }
  void AttachBookmarkTree(QTreeWidget *tree) override {
    if (tree && !bookmarks)
      bookmarks = std::make_unique<BookmarkTree>(tree, main.HTMLFrame, Settings().Bookmark.TargetFrame, storeSaver);
  }
  void AddToBookmarks() override {
    if (bookmarks)
      bookmarks->mnuNewEntryClick();
  }
  bool IsBookmarkNode(QTreeWidgetItem *node) const override { return BookmarkTree::IsBookmarkNode(node); }
  void SaveBookmarks() override {
    if (bookmarks)
      bookmarks->SaveBookmarks();
  }
  void FileOpened(const QString &file) override { mruList.Add(file); }
  void AttachRecentFiles(QMenu *menu, std::function<void(const QString &)> chosen) override {
    if (menu)
      mruList.Attach(menu, std::move(chosen));
  }

  void ToggleQuickSearch() override { indexForm->Toggle(); }
  bool CreateIndex() override { return RunCreateIndex(*createIDXForm); }
  void SaveSearchResult() override { SaveSearchFromView(*main.HTMLFrame, ResultPage); }
  void ShowExtractionDialog(QWidget *owner) override { ShowArchiveDialog(owner); }
  void Print() override { printing.mnuPrintClick(*main.HTMLFrame); }
  void PrinterSetup() override { printing.Druckereinrichten1Click(); }
  void Preview() override { printing.mnuFilePreviewClick(*main.HTMLFrame); }
  void SetIdleHandler(bool on) override { pageObjects->Objects().SetIdleHandler(on); }
  void WindowClosed() override {
    // The editor's question about unsaved text comes before the run ends.
    if (srcForm->isVisible())
      srcForm->close();
    mruList.Save();
    QCoreApplication::quit();
  }

private:
  TMainForm &main;
  TPrintCommands printing; // one printer for the run
  // Both lists report a store they cannot write once a run.
  StoreSaver storeSaver;
  RecentFilesMenu mruList{storeSaver};
  std::unique_ptr<BookmarkTree> bookmarks;
  // Windows of their own, not owned by the main window.
  std::unique_ptr<TSrcForm> srcForm;
  std::unique_ptr<TIndexForm> indexForm;
  TActionDlg *actionDlg = nullptr;
  TCreateIDXForm *createIDXForm = nullptr;
  std::unique_ptr<MainPageObjects> pageObjects; // detaches from the page view first
};

} // namespace

int RunProgramWindows(const QStringList &args) {
  QApplication::setApplicationName(QStringLiteral("Lumarix")); // replaced by the main window's creation

  TMainForm main(args);
  auto *about = new TAboutBox(&main);
  main.SetAboutBox(about);
  auto *config = new TConfigForm(&main);
  main.SetConfigForm(config);
  ProgramServices services(main);
  main.SetServices(&services);

  // The quick search window stands on its own; the run ends with the main window.
  QApplication::setQuitOnLastWindowClosed(false);

  main.show();
  main.activateWindow();
  // Without a window manager nothing activates the window; the first
  // activation must still happen once.
  QTimer::singleShot(0, &main, [&main] { main.ActivateWhenShown(); });
  const int result = QApplication::exec();
  main.SetServices(nullptr);
  return result;
}
