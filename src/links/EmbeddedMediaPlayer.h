#pragma once
// A media player embedded in a page: Play, Pause and Stop buttons 16 pixels
// high at the bottom centre of its panel, the panel above them as the video
// area. A file that cannot be played leaves the panel empty; no error leaves
// the player.

#include "links/VideoDisplay.h"
#include <QPointer>
#include <QWidget>

// Qt Multimedia can play WAV files here. Without the GStreamer plug-ins no
// player may even be made: Qt's player crashes in its constructor then.
bool MediaBackendAvailable();

class QAudioOutput;
class QMediaPlayer;
class QToolButton;

class TEmbeddedMediaPlayer : public QWidget {
  Q_OBJECT
public:
  enum class Button { Play, Pause, Stop };

  // panel: the player's parent, also its display.
  explicit TEmbeddedMediaPlayer(QWidget *panel);
  ~TEmbeddedMediaPlayer() override;

  // Sets the file and opens it; video: the panel shows the pictures.
  void Open(const QString &fileName, bool video);
  void Close();

  // A button press: HandleButtons first, then the player's own action.
  void Click(Button button);
  void HandleButtons(Button button, bool &doDefault);
  // The idle step of a new player: its first frame into the display.
  void ShowFirstFrame();
  // Centred at the panel's bottom edge, the display above.
  void Place();

  int Tag = 0;            // -1 new (for the idle handler), 0 started
  bool AutoRewind = true; // back to the start after the end
  bool Failed() const { return failed; }
  QString FileName() const { return fileName; }
  QMediaPlayer *Player() const { return player; } // null without a media backend
  TVideoDisplay *Display() const { return display; }
  QToolButton *PlayBtn = nullptr;
  QToolButton *PauseBtn = nullptr;
  QToolButton *StopBtn = nullptr;

  static constexpr int ButtonWidth = 29;
  static constexpr int BarHeight = 16;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void EnableButtons();
  void Fail();

  QMediaPlayer *player = nullptr;
  QAudioOutput *audio = nullptr;
  QPointer<TVideoDisplay> display;
  QString fileName;
  bool failed = false;
  bool firstFramePending = false;
};
