#pragma once
// Rules of the main window that need no window: history captions, window
// size at start, index visibility and the title hint's timer states.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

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
