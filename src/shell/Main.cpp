#include "Main.h"

#include "About.h"
#include "Config.h"
#include "DrawnIcons.h"
#include "ElidedLabel.h"
#include "FindDialog.h"
#include "HintWindow.h"
#include "engines/html/TFrameViewer.h"
#include "links/DiscSettings.h"
#include "links/FrameViewLinks.h"
#include "links/Global.h"
#include "links/PageScripts.h"
#include "links/Plugins.h"
#include "links/StartupPaths.h"
#include "links/uSponsor.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

namespace {

std::optional<QSize> &ScreenOverride() {
  static std::optional<QSize> size;
  return size;
}

int &AuthoringOverride() {
  static int forced = -1;
  return forced;
}

QSize ScreenSize(const QWidget *w) {
  if (ScreenOverride())
    return *ScreenOverride();
  const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize(640, 480);
}

// Icons from the desktop theme when it has every one, else Qt's own set with
// drawn ones where it has none that fits, so tool bar and menus never mix the
// theme with the fallback.
class IconSet {
public:
  explicit IconSet(const QStyle *style) : style(style) {
    for (const char *name :
         {"document-open", "view-refresh", "go-previous", "go-next", "edit-find", "document-print",
          "document-print-preview", "system-search", "bookmark-new", "edit-copy", "edit-select-all", "window-close",
          "application-exit", "view-fullscreen", "help-contents", "help-about", "preferences-desktop-font"})
      theme = theme && QIcon::hasThemeIcon(QString::fromLatin1(name));
  }
  QIcon Get(const char *name, QStyle::StandardPixmap fallback) const {
    return theme ? QIcon::fromTheme(QString::fromLatin1(name)) : style->standardIcon(fallback);
  }
  QIcon Get(const char *name, DrawnIcon fallback) const {
    return theme ? QIcon::fromTheme(QString::fromLatin1(name)) : MakeDrawnIcon(fallback);
  }

private:
  const QStyle *style;
  bool theme = true;
};

const char *const HistoryPlaceholder = "XX";

// The tool bar's separators are 8 pixels wide as designed; the styles here make them 6.
class ToolBarStyle : public QProxyStyle {
public:
  explicit ToolBarStyle(QObject *owner) : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
    setParent(owner);
  }
  int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
    if (metric == PM_ToolBarSeparatorExtent)
      return 8;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

} // namespace

void TMainForm::SetScreenSizeOverride(const QSize &size) {
  if (size.isValid())
    ScreenOverride() = size;
  else
    ScreenOverride().reset();
}

void TMainForm::SetAuthoringOverride(int forced) { AuthoringOverride() = forced; }

TMainForm::TMainForm(const QStringList &arguments, QWidget *parent) : QMainWindow(parent), args(arguments) {
  setObjectName(QStringLiteral("MainForm"));
  CreateComponents();
  FormCreate();
  ApplyServices();
  qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
  qApp->removeEventFilter(this);
  FormDestroy();
}

// ---------------------------------------------------------------- components

