#include "ProgramStart.h"

#include "About.h"
#include "Config.h"
#include "Main.h"
#include "UNZIP/Unzipd.h"
#include "UNZIP/uzOpt.h"
#include "engines/html/TFrameViewer.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "search/CreateIDX.h"
#include "search/uActionDlg.h"
#include "search/uIndex.h"

#include <QApplication>
#include <QTimer>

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
    if (THTMLViewer *frame = view->ViewerOfFrame(target)) {
      frame->setFocus();
      if (THTMLViewer *focused = view->FocusedViewer()) {
        focused->SetSearchStart(0);
        focused->FindText(keyword, false);
      }
    } else {
      view->SetSearchStart(0);
      view->FindText(keyword, false);
    }
  };
  host.VisibilityChanged = [&main](bool visible) { main.SetIndexShown(visible); };
  return host;
}

} // namespace

int RunProgramWindows(const QStringList &args) {
  QApplication::setApplicationName(QStringLiteral("Lumarix")); // replaced by the main window's creation

  TMainForm main(args);
  auto *about = new TAboutBox(&main);
  main.SetAboutBox(about);
  auto *config = new TConfigForm(&main);
  main.SetConfigForm(config);
  // The extraction dialog is made per use; its options live for the run.
  UnzipOptionDlg();
  main.OnExtractionDialog = [](QWidget *owner) { ShowArchiveDialog(owner); };
  // The source editor and the prompt dialog of its insertion tools come here
  // once they exist; mnuSourceEditClick and mnuFrameEdit call them through
  // OnSourceEdit and OnFrameEdit.
  main.IndexForm = new TIndexForm(QuickSearchHost(main));
  main.OnShowIndex = [&main] { main.IndexForm->Toggle(); };
  main.ActionDlg = new TActionDlg(&main);
  main.CreateIDXForm =
      new TCreateIDXForm(IndexBuildSettings{RootFolder, IndexFolder, Settings().Index.MinWordSize}, nullptr, &main);
  main.OnCreateIndex = [&main] { main.IndexBuilt(RunCreateIndex(*main.CreateIDXForm)); };

  // The quick search window stands on its own; the run ends with the main window.
  QApplication::setQuitOnLastWindowClosed(false);
  main.OnClosed = [] { QCoreApplication::quit(); };

  main.show();
  main.activateWindow();
  // Without a window manager nothing activates the window; the first
  // activation must still happen once.
  QTimer::singleShot(0, &main, [&main] { main.FormActivate(); });
  const int result = QApplication::exec();
  delete main.IndexForm; // a window of its own, not owned by the main window
  return result;
}
