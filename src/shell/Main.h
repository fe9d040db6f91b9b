#pragma once
// The main window: the page view HTMLFrame with menus, tool bar, status bar
// and context menu, built from the disc's settings at creation.

#include "MainRules.h"
#include "MainServices.h"
#include "links/LinkDispatch.h"

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <memory>

class QAction;
class ElidedLabel;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAboutBox;
class TActionDlg;
class TCreateIDXForm;
class TIndexForm;
class TConfigForm;
class TFindDialog;
class TFrameViewer;
class THintWindow;
class THTMLViewer;
class FrameViewLinks;

class TMainForm : public QMainWindow, public LinkHost {
  Q_OBJECT
public:
  // args: the command line after the program name ("--" options removed).
  explicit TMainForm(const QStringList &args, QWidget *parent = nullptr);
  ~TMainForm() override;

  // The forms created after this one at program start.
  void SetAboutBox(TAboutBox *box);
  void SetConfigForm(TConfigForm *form);
  TAboutBox *AboutBox() const { return aboutBox; }
  TConfigForm *ConfigForm() const { return configForm; }

  // The services the program start offers; until set, none (entries that
  // need one are disabled). Not owned.
  void SetServices(MainServices *services);
  MainServices &Services() const { return *services; }
  bool Offered(MainServices::Service service) const { return services->Offers(service); }

  // Tests: the screen size the window rules see.
  static void SetScreenSizeOverride(const QSize &size); // invalid size: ask the screen
  // Tests: authoring mode forced on (1) or off (0); -1 asks the program file.
  static void SetAuthoringOverride(int forced);

  // ---- operations
  void FormCreate();
  void FormActivate();
  void OpenPage(const QString &fileName);
  void ShowStatus(const QString &word, const QString &message = QString()) override;
  void ShowExtractionDialog() override;
  void EnableDocumentCommands(bool on);
  void ShowZoom(int percent); // "Zoom 125 %" in the status bar for a moment