void TMainForm::CreateComponents() {
  setWindowTitle(QStringLiteral("Lumarix"));
  setMinimumSize(200, 200);
  resize(640, 480);

  auto *central = new QWidget(this);
  auto *column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  MyControlBar = new QWidget(central);
  MyControlBar->setObjectName(QStringLiteral("MyControlBar"));
  MyControlBar->setWindowTitle(QStringLiteral("Schalter"));
  auto *barLayout = new QHBoxLayout(MyControlBar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  ToolBar = new QToolBar(QStringLiteral("Schalter"), MyControlBar);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar->setMovable(false);
  barLayout->addWidget(ToolBar);
  barLayout->addStretch();
  column->addWidget(MyControlBar);

  SplitterV = new QSplitter(Qt::Horizontal, central);
  SplitterV->setHandleWidth(4);
  SplitterV->setChildrenCollapsible(false);

  FavPanel = new QWidget(SplitterV);
  FavPanel->setObjectName(QStringLiteral("FavPanel"));
  auto *favColumn = new QVBoxLayout(FavPanel);
  favColumn->setContentsMargins(0, 0, 0, 0);
  favColumn->setSpacing(0);
  auto *capRow = new QHBoxLayout;
  CapPanel = new QLabel(QStringLiteral("  Lesezeichen"), FavPanel);
  CloseFavBtn = new QToolButton(FavPanel);
  CloseFavBtn->setObjectName(QStringLiteral("CloseFavBtn"));
  CloseFavBtn->setAutoRaise(true);
  CloseFavBtn->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  capRow->addWidget(CapPanel, 1);
  capRow->addWidget(CloseFavBtn);
  favColumn->addLayout(capRow);
  tvFav = new QTreeWidget(FavPanel);
  tvFav->setHeaderHidden(true);
  favColumn->addWidget(tvFav);
  FavPanel->hide();
  connect(CloseFavBtn, &QToolButton::clicked, this, [this] { ShowBookmarkPanel(false); });

  HTMLFrame = new TFrameViewer(SplitterV);
  HTMLFrame->setObjectName(QStringLiteral("HTMLFrame"));
  SplitterV->addWidget(FavPanel);
  SplitterV->addWidget(HTMLFrame);
  SplitterV->setStretchFactor(1, 1);
  SplitterV->setSizes({185, 455});
  column->addWidget(SplitterV, 1);
  setCentralWidget(central);

  // The view's defaults come with the settings (FormCreate).
  HTMLFrame->SetHistoryMaxCount(30);
  HTMLFrame->SetImageCacheCount(0);
  HTMLFrame->SetfvOptions(fvMetaRefresh | fvNoBorder | fvOverLinksActive | fvPrintTableBackground);
  HTMLFrame->SetNoSelect(false);

  StatusPanel = new QStatusBar(this);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setFixedHeight(21);
  StatusPanel->setSizeGripEnabled(false);
  StatusPanel->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  StatusWord = new ElidedLabel(StatusPanel);
  StatusWord->setAlignment(Qt::AlignCenter);
  StatusMessage = new ElidedLabel(StatusPanel);
  StatusMessage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusMessage->setMinimumWidth(0);
  StatusPanel->addWidget(StatusWord);
  StatusPanel->addWidget(StatusMessage, 1);
  setStatusBar(StatusPanel);

  CreateToolBar();
  CreateMenus();
  CreatePopup();

  FindDialog1 = new TFindDialog(this);
  FindDialog1->OnFind = [this] { FindDialog1Find(); };

  Timer1 = new QTimer(this);
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  InterfaceTimer = new QTimer(this);
  InterfaceTimer->setInterval(500);

  pageView = std::make_unique<FrameViewLinks>(HTMLFrame);
  dispatch = std::make_unique<LinkDispatch>(*pageView, *this);
  ConnectFrameEvents();
}

void TMainForm::CreateToolBar() {
  const IconSet icons(style());
  const auto button = [this](const QIcon &icon, const QString &hint, const char *name) {
    QAction *a = ToolBar->addAction(icon, hint);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint); // a tip only: the status bar keeps its two panels
    return a;
  };
  OpenBtn =
      button(icons.Get("document-open", QStyle::SP_DialogOpenButton), QStringLiteral("HTML-Datei öffnen"), "OpenBtn");
  ReloadBtn =
      button(icons.Get("view-refresh", QStyle::SP_BrowserReload), QStringLiteral("Datei erneut laden"), "ReloadBtn");
  PrevBtn = button(icons.Get("go-previous", QStyle::SP_ArrowBack), QStringLiteral("Zurückblättern"), "PrevBtn");
  NextBtn = button(icons.Get("go-next", QStyle::SP_ArrowForward), QStringLiteral("Vorblättern"), "NextBtn");
  FindBtn = button(icons.Get("edit-find", DrawnIcon::Find), QStringLiteral("Suchen"), "FindBtn");
  PrintBtn = button(icons.Get("document-print", DrawnIcon::Print), QStringLiteral("Drucken"), "PrintBtn");
  PreviewBtn = button(icons.Get("document-print-preview", QStyle::SP_FileDialogContentsView),
                      QStringLiteral("Druckvorschau"), "PreviewBtn");
  IndexSep = ToolBar->addSeparator();
  if (QWidget *separator = ToolBar->widgetForAction(IndexSep))
    separator->setStyle(new ToolBarStyle(separator));
  IndexBtn = button(icons.Get("system-search", DrawnIcon::QuickSearch), QStringLiteral("Schnellsuche"), "IndexBtn");
  FavBtn = button(icons.Get("bookmark-new", QStyle::SP_DirLinkIcon), QStringLiteral("Lesezeichen"), "FavBtn");
  IndexBtn->setCheckable(true);
  IndexBtn->setVisible(false);
  FavBtn->setCheckable(true);
  for (QAction *a : {ReloadBtn, FindBtn, PrintBtn, PreviewBtn})
    a->setEnabled(false);

  connect(OpenBtn, &QAction::triggered, this, [this] { mnuFileOpenClick(); });
  connect(ReloadBtn, &QAction::triggered, this, [this] { ReloadBtn1Click(); });
  connect(PrevBtn, &QAction::triggered, this, [this] { PrevBtn1Click(); });
  connect(NextBtn, &QAction::triggered, this, [this] { NextBtn1Click(); });
  connect(FindBtn, &QAction::triggered, this, [this] { mnuEditFindClick(); });
  connect(PrintBtn, &QAction::triggered, this, [this] { services->Print(); });
  connect(PreviewBtn, &QAction::triggered, this, [this] { services->Preview(); });
  connect(IndexBtn, &QAction::triggered, this, [this] { ApplyIndex(); });
  connect(FavBtn, &QAction::triggered, this, [this] { ShowBookmarkPanel(FavPanel->isHidden()); });

  mruPopup = new QMenu(this);

  // Alt+Left and Alt+Right, whether or not the buttons are shown.
  auto *back = new QAction(this);
  back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  connect(back, &QAction::triggered, this, [this] { FormKeyDown(Qt::Key_Left, Qt::AltModifier); });
  auto *forward = new QAction(this);
  forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
  connect(forward, &QAction::triggered, this, [this] { FormKeyDown(Qt::Key_Right, Qt::AltModifier); });
  addAction(back);
  addAction(forward);

  // Page zoom, on keys no menu uses.
  const auto zoomKey = [this](const QList<QKeySequence> &keys, int direction) {
    auto *a = new QAction(this);
    a->setShortcuts(keys);
    connect(a, &QAction::triggered, this, [this, direction] { HTMLFrame->ZoomStep(direction); });
    addAction(a);
  };
  zoomKey({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, 1);
  zoomKey({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1);
  zoomKey({QKeySequence(Qt::CTRL | Qt::Key_0)}, 0);
}

void TMainForm::CreateMenus() {
  QMenuBar *bar = menuBar();
  const auto item = [this](QMenu *menu, const QString &caption, const char *name,
                           const QKeySequence &shortcut = QKeySequence()) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
      a->setShortcut(shortcut);
      addAction(a); // so the shortcut works while the menu bar is removed (full screen)
    }
    return a;
  };

  mnuFile = bar->addMenu(QStringLiteral("&Datei"));
  mnuFileOpen = item(mnuFile, QStringLiteral("Ö&ffnen ..."), "mnuFileOpen");
  mnuReload = item(mnuFile, QStringLiteral("Erneut &laden"), "mnuReload");
  mnuPrint = item(mnuFile, QStringLiteral("&Drucken..."), "mnuPrint");
  Druckereinrichten1 = item(mnuFile, QStringLiteral("&Drucker einrichten ..."), "Druckereinrichten1");
  mnuFilePreview = item(mnuFile, QStringLiteral("Druck&vorschau ..."), "mnuFilePreview");
  mnuCreateIndex = item(mnuFile, QStringLiteral("Index erstellen..."), "mnuCreateIndex");
  mnuFileClear = item(mnuFile, QStringLiteral("&Schließen"), "mnuFileClear");
  N1 = mnuFile->addSeparator();
  mnuExit = item(mnuFile, QStringLiteral("B&eenden"), "mnuExit");
  mnuReload->setVisible(false);
  mnuCreateIndex->setVisible(false);

  mnuEdit = bar->addMenu(QStringLiteral("&Bearbeiten"));
  mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
  mnuEditCopy = item(mnuEdit, QStringLiteral("&Kopieren"), "mnuEditCopy", QKeySequence(Qt::CTRL | Qt::Key_C));
  mnuEditSelectAll =
      item(mnuEdit, QStringLiteral("&Alles markieren"), "mnuEditSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A));
  mnuEditFind = item(mnuEdit, QStringLiteral("&Suchen..."), "mnuEditFind", QKeySequence(Qt::CTRL | Qt::Key_F));

  Tool1 = bar->addMenu(QStringLiteral("&PlugIns"));
  Tool1->setObjectName(QStringLiteral("Tool1"));
  Tool0Item = item(Tool1, QStringLiteral("leer"), "Tool0Item");
  Tool0Item->setVisible(false);

  mnuOptions = bar->addMenu(QStringLiteral("A&nzeige"));
  mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
  mnuImages = item(mnuOptions, QStringLiteral("&Grafiken"), "mnuImages");
  mnuToolbar = item(mnuOptions, QStringLiteral("Toolbar"), "mnuToolbar");
  mnuDither = item(mnuOptions, QStringLiteral("&Rastern"), "mnuDither");
  mnuUnderline = item(mnuOptions, QStringLiteral("Unterstrichene Links"), "mnuUnderline");
  mnuFullscreen = item(mnuOptions, QStringLiteral("Vollbild"), "mnuFullscreen", QKeySequence(Qt::Key_F11));
  mnuSHowBookmarks = item(mnuOptions, QStringLiteral("Lesezeichen"), "mnuSHowBookmarks");
  mnuShowIndex = item(mnuOptions, QStringLiteral("Schnellsuche"), "mnuShowIndex");
  mnuFont = item(mnuOptions, QStringLiteral("&Optionen..."), "mnuFont");
  for (QAction *a : {mnuImages, mnuToolbar, mnuDither, mnuUnderline, mnuFullscreen, mnuSHowBookmarks, mnuShowIndex})
    a->setCheckable(true);
  for (QAction *a : {mnuImages, mnuToolbar, mnuUnderline})
    a->setChecked(true);

  mnuWindow = bar->addMenu(QStringLiteral("&Fenster"));
  mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
  mnuWindow1600 = item(mnuWindow, QStringLiteral("1600 * 1280"), "mnuWindow1600");
  mnuWindow1280 = item(mnuWindow, QStringLiteral("1280 * 1024"), "mnuWindow1280");
  mnuWindow1024 = item(mnuWindow, QStringLiteral("1024 * 768"), "mnuWindow1024");
  mnuWindow800 = item(mnuWindow, QStringLiteral("800 * 600"), "mnuWindow800");
  mnuWindow640 = item(mnuWindow, QStringLiteral("640*480"), "mnuWindow640");
  mnuWindow->menuAction()->setVisible(false);

  mnuHelp = bar->addMenu(QStringLiteral("&Hilfe"));
  mnuHelpIndex = item(mnuHelp, QStringLiteral("&Index"), "mnuHelpIndex");
  mnuHelpAbout = item(mnuHelp, QStringLiteral("Info übe&r..."), "mnuHelpAbout");
  mnuHelpIndex->setVisible(false);

  const IconSet icons(style());
  mnuFileOpen->setIcon(OpenBtn->icon());
  mnuReload->setIcon(ReloadBtn->icon());
  mnuPrint->setIcon(PrintBtn->icon());
  mnuFilePreview->setIcon(PreviewBtn->icon());
  mnuFileClear->setIcon(icons.Get("window-close", QStyle::SP_DialogCloseButton));
  mnuExit->setIcon(icons.Get("application-exit", QStyle::SP_DialogCancelButton));
  mnuEditCopy->setIcon(icons.Get("edit-copy", DrawnIcon::Copy));
  mnuEditSelectAll->setIcon(icons.Get("edit-select-all", QStyle::SP_FileDialogListView));
  mnuEditFind->setIcon(FindBtn->icon());
  mnuFullscreen->setIcon(icons.Get("view-fullscreen", QStyle::SP_TitleBarMaxButton));
  mnuSHowBookmarks->setIcon(FavBtn->icon());
  mnuShowIndex->setIcon(IndexBtn->icon());
  mnuFont->setIcon(icons.Get("preferences-desktop-font", DrawnIcon::Font));
  mnuHelpIndex->setIcon(icons.Get("help-contents", QStyle::SP_DialogHelpButton));
  mnuHelpAbout->setIcon(icons.Get("help-about", QStyle::SP_MessageBoxInformation));
  mnuFullscreen->setAutoRepeat(false); // one press of F11 toggles once

  connect(mnuFileOpen, &QAction::triggered, this, [this] { mnuFileOpenClick(); });
  connect(mnuReload, &QAction::triggered, this, [this] { mnuReloadClick(); });
  connect(mnuPrint, &QAction::triggered, this, [this] { services->Print(); });
  connect(Druckereinrichten1, &QAction::triggered, this, [this] { services->PrinterSetup(); });
  connect(mnuFilePreview, &QAction::triggered, this, [this] { services->Preview(); });
  connect(mnuCreateIndex, &QAction::triggered, this, [this] { IndexBuilt(services->CreateIndex()); });
  connect(mnuFileClear, &QAction::triggered, this, [this] { mnuFileClearClick(); });
  connect(mnuExit, &QAction::triggered, this, [this] { mnuExitClick(); });
  connect(mnuEditCopy, &QAction::triggered, this, [this] { mnuEditCopyClick(); });
  connect(mnuEditSelectAll, &QAction::triggered, this, [this] { mnuEditSelectAllClick(); });
  connect(mnuEditFind, &QAction::triggered, this, [this] { mnuEditFindClick(); });
  connect(mnuImages, &QAction::triggered, this, [this] { ApplyImages(); });
  connect(mnuToolbar, &QAction::triggered, this, [this] { ApplyToolbar(); });
  connect(mnuDither, &QAction::triggered, this, [this] { mnuDitherClick(); });
  connect(mnuUnderline, &QAction::triggered, this, [this] { ApplyUnderline(); });
  connect(mnuFullscreen, &QAction::triggered, this, [this] { ApplyFullscreen(); });
  connect(mnuSHowBookmarks, &QAction::triggered, this, [this] { ShowBookmarkPanel(FavPanel->isHidden()); });
  connect(mnuShowIndex, &QAction::triggered, this, [this] { mnuShowIndexClick(); });
  connect(mnuFont, &QAction::triggered, this, [this] { mnuFontClick(); });
  connect(mnuWindow1600, &QAction::triggered, this, [this] { SetWindowSize(1600, 1280); });
  connect(mnuWindow1280, &QAction::triggered, this, [this] { SetWindowSize(1280, 1024); });
  connect(mnuWindow1024, &QAction::triggered, this, [this] { SetWindowSize(1024, 768); });
  connect(mnuWindow800, &QAction::triggered, this, [this] { SetWindowSize(800, 600); });
  connect(mnuWindow640, &QAction::triggered, this, [this] { SetWindowSize(640, 480); });
  connect(mnuHelpIndex, &QAction::triggered, this, [this] { mnuHelpIndexClick(); });
  connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAboutClick(); });
}

