#pragma once
// Rules of the main window that need no window: what its creation reads and
// shows, history captions, window size at start, index visibility and the
// title hint's timer states.

#include "engines/html/HtmlDocument.h"
#include "links/StartupPaths.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class DiscSettings;

// A history menu caption: the file name cut to 80 characters; with a title,
// the cut name, "--" and the title, cut again to 80.
QString HistoryCaption(const QString &file, const QString &title);

struct WindowSizeResult {
  int width = 640;
  int height = 480;
  int state = 2; // 0 normal, 1 minimised, 2 maximised
};
// [DizeRUZA] Width and Height taken as 16-bit values (-1 keeps the design
// size); a screen not larger than the window in both directions gives 640 x 480
// and maximised.
WindowSizeResult WindowSizeRule(int keyWidth, int keyHeight, int state, const QSize &screen,
                                const QSize &design = QSize(640, 480));

struct IndexVisibility {
  bool button = false;
  bool menu = true;
};
// The quick search entry points: the button needs the complete index and
// [Toolbar] Index; the menu entry goes only when the folder holds an
// incomplete index.
IndexVisibility IndexVisibilityRule(bool folderExists, bool allThreeFiles, bool toolbarIndex);

// The main view's defaults with what the disc's [DizeRUZA] keys change: the
// five colours, pictures and link underlining. The main window and the page
// commands of the command line both take the view from here.
PageViewDefaults MainViewWithSettings(PageViewDefaults defaults, const DiscSettings &settings);

// What the main window's creation reads of the plug-in list.
enum class PluginList {
  Missing,    // no list file: the "&PlugIns" menu goes
  Read,       // PluginFolders and its kin hold the list
  Unreadable, // reported; the menu stays without entries
};

// The main window's creation reads the disc's settings into settings, from
// their defaults and in the order of its steps: a value that does not convert
// is reported as it is met and keeps its default. The disc's title becomes
// the application's as soon as it is read, so later reports carry it; the
// plug-in list is read where the menu is built, between the view keys and the
// tool bar's; [Toolbar] Index only counts for an existing index folder.
// Needs the start-up paths (IniPath, RootFolder).
PluginList ReadMainSettings(DiscSettings &settings);
// The sponsor window's keys besides [Sponsor] HTML, read when it is shown.
void ReadSponsorSettings(DiscSettings &settings);

// What the disc's files, the command line and the screen add to the settings.
struct MainSetupInput {
  QSize screen;
  StartArgument start; // the page named on the command line
  bool authoring = false;
  std::function<bool(const QString &)> fileExists;
  std::function<bool(const QString &)> folderExists;
  // The files as they are on disc; the start page from the command line.
  static MainSetupInput OnDisc(const QSize &screen, const QStringList &args, bool authoring);
};

// Everything the main window shows after its creation, decided from the
// settings, the program's paths (RootFolder) and the input.
struct MainSetup {
  PageViewDefaults view; // the main view: design values, then the disc's
  bool toolbar = true;   // mnuToolbar's mark, and the tool bar shown
  WindowSizeResult window;
  QPoint position;       // centred on the screen
  QString excludeFolder; // left out by the scan search; empty: nothing
  bool internalGFX = false;
  QString startPage, startAnchor;
  QString helpPage;
  bool helpShown = false;
  QString palette; // the disc's palette bitmap, empty when it has none
  bool fullScreen = false;
  bool bookmarks = false; // the bookmark panel open
  struct Buttons {
    bool open, reload, previous, next, find, print, preview, bookmark;
  } buttons{};
  QString indexFolder;
  IndexVisibility index;
  bool authoring = false; // the author's commands are shown
};
MainSetup MainSetupRule(const DiscSettings &settings, const MainSetupInput &input);

// The title hint: a hint for the title of the element under the mouse shows
// on the second tick of the 200 ms timer and goes after the 21st, and comes
// back only after the mouse met another title or none.
class TitleHintLogic {
public:
  enum class Tick { Nothing, Stop, Hide, Show };

  // A mouse move while the timer is off, from a single-document viewer.
  // True when the timer is to start.
  bool MouseMove(QObject *viewer, const QString &hoverTitle);
  // One tick; the caller reads the remembered viewer's HoverTitle and
  // whether the mouse lies in its client area. Stop leaves the last text.
  Tick Timer(const QString &hoverTitle, bool mouseInside);
  // Stop in the window's sense: timer off, hint hidden, viewer forgotten.
  void Stop();
  // After an error during a tick, or when a page starts loading.
  void Abort() { Stop(); }

  QObject *Viewer() const { return viewer; }
  bool Showing() const { return showing; }
  void SetShowing(bool on) { showing = on; }
  bool TimerOn() const { return timerOn; }
  int Counter() const { return counter; }
  QString LastText() const { return lastText; }

private:
  QPointer<QObject> viewer;
  QString lastText;
  int counter = 0;
  bool showing = false;
  bool timerOn = false;
};
