#include "MainRules.h"

QString HistoryCaption(const QString &file, const QString &title) {
  QString caption = file.left(80);
  if (!title.isEmpty())
    caption = (caption + QStringLiteral("--") + title).left(80);
  return caption;
}

WindowSizeResult WindowSizeRule(int keyWidth, int keyHeight, int state, const QSize &screen, const QSize &design) {
  WindowSizeResult r{design.width(), design.height(), state};
  const qint16 w = static_cast<qint16>(keyWidth);
  const qint16 h = static_cast<qint16>(keyHeight);
  if (w != -1)
    r.width = w;
  if (h != -1)
    r.height = h;
  if (screen.width() <= r.width && screen.height() <= r.height) {
    r.width = 640;
    r.height = 480;
    r.state = 2;
  }
  return r;
}

IndexVisibility IndexVisibilityRule(bool folderExists, bool allThreeFiles, bool toolbarIndex) {
  IndexVisibility v;
  if (!folderExists)
    return v;
  v.button = allThreeFiles && toolbarIndex;
  v.menu = allThreeFiles;
  return v;
}

bool TitleHintLogic::MouseMove(QObject *from, const QString &hoverTitle) {
  if (timerOn || !from)
    return false;
  viewer = from;
  if (hoverTitle.isEmpty()) {
    lastText.clear();
    return false;
  }
  if (hoverTitle == lastText)
    return false;
  counter = 0;
  lastText = hoverTitle;
  timerOn = true;
  return true;
}

TitleHintLogic::Tick TitleHintLogic::Timer(const QString &hoverTitle, bool mouseInside) {
  if (!viewer) {
    Stop();
    return Tick::Stop;
  }
  ++counter;
  if (hoverTitle.isEmpty() || !mouseInside) {
    lastText.clear();
    Stop();
    return Tick::Stop;
  }
  if (hoverTitle != lastText) {
    counter = 0;
    lastText = hoverTitle;
    showing = false;
    return Tick::Hide;
  }
  if (counter > 20) {
    Stop();
    return Tick::Stop;
  }
  if (counter >= 2 && !showing) {
    showing = true;
    return Tick::Show;
  }
  return Tick::Nothing;
}

void TitleHintLogic::Stop() {
  timerOn = false;
  showing = false;
  viewer = nullptr;
}