void TMainForm::CreatePopup() {
  FramePopup = new QMenu(this);
  FramePopup->setObjectName(QStringLiteral("FramePopup"));
  // The context menu repeats shortcuts of the main menu: they show, but only
  // the main menu's entries take the keys.
  const auto item = [this](const QString &caption, const char *name, const QKeySequence &shortcut = QKeySequence()) {
    QAction *a = FramePopup->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
      a->setShortcut(shortcut);
      a->setShortcutContext(Qt::WidgetShortcut);
    }
    return a;
  };
  mnuSourceEdit = item(QStringLiteral("Quelltext bearbeiten"), "mnuSourceEdit", QKeySequence(Qt::CTRL | Qt::Key_E));
  mnuSourceEdit->setShortcutContext(Qt::WindowShortcut); // the only entry with Ctrl+E
  addAction(mnuSourceEdit);
  mnuFrameEdit = item(QStringLiteral("Frame bearbeiten"), "mnuFrameEdit");
  mnuAddtoFavorite = item(QStringLiteral("Zu Lesezeichen hinzufügen"), "mnuAddtoFavorite");
  mnuExec = item(QStringLiteral("Datei &ausführen"), "mnuExec");
  mnuCopy = item(QStringLiteral("Datei kopieren..."), "mnuCopy");
  mnuXCopy = item(QStringLiteral("Verzeichnis kopieren..."), "mnuXCopy");
  mnuSaveSearch = item(QStringLiteral("Suchergebnis speichern unter..."), "mnuSaveSearch");
  FramePopup->addSeparator();
  mnuExternal = item(QStringLiteral("Link mit externem Browser öffnen"), "mnuExternal");
  FramePopup->addSeparator();
  mnuPopupFind = item(QStringLiteral("Suchen"), "mnuPopupFind", QKeySequence(Qt::CTRL | Qt::Key_F));
  mnuPopupCopy = item(QStringLiteral("Kopieren"), "mnuPopupCopy", QKeySequence(Qt::CTRL | Qt::Key_C));
  FramePopup->addSeparator();
  mnuFullscreen2 = item(QStringLiteral("Vollbild"), "mnuFullscreen2", QKeySequence(Qt::Key_F11));
  mnuFullscreen2->setCheckable(true);
  FramePopup->addSeparator();
  mnuHistory = FramePopup->addMenu(QStringLiteral("HTML-Seiten..."));
  mnuHistory->setObjectName(QStringLiteral("mnuHistory"));
  mnuHistory->menuAction()->setVisible(false);
  mnuSourceEdit->setVisible(false);
  mnuFrameEdit->setVisible(false);

  connect(mnuSourceEdit, &QAction::triggered, this, [this] { mnuSourceEditClick(); });
  connect(mnuFrameEdit, &QAction::triggered, this, [this] { services->EditFrame(); });
  connect(mnuAddtoFavorite, &QAction::triggered, this, [this] { services->AddToBookmarks(); });
  connect(mnuExec, &QAction::triggered, this, [this] { dispatch->Exec(); });
  connect(mnuCopy, &QAction::triggered, this, [this] { dispatch->Copy(); });
  connect(mnuXCopy, &QAction::triggered, this, [this] { dispatch->XCopy(); });
  connect(mnuExternal, &QAction::triggered, this, [this] { dispatch->External(); });
  connect(mnuSaveSearch, &QAction::triggered, this, [this] { services->SaveSearchResult(); });
  connect(mnuPopupFind, &QAction::triggered, this, [this] { mnuEditFindClick(); });
  connect(mnuPopupCopy, &QAction::triggered, this, [this] { mnuEditCopyClick(); });
  connect(mnuFullscreen2, &QAction::triggered, this, [this] { mnuFullscreenClick(); });

  HTMLFrame->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HTMLFrame, &QWidget::customContextMenuRequested, this, [this] {
    FramePopupPopup();
    FramePopup->popup(QCursor::pos());
  });
}