  // ---- handlers
  void mnuFileOpenClick();
  void mruListMRUItemClick(const QString &fileName);
  void mnuFileClearClick();
  void mnuExitClick();
  void mnuHelpIndexClick();
  void mnuHelpAboutClick();
  void FormResize();
  void PrevBtn1Click();
  void NextBtn1Click();
  void ReloadBtn1Click();
  void mnuReloadClick();
  void mnuHistoryItemClick(int tag);
  void HTMLFrameHistoryChange();
  void mnuEditFindClick();
  void FindDialog1Find();
  void mnuEditCopyClick();
  void mnuEditSelectAllClick();
  void mnuToolbarClick();
  void mnuImagesClick();
  void mnuDitherClick();
  void mnuUnderlineClick();
  void mnuFontClick();
  void mnuFullscreenClick();
  void SetWindowSize(int width, int height); // mnuWindow1600Click and its kin
  void HTMLFrameProcessing(bool processingOn);
  void HTMLFrameMouseMove(QObject *sender);
  void Timer1Timer();
  void HTMLFrameMouseDouble();
  void FormKeyDown(int key, Qt::KeyboardModifiers shift);
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);
  void HTMLFrameHotSpotTargetCovered(const QString &target, const QString &url);
  void HTMLFrameHotSpotTargetClick(const QString &target, const QString &url, bool &handled);
  void HTMLFrameBlankWindowRequest(const QString &target, const QString &url);
  void FramePopupPopup();
  void mnuSourceEditClick();
  void ShowBookmarkPanel(bool on);
  void mnuShowIndexClick();
  void SetIndexShown(bool visible); // IndexBtn down and mnuShowIndex ticked
  void IndexBuilt(bool present);    // after the index builder: IndexBtn shows the complete index
  void ShowAuthoringCommands();     // the about box's "&Debug"

  // ---- state
  bool IsAuthoring() const { return authoring; }
  bool FirstActivationPending() const { return firstActivation; }
  void ActivateWhenShown(); // FormActivate once the window is on the screen
  int InitialWindowState() const { return initialWindowState; }
  bool FullScreen() const;
  bool FrameFocused = false;
  // First activation shows the sponsor window: [Sponsor] HTML is set and the
  // program got no argument.
  bool SponsorWanted() const;
  // [SearchEngine] ExcludePath as a folder below RootFolder, when it exists.
  QString ExcludeFolder;
  bool ExcludeOn = false;
  TitleHintLogic &TitleHint() { return hint; }
  LinkDispatch *Dispatch() const { return dispatch.get(); }

  // ---- components
  QSplitter *SplitterV;
  TFrameViewer *HTMLFrame;
  QStatusBar *StatusPanel;
  ElidedLabel *StatusWord;    // panel 0
  ElidedLabel *StatusMessage; // panel 1
  QWidget *MyControlBar;
  QToolBar *ToolBar;
  QAction *OpenBtn, *ReloadBtn, *PrevBtn, *NextBtn, *FindBtn, *PrintBtn, *PreviewBtn, *IndexSep, *IndexBtn, *FavBtn;
  QWidget *FavPanel;
  QTreeWidget *tvFav;
  QLabel *CapPanel;
  QToolButton *CloseFavBtn;
  QTreeWidgetItem *FavRoot = nullptr;

  QMenu *mnuFile;
  QAction *mnuFileOpen, *mnuReload, *mnuPrint, *Druckereinrichten1, *mnuFilePreview, *mnuCreateIndex, *mnuFileClear,
      *N1, *mnuExit;
  QMenu *mnuEdit;
  QAction *mnuEditCopy, *mnuEditSelectAll, *mnuEditFind;
  QMenu *Tool1;
  QAction *Tool0Item;
  QMenu *mnuOptions;
  QAction *mnuImages, *mnuToolbar, *mnuDither, *mnuUnderline, *mnuFullscreen, *mnuSHowBookmarks, *mnuShowIndex,
      *mnuFont;
  QMenu *mnuWindow;
  QAction *mnuWindow1600, *mnuWindow1280, *mnuWindow1024, *mnuWindow800, *mnuWindow640;
  QMenu *mnuHelp;
  QAction *mnuHelpIndex, *mnuHelpAbout;

  QMenu *FramePopup;
  QAction *mnuSourceEdit, *mnuFrameEdit, *mnuAddtoFavorite, *mnuExec, *mnuCopy, *mnuXCopy, *mnuSaveSearch, *mnuExternal,
      *mnuPopupFind, *mnuPopupCopy, *mnuFullscreen2;
  QMenu *mnuHistory;
  QList<QAction *> HistoryItems; // the 15 items of "HTML-Seiten..."
  QMenu *mruPopup;

  TFindDialog *FindDialog1;
  QTimer *Timer1;
  QTimer *InterfaceTimer;
  THintWindow *HintWindow;

  // The open dialog's start folder and file name.
  QString OpenDialogFolder;
  QString OpenDialogFileName;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void CreateComponents();
  void CreateMenus();
  void CreateToolBar();
  void CreatePopup();
  void ConnectFrameEvents();
  void ApplySetup(const MainSetup &setup, PluginList plugins);
  void ApplyWindowState(int state);
  void ExposedOrWaited();
  void ApplyToolbar();
  void ApplyImages();
  void ApplyUnderline();
  void ApplyFullscreen();
  void ApplyIndex();
  void FormClose();
  void FormDestroy();
  void ApplyServices();
  void ApplyPrinting();

  QStringList args;
  QString startAnchor;
  bool firstActivation = false;
  enum class ExposeWait { None, Waiting, Done } exposeWait = ExposeWait::None;
  bool authoring = false;
  int initialWindowState = 2;
  bool fullScreenBorderless = false;
  TitleHintLogic hint;
  TAboutBox *aboutBox = nullptr;
  TConfigForm *configForm = nullptr;
  std::unique_ptr<FrameViewLinks> pageView;
  std::unique_ptr<LinkDispatch> dispatch;
  bool closing = false;
  bool printMenusOn = true;
  bool printButtonsOn = false;
  NoServices noServices;
  MainServices *services = &noServices;
  int favPanelWidth = 185;
};
