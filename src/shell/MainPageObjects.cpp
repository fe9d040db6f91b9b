#include "MainPageObjects.h"

#include "Main.h"
#include "MainServices.h"
#include "engines/html/TFrameViewer.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "search/ScanSearch.h"
#include "search/SearchPageView.h"
#include "search/uActionDlg.h"

#include <QAction>

MainPageObjects::MainPageObjects(TMainForm &main, MainServices &services, TActionDlg *progress)
    : main(main), services(services), progress(progress) {
  objects = std::make_unique<TPageObjects>(*this, Settings().SearchEngine, main.InterfaceTimer);
  TPageObjects *o = objects.get();
  o->OnStartScanSearch = [this](const QString &query) { StartScanSearch(query); };
  TFrameViewer *view = main.HTMLFrame;
  view->OnPanelCreate = [o](QObject *sender, const QString &name, const QString &type, const QString &src,
                            ThvPanel *panel) { o->HTMLFramePanelCreate(sender, name, type, src, panel); };
  view->OnPanelDestroy = [o](QObject *sender, ThvPanel *panel) { o->HTMLFramePanelDestroy(sender, panel); };
  view->OnPanelPrint = [o](QObject *sender, ThvPanel *panel, QImage &bitmap) {
    o->HTMLFramePanelPrint(sender, panel, bitmap);
  };
  view->OnSoundRequest = [o](QObject *sender, const QString &src, int loop, bool terminate) {
    o->HTMLFrameSoundRequest(sender, src, loop, terminate);
  };
}

MainPageObjects::~MainPageObjects() {
  TFrameViewer *view = main.HTMLFrame;
  view->OnPanelCreate = nullptr;
  view->OnPanelDestroy = nullptr;
  view->OnPanelPrint = nullptr;
  view->OnSoundRequest = nullptr;
}

// The hints and captions of the window's controls as they are now.
QString MainPageObjects::CommandCaption(int command) const {
  switch (command) {
  case 0: return main.OpenBtn->toolTip();
  case 1: return main.PrintBtn->toolTip();
  case 2: return main.PreviewBtn->toolTip();
  case 3: return RemoveAmpersands(main.mnuExit->text());
  case 4: return main.PrevBtn->toolTip();
  case 5: return main.NextBtn->toolTip();
  case 6: return main.FindBtn->toolTip();
  case 7: return main.mnuHelpIndex->text();
  case 8: return main.IndexBtn->toolTip();
  case 9: return main.FavBtn->toolTip();
  case 10: return main.ReloadBtn->toolTip();
  }
  return QString();
}

void MainPageObjects::RunCommand(int command) {
  switch (command) {
  case 0: main.mnuFileOpenClick(); break;
  case 1: services.Print(); break;
  case 2: services.Preview(); break;
  case 3: main.mnuExitClick(); break;
  case 4:
    if (main.PrevBtn->isEnabled())
      main.PrevBtn1Click();
    break;
  case 5:
    if (main.NextBtn->isEnabled())
      main.NextBtn1Click();
    break;
  case 6: main.mnuEditFindClick(); break;
  case 7:
    if (main.mnuHelpIndex->isVisible())
      main.mnuHelpIndexClick();
    break;
  case 8:
    if (main.mnuShowIndex->isVisible())
      main.mnuShowIndexClick();
    break;
  case 9: main.ShowBookmarkPanel(main.FavPanel->isHidden()); break;
  case 10: main.ReloadBtn1Click(); break; // also when the button is disabled or hidden
  }
}

void MainPageObjects::StartScanSearch(const QString &query) {
  if (!scanSearch) {
    const DiscSettings::SearchEngineSection &e = Settings().SearchEngine;
    ScanSearchSettings s;
    s.body = e.body;
    s.header = e.header;
    s.begin_entry = e.begin_entry;
    s.end_entry = e.end_entry;
    s.footer = e.footer;
    s.ExcludeFolder = ExcludeFolderFor(RootFolder, e.ExcludePath);
    s.ShowPerformance = Settings().DizeRUZA.ShowPerformance;
    ScanSearchHost host;
    host.ShowStatus = [this](const QString &word, const QString &message) { main.ShowStatus(word, message); };
    host.ShowResult = [this](const QString &page) { ShowResultInBaseTarget(*main.HTMLFrame, page); };
    scanSearch = std::make_unique<ScanSearch>(s, host);
    if (progress)
      AttachProgress(*scanSearch, *progress);
  }
  if (scanSearch->Running())
    return;
  scanSearch->Settings().RootFolder = RootFolder;
  scanSearch->Settings().WorkFolder = WorkFolder;
  scanSearch->StartScanSearch(query);
}