void TMainForm::ConnectFrameEvents() {
  HTMLFrame->OnHistoryChange = [this](QObject *) { HTMLFrameHistoryChange(); };
  HTMLFrame->OnProcessing = [this](QObject *, bool on) { HTMLFrameProcessing(on); };
  HTMLFrame->OnMouseMove = [this](QObject *sender, Qt::KeyboardModifiers, int, int) { HTMLFrameMouseMove(sender); };
  HTMLFrame->OnMouseDouble = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    HTMLFrameMouseDouble();
  };
  HTMLFrame->OnHotSpotTargetCovered = [this](QObject *, const QString &target, const QString &url) {
    HTMLFrameHotSpotTargetCovered(target, url);
  };
  HTMLFrame->OnHotSpotTargetClick = [this](QObject *, const QString &target, const QString &url, bool &handled) {
    HTMLFrameHotSpotTargetClick(target, url, handled);
  };
  HTMLFrame->OnBlankWindowRequest = [this](QObject *, const QString &target, const QString &url) {
    HTMLFrameBlankWindowRequest(target, url);
  };
  HTMLFrame->OnScript = [this](QObject *, const QString &, const QString &language, const QString &) {
    HandleScript(*pageView, language);
  };
  HTMLFrame->OnInclude = [](QObject *, const QString &command, const QStringList &params, QString &text) {
    text = IncludeText(command, params);
  };
  HTMLFrame->OnZoomChange = [this](int percent) { ShowZoom(percent); };
}

// ---------------------------------------------------------------- creation

// Creation reads the disc's settings once, in a fixed order (MainRules), and
// shows what the setup made of them; nothing is shown yet.
void TMainForm::FormCreate() {
  setWindowIcon(QApplication::windowIcon());
  // The query parser belongs to the scan search, which makes its own.
  firstActivation = true;
  THTMLViewer::SetCursorSlot(1, QCursor(Qt::PointingHandCursor)); // the page view's cursor over links
  HintWindow = new THintWindow(this);
  HTMLFrame->SetHistoryMaxCount(15);
  if (IsFontInstalled(QStringLiteral("Tahoma")))
    setFont(QFont(QStringLiteral("Tahoma"), 8));
  // The designed 60 pixels, or the room the longest status word needs in this font.
  StatusWord->setFixedWidth(qMax(60, StatusWord->fontMetrics().horizontalAdvance(QStringLiteral("Online-URL")) + 8));
  for (int i = 0; i < 15; ++i) {
    QAction *a = mnuHistory->addAction(QString::fromLatin1(HistoryPlaceholder));
    a->setData(i);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { mnuHistoryItemClick(i); });
    HistoryItems.append(a);
  }

  ComputeStartupPaths(args);
  const PluginList plugins = ReadMainSettings(Settings());
  const bool authoringMode = AuthoringOverride() < 0 ? IsAuthoringMode() : AuthoringOverride() == 1;
  ApplySetup(MainSetupRule(Settings(), MainSetupInput::OnDisc(ScreenSize(this), args, authoringMode)), plugins);

  // The bookmarks load their entries from the user's store into this tree;
  // until then it holds only the root, which is selected.
  tvFav->clear();
  FavRoot = new QTreeWidgetItem(tvFav, QStringList(QStringLiteral("Lesezeichen")));
  tvFav->setCurrentItem(FavRoot);
}

// In the order of creation's steps: full screen changes the window's border
// after its size is set, and the bookmark panel opens in the final layout.
void TMainForm::ApplySetup(const MainSetup &setup, PluginList plugins) {
  mnuToolbar->setChecked(setup.toolbar);
  ToolBar->setVisible(setup.toolbar);
  mnuImages->setChecked(setup.view.ViewImages);
  mnuUnderline->setChecked(!setup.view.NoLinkUnderline);
  int options = HTMLFrame->fvOptions();
  if (setup.view.NoLinkUnderline)
    options |= fvNoLinkUnderline;
  else
    options &= ~fvNoLinkUnderline;
  HTMLFrame->SetfvOptions(options);
  HTMLFrame->SetDefaults(setup.view);

  // The window's outer size; the frame the system adds is taken off.
  const QSize frame = frameGeometry().size() - geometry().size();
  resize(qMax(200, setup.window.width - frame.width()), qMax(200, setup.window.height - frame.height()));
  move(setup.position);
  initialWindowState = setup.window.state;

  ExcludeFolder = setup.excludeFolder;
  ExcludeOn = !ExcludeFolder.isEmpty();
  dispatch->SetInternalGFX(setup.internalGFX);
  StartPage = setup.startPage;
  startAnchor = setup.startAnchor;
  HelpPage = setup.helpPage;
  mnuHelpIndex->setVisible(setup.helpShown);
  if (!setup.palette.isEmpty()) {
    const QImage bitmap(Files::Resolve(setup.palette));
    HTMLFrame->SetPalette(bitmap.colorTable());
  }
  HTMLFrame->SetDithering(false);

  if (plugins == PluginList::Missing)
    Tool1->menuAction()->setVisible(false);
  else if (plugins == PluginList::Read)
    AddPluginMenuItems(Tool1);

  if (setup.fullScreen)
    mnuFullscreenClick();
  if (setup.bookmarks)
    ShowBookmarkPanel(true);

  const MainSetup::Buttons &b = setup.buttons;
  OpenBtn->setVisible(b.open);
  ReloadBtn->setVisible(b.reload);
  PrevBtn->setVisible(b.previous);
  NextBtn->setVisible(b.next);
  FindBtn->setVisible(b.find);
  PrintBtn->setVisible(b.print);
  PreviewBtn->setVisible(b.preview);
  FavBtn->setVisible(b.bookmark);
  IndexFolder = setup.indexFolder;
  IndexBtn->setVisible(setup.index.button);
  mnuShowIndex->setVisible(setup.index.menu);

  authoring = setup.authoring;
  if (authoring) {
    for (QAction *a : {mnuFrameEdit, mnuSourceEdit, mnuReload, mnuCreateIndex})
      a->setVisible(true);
    mnuWindow->menuAction()->setVisible(true);
    OpenBtn->setMenu(mruPopup);
    if (auto *button = qobject_cast<QToolButton *>(ToolBar->widgetForAction(OpenBtn)))
      button->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

// ---------------------------------------------------------------- activation

void TMainForm::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && firstActivation)
    QTimer::singleShot(0, this, [this] { ActivateWhenShown(); });
}

// The start page may take seconds to lay out: the window is painted first,
// or it stays black and the page view shows no preview. A window the server
// never exposes (covered entirely) still goes on after a second.
void TMainForm::ActivateWhenShown() {
  if (!firstActivation || exposeWait != ExposeWait::None)
    return;
  if (isVisible() && windowHandle() && !windowHandle()->isExposed()) {
    exposeWait = ExposeWait::Waiting;
    QTimer::singleShot(1000, this, [this] { ExposedOrWaited(); });
    return;
  }
  FormActivate();
}

void TMainForm::ExposedOrWaited() {
  if (exposeWait != ExposeWait::Waiting)
    return;
  exposeWait = ExposeWait::Done;
  // Queued behind the expose, which paints the window.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TMainForm::ApplyWindowState(int state) {
  Qt::WindowStates s = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (state == 1)
    s |= Qt::WindowMinimized;
  else if (state == 2)
    s |= Qt::WindowMaximized;
  setWindowState(s);
}

bool TMainForm::SponsorWanted() const { return !Settings().Sponsor.HTML.isEmpty() && args.isEmpty(); }

void TMainForm::FormActivate() {
  if (!firstActivation)
    return;
  firstActivation = false;
  ApplyWindowState(initialWindowState);
  const QString page = Files::Resolve(StartPage);
  if (Files::FileExists(page)) {
    // Loaded by its bare name from its own folder, so that its relative
    // addresses are found there.
    StartFolder = Files::ExtractFilePath(page);
    if (StartFolder.size() > 3 && StartFolder.endsWith(Files::PathDelim()))
      StartFolder.chop(1);
    if (const int error = Files::SetCurrentFolder(StartFolder)) {
      AppPrompts().Error(EInOutError(error).Message());
      return;
    }
    try {
      HTMLFrame->LoadPage(Files::ExtractFileName(page) + startAnchor);
    } catch (const LumarixError &e) {
      // Reported like any error that ends a command: no document commands
      // for an empty view, and no sponsor window.
      AppPrompts().Error(e.Message());
      return;
    }
    OpenDialogFolder = Files::ExtractFilePath(page);
    OpenDialogFileName = Files::ExtractFileName(page);
    EnableDocumentCommands(true);
  } else {
    OpenDialogFolder = Files::ProgramFolder();
  }
  // The maximised size may arrive after the page was laid out; a reload lays
  // it out again at the window's final width.
  if (isMaximized())
    HTMLFrame->ReloadPage();
  if (SponsorWanted()) {
    ReadSponsorSettings(Settings());
    RunSponsorWindow(this, HTMLFrame, Settings(), [this](QWidget *owner) { services->ShowExtractionDialog(owner); });
  }
}

// ---------------------------------------------------------------- file commands

void TMainForm::EnableDocumentCommands(bool on) {
  mnuEdit->menuAction()->setEnabled(on);
  mnuEdit->setEnabled(on);
  for (QAction *a : {FindBtn, ReloadBtn})
    a->setEnabled(on);
  printMenusOn = printButtonsOn = on;
  ApplyPrinting();
}

// As designed, the print menus start enabled and the print buttons disabled;
// both follow the document, and neither is enabled without printing.
void TMainForm::ApplyPrinting() {
  const bool printing = Offered(MainServices::Service::Printing);
  mnuPrint->setEnabled(printMenusOn && printing);
  mnuFilePreview->setEnabled(printMenusOn && printing);
  PrintBtn->setEnabled(printButtonsOn && printing);
  PreviewBtn->setEnabled(printButtonsOn && printing);
  Druckereinrichten1->setEnabled(printing);
}

void TMainForm::SetServices(MainServices *offered) {
  services = offered ? offered : &noServices;
  services->AttachBookmarkTree(tvFav);
  services->AttachRecentFiles(mruPopup, [this](const QString &file) { mruListMRUItemClick(file); });
  ApplyServices();
}

void TMainForm::ApplyServices() {
  using S = MainServices::Service;
  ApplyPrinting();
  mnuCreateIndex->setEnabled(Offered(S::IndexBuilder));
  IndexBtn->setEnabled(Offered(S::QuickSearch));
  mnuShowIndex->setEnabled(Offered(S::QuickSearch));
  mnuSourceEdit->setEnabled(Offered(S::SourceEditor));
  mnuFrameEdit->setEnabled(Offered(S::SourceEditor));
  mnuAddtoFavorite->setEnabled(Offered(S::Bookmarks));
  mruPopup->setEnabled(Offered(S::RecentFiles));
  // A menu passes its state on to the button that carries it (OpenBtn in
  // authoring mode), but Open needs no service.
  OpenBtn->setEnabled(true);
  mnuSaveSearch->setEnabled(Offered(S::SearchResult));
}

void TMainForm::OpenPage(const QString &fileName) {
  QString folder = Files::ExtractFilePath(fileName);
  if (folder.size() > 1 && folder.endsWith(Files::PathDelim()))
    folder.chop(1);
  if (!folder.isEmpty())
    if (const int error = Files::SetCurrentFolder(folder))
      throw EInOutError(error);
  HTMLFrame->LoadPage(Files::ExpandFileName(fileName));
}

void TMainForm::mnuFileOpenClick() {
  const std::optional<QString> file =
      AppPrompts().OpenFileName(QStringLiteral("Öffnen"), OpenDialogFolder, OpenDialogFileName,
                                QStringLiteral("HTML-Dokumente (*.HTM *.HTML *.htm *.html)"), QStringLiteral("HTM"));
  if (!file)
    return;
  OpenPage(*file);
  services->FileOpened(*file);
  EnableDocumentCommands(true);
  OpenDialogFolder = Files::ExtractFilePath(HTMLFrame->PageFile());
  OpenDialogFileName = Files::ExtractFileName(HTMLFrame->PageFile());
}

// A recent file keeps its place in the list, and the document commands stay as they are.
void TMainForm::mruListMRUItemClick(const QString &fileName) { OpenPage(fileName); }

void TMainForm::mnuFileClearClick() {
  EnableDocumentCommands(false);
  HTMLFrame->ClearAll();
}

void TMainForm::mnuExitClick() { close(); }

void TMainForm::mnuHelpIndexClick() { HTMLFrame->LoadPage(Files::Resolve(HelpPage)); }

void TMainForm::mnuHelpAboutClick() {
  if (aboutBox)
    aboutBox->exec();
}

void TMainForm::SetAboutBox(TAboutBox *box) {
  aboutBox = box;
  if (box)
    box->OnDebug = [this] { ShowAuthoringCommands(); };
}

void TMainForm::SetConfigForm(TConfigForm *form) {
  configForm = form;
  if (!form)
    return;
  form->ReadMainView = [this] { return HTMLFrame->Defaults(); };
  form->WriteMainView = [this](const PageViewDefaults &d) {
    HTMLFrame->SetDefFontName(d.DefFontName);
    HTMLFrame->SetDefFontColor(d.DefFontColor);
    HTMLFrame->SetDefFontSize(d.DefFontSize);
    HTMLFrame->SetDefHotSpotColor(d.DefHotSpotColor);
    HTMLFrame->SetDefBackground(d.DefBackground);
    HTMLFrame->SetDefOverLinkColor(d.DefOverLinkColor);
    HTMLFrame->SetDefVisitedLinkColor(d.DefVisitedLinkColor);
  };
}

void TMainForm::ShowAuthoringCommands() {
  for (QAction *a : {mnuFrameEdit, mnuSourceEdit, mnuReload})
    a->setVisible(true);
}

void TMainForm::ShowStatus(const QString &word, const QString &message) {
  StatusWord->setText(word);
  StatusMessage->setText(message);
  if (StatusPanel->isVisible())
    StatusPanel->repaint();
}

void TMainForm::ShowExtractionDialog() { services->ShowExtractionDialog(this); }

void TMainForm::ShowZoom(int percent) {
  const QString text = QStringLiteral("Zoom %1 %").arg(percent);
  StatusMessage->setText(text);
  // Shown for a moment; a message that came since stays.
  QTimer::singleShot(2000, this, [this, text] {
    if (StatusMessage->text() == text)
      StatusMessage->clear();
  });
}

void TMainForm::FormResize() { StatusMessage->setMaximumWidth(qMax(0, width() - 50)); }

void TMainForm::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TMainForm::closeEvent(QCloseEvent *event) {
  FormClose();
  event->accept();
  services->WindowClosed();
}

void TMainForm::FormClose() {
  services->SaveBookmarks();
  try {
    HTMLFrame->ClearAll();
  } catch (...) {
    // closing always completes
  }
}

void TMainForm::FormDestroy() {
  // The registry object, the bookmark address list and the query parser are
  // owned by their subsystems.
}

// ---------------------------------------------------------------- navigation

void TMainForm::PrevBtn1Click() {
  HTMLFrame->HistoryBack();
  setWindowTitle(HTMLFrame->PageTitle());
}

void TMainForm::NextBtn1Click() {
  HTMLFrame->HistoryForward();
  setWindowTitle(HTMLFrame->PageTitle());
}

void TMainForm::ReloadBtn1Click() {
  ReloadBtn->setEnabled(false);
  HTMLFrame->ReloadPage();
  ReloadBtn->setEnabled(!HTMLFrame->PageFile().isEmpty());
  HTMLFrame->SetFocus();
}

void TMainForm::mnuReloadClick() { HTMLFrame->ReloadPage(); }

void TMainForm::mnuHistoryItemClick(int tag) {
  HTMLFrame->SetHistoryPosition(tag);
  // The item inverted its own mark when chosen; a click the page view ignores
  // (the entry shown, a busy view) brings no history change to set it back.
  const int position = HTMLFrame->HistoryPosition();
  for (int i = 0; i < HistoryItems.size(); ++i)
    HistoryItems[i]->setChecked(i == position);
}

void TMainForm::HTMLFrameHistoryChange() {
  NextBtn->setEnabled(HTMLFrame->FwdButtonEnabled());
  PrevBtn->setEnabled(HTMLFrame->BackButtonEnabled());
  setWindowTitle(HTMLFrame->PageTitle());
  const QStringList files = HTMLFrame->HistoryFiles();
  const QStringList titles = HTMLFrame->HistoryTitles();
  mnuHistory->menuAction()->setVisible(!files.isEmpty());
  for (int i = 0; i < HistoryItems.size(); ++i) {
    QAction *item = HistoryItems[i];
    if (i < files.size()) {
      item->setText(HistoryCaption(files[i], titles.value(i)));
      item->setVisible(true);
      item->setChecked(i == HTMLFrame->HistoryPosition());
    } else {
      item->setVisible(false);
    }
  }
  HTMLFrame->SetFocus();
  try {
    const THTMLViewer *viewer = HTMLFrame->FocusedViewer();
    LastScriptDocument = viewer ? viewer->ViewerFile() : QString();
  } catch (...) {
    LastScriptDocument.clear();
  }
}

void TMainForm::mnuEditFindClick() {
  HTMLFrame->SetSearchStart(0);
  FindDialog1->show();
  FindDialog1->raise();
  FindDialog1->activateWindow();
}

void TMainForm::FindDialog1Find() {
  const QString text = FindDialog1->FindText();
  if (!HTMLFrame->FindText(text, FindDialog1->MatchCase()))
    AppPrompts().Message(Prompts::Icon::Information, QString(),
                         QStringLiteral("Kein weiteres Vorkommen von »") + text + QStringLiteral("«"),
                         Prompts::Buttons::Ok, Prompts::Answer::Ok);
}

void TMainForm::mnuEditCopyClick() {
  if (HTMLFrame->SelectionLength() > 32000 &&
      AppPrompts().Message(
          Prompts::Icon::Warning, QString(),
          QStringLiteral("Auswahl überschreitet die maximale Größe von 32 KBytes und wird deshalb abgeschnitten!"),
          Prompts::Buttons::OkCancel, Prompts::Answer::Ok) == Prompts::Answer::Cancel)
    return;
  HTMLFrame->CopySelection();
}

void TMainForm::mnuEditSelectAllClick() { HTMLFrame->SelectAllText(); }

// The menu's own check marks invert themselves when chosen; the handlers
// invert them and then do what the mark says.
void TMainForm::mnuToolbarClick() {
  mnuToolbar->setChecked(!mnuToolbar->isChecked());
  ApplyToolbar();
}

void TMainForm::ApplyToolbar() { ToolBar->setVisible(mnuToolbar->isChecked()); }

void TMainForm::mnuImagesClick() {
  mnuImages->setChecked(!mnuImages->isChecked());
  ApplyImages();
}

void TMainForm::ApplyImages() { HTMLFrame->SetViewImages(mnuImages->isChecked()); }

void TMainForm::mnuDitherClick() {
  HTMLFrame->SetDithering(!HTMLFrame->Dithering());
  mnuDither->setChecked(HTMLFrame->Dithering());
}

void TMainForm::mnuUnderlineClick() {
  mnuUnderline->setChecked(!mnuUnderline->isChecked());
  ApplyUnderline();
}

void TMainForm::ApplyUnderline() {
  int options = HTMLFrame->fvOptions();
  if (mnuUnderline->isChecked())
    options &= ~fvNoLinkUnderline;
  else
    options |= fvNoLinkUnderline;
  HTMLFrame->SetfvOptions(options);
  HTMLFrame->ReloadPage();
}

void TMainForm::mnuFontClick() {
  if (configForm)
    configForm->exec();
}

bool TMainForm::FullScreen() const { return mnuFullscreen->isChecked(); }

void TMainForm::mnuFullscreenClick() {
  mnuFullscreen->setChecked(!mnuFullscreen->isChecked());
  ApplyFullscreen();
}

void TMainForm::ApplyFullscreen() {
  const bool visible = isVisible();
  if (mnuFullscreen->isChecked()) {
    menuBar()->hide();
    MyControlBar->hide();
    StatusPanel->hide();
    setWindowFlag(Qt::FramelessWindowHint, true);
  } else {
    setWindowFlag(Qt::FramelessWindowHint, false);
    MyControlBar->show();
    StatusPanel->show();
    menuBar()->show();
  }
  // Changing the border hides a shown window; it comes back maximised and
  // takes the keyboard again, so that the next F11 reaches it.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  if (visible) {
    show();
    raise();
    activateWindow();
  }
}

void TMainForm::SetWindowSize(int width, int height) {
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  const QSize frame = frameGeometry().size() - geometry().size();
  resize(width - frame.width(), height - frame.height());
}

void TMainForm::HTMLFrameProcessing(bool processingOn) {
  if (processingOn) {
    ShowStatus(QStringLiteral("Laden ..."));
    services->SetIdleHandler(false);
    Timer1->stop();
    HintWindow->hide();
    hint.Stop();
  } else {
    ShowStatus(QStringLiteral("Fertig"));
    if (!services->SourceEditorShown())
      services->SetIdleHandler(true);
  }
}

void TMainForm::HTMLFrameMouseMove(QObject *sender) {
  const THTMLViewer *focused = HTMLFrame->FocusedViewer();
  FrameFocused = !focused || HTMLFrame->PageFile() != focused->ViewerFile();
  if (Timer1->isActive())
    return;
  auto *viewer = qobject_cast<THTMLViewer *>(sender);
  if (!viewer)
    return;
  if (hint.MouseMove(viewer, viewer->HoverTitle()))
    Timer1->start();
}

void TMainForm::Timer1Timer() {
  const auto stop = [this] {
    Timer1->stop();
    HintWindow->hide();
    hint.Stop();
  };
  try {
    auto *viewer = qobject_cast<THTMLViewer *>(hint.Viewer());
    const QPoint mouse = QCursor::pos();
    const QString title = viewer ? viewer->HoverTitle() : QString();
    const bool inside = viewer && viewer->rect().contains(viewer->mapFromGlobal(mouse));
    switch (hint.Timer(title, inside)) {
    case TitleHintLogic::Tick::Stop: stop(); break;
    case TitleHintLogic::Tick::Hide: HintWindow->hide(); break;
    case TitleHintLogic::Tick::Show: {
      QRect r = HintWindow->CalcHintRect(300, title);
      r.moveTo(mouse + QPoint(0, 18));
      HintWindow->ActivateHint(r, title);
      break;
    }
    case TitleHintLogic::Tick::Nothing: break;
    }
  } catch (...) {
    stop();
  }
}

void TMainForm::HTMLFrameMouseDouble() {
  if (!authoring)
    return;
  // The pause lets the second click's release through before the editor opens.
  QTimer::singleShot(500, this, [this] { mnuSourceEditClick(); });
}

void TMainForm::mnuSourceEditClick() {
  if (Offered(MainServices::Service::SourceEditor))
    services->EditSource();
}

void TMainForm::ShowBookmarkPanel(bool on) {
  mnuSHowBookmarks->setChecked(on);
  if (on == FavPanel->isVisibleTo(this)) {
    FavBtn->setChecked(on);
    return;
  }
  // A hidden panel has no width in the splitter; it comes back with the
  // width it had, at first 185 pixels.
  if (!on)
    favPanelWidth = FavPanel->width();
  FavPanel->setVisible(on);
  if (on) {
    const int total = qMax(SplitterV->width(), favPanelWidth + 1);
    SplitterV->setSizes({favPanelWidth, total - favPanelWidth});
  }
  FavBtn->setChecked(on);
}

void TMainForm::mnuShowIndexClick() { ApplyIndex(); }

void TMainForm::ApplyIndex() {
  // The window reports back whether it is shown now (SetIndexShown).
  if (Offered(MainServices::Service::QuickSearch))
    services->ToggleQuickSearch();
  else
    SetIndexShown(false);
}

void TMainForm::SetIndexShown(bool visible) {
  IndexBtn->setChecked(visible);
  mnuShowIndex->setChecked(visible);
}

void TMainForm::IndexBuilt(bool present) { IndexBtn->setVisible(present); }

// ---------------------------------------------------------------- keys

void TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
  if (shift & Qt::ControlModifier)
    CtrlHeld = true;
  if (key == Qt::Key_F11)
    mnuFullscreenClick();
  else if ((shift & Qt::AltModifier) && key == Qt::Key_Left && PrevBtn->isEnabled())
    PrevBtn1Click();
  else if ((shift & Qt::AltModifier) && key == Qt::Key_Right && NextBtn->isEnabled())
    NextBtn1Click();
}

void TMainForm::FormKeyUp(int, Qt::KeyboardModifiers) { CtrlHeld = false; }

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Expose && exposeWait == ExposeWait::Waiting && watched == windowHandle() &&
      windowHandle()->isExposed())
    ExposedOrWaited();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
    return QMainWindow::eventFilter(watched, event);
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget || widget->window() != this)
    return false;
  // The window sees every key before the focused control. F11 and Alt+Left/
  // Right reach it as shortcuts (once per press); here only Ctrl is noted,
  // which may safely happen again as the key travels up the parents.
  auto *key = static_cast<QKeyEvent *>(event);
  if (type == QEvent::KeyPress) {
    if (key->modifiers() & Qt::ControlModifier)
      CtrlHeld = true;
  } else {
    FormKeyUp(key->key(), key->modifiers());
  }
  return false;
}

// ---------------------------------------------------------------- links

void TMainForm::HTMLFrameHotSpotTargetCovered(const QString &target, const QString &url) {
  dispatch->HotSpotTargetCovered(target, url);
}

void TMainForm::HTMLFrameHotSpotTargetClick(const QString &target, const QString &url, bool &handled) {
  dispatch->HotSpotTargetClick(target, url, handled);
}

void TMainForm::HTMLFrameBlankWindowRequest(const QString &target, const QString &url) {
  dispatch->BlankWindowRequest(target, url);
}

void TMainForm::FramePopupPopup() {
  const LinkMenuState state = dispatch->PopupOpened();
  mnuExec->setEnabled(state.exec);
  mnuCopy->setEnabled(state.copy);
  mnuXCopy->setEnabled(state.xcopy);
  mnuExternal->setEnabled(state.external);
  mnuSourceEdit->setEnabled(state.sourceEdit && Offered(MainServices::Service::SourceEditor));
  if (state.saveSearch)
    mnuSaveSearch->setEnabled(*state.saveSearch && Offered(MainServices::Service::SearchResult));
  mnuFrameEdit->setEnabled(FrameFocused && Offered(MainServices::Service::SourceEditor));
  QTreeWidgetItem *node = tvFav->currentItem();
  mnuAddtoFavorite->setEnabled(node && HTMLFrame->FocusedViewer() && Offered(MainServices::Service::Bookmarks) &&
                               !services->IsBookmarkNode(node));
  mnuFullscreen2->setChecked(windowFlags().testFlag(Qt::FramelessWindowHint));
}
