#include "EmbeddedMediaPlayer.h"

#include <QAudioOutput>
#include <QEvent>
#include <QHBoxLayout>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

bool MediaBackendAvailable() {
  static const bool available = QMediaFormat().supportedFileFormats(QMediaFormat::Decode).contains(QMediaFormat::Wave);
  return available;
}

TEmbeddedMediaPlayer::TEmbeddedMediaPlayer(QWidget *panel) : QWidget(panel) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // No tips of their own: the panel's tip (the file) shows over them.
  const auto button = [this, row](QStyle::StandardPixmap icon, Button which) {
    auto *b = new QToolButton(this);
    b->setIcon(style()->standardIcon(icon));
    b->setIconSize(QSize(10, 10));
    b->setFixedSize(ButtonWidth, BarHeight);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [this, which] { Click(which); });
    row->addWidget(b);
    return b;
  };
  PlayBtn = button(QStyle::SP_MediaPlay, Button::Play);
  PauseBtn = button(QStyle::SP_MediaPause, Button::Pause);
  StopBtn = button(QStyle::SP_MediaStop, Button::Stop);
  setFixedSize(3 * ButtonWidth, BarHeight);
  panel->installEventFilter(this);
  if (!MediaBackendAvailable()) {
    failed = true; // an empty panel, whatever file it gets
    EnableButtons();
    return;
  }
  player = new QMediaPlayer(this);
  connect(player, &QMediaPlayer::playbackStateChanged, this, [this] { EnableButtons(); });
  connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia)
      Fail();
    else if (status == QMediaPlayer::LoadedMedia && firstFramePending)
      ShowFirstFrame();
    else if (status == QMediaPlayer::EndOfMedia && AutoRewind)
      player->setPosition(0);
    EnableButtons();
  });
  connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
    if (error != QMediaPlayer::NoError)
      Fail();
  });
  EnableButtons();
}

TEmbeddedMediaPlayer::~TEmbeddedMediaPlayer() {
  if (player)
    player->stop();
  delete display;
}

void TEmbeddedMediaPlayer::Open(const QString &file, bool video) {
  fileName = file;
  if (!player) {
    Fail();
    return;
  }
  failed = false;
  if (!audio) {
    audio = new QAudioOutput(this);
    player->setAudioOutput(audio);
  }
  if (video && !display && parentWidget()) {
    display = new TVideoDisplay(parentWidget());
    display->setAttribute(Qt::WA_TransparentForMouseEvents);
    player->setVideoSink(display->VideoSink());
  }
  player->setSource(QUrl::fromLocalFile(file));
  Place();
  if (display)
    display->show();
  EnableButtons();
}

// Buttons centred at the bottom, the pictures above them.
void TEmbeddedMediaPlayer::Place() {
  const QWidget *panel = parentWidget();
  if (!panel)
    return;
  move(panel->width() / 2 - width() / 2, panel->height() - height());
  if (display)
    display->setGeometry(0, 0, panel->width(), qMax(0, panel->height() - height()));
}

// A panel sized in percent changes with the page's width.
bool TEmbeddedMediaPlayer::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    Place();
  return QWidget::eventFilter(watched, event);
}

void TEmbeddedMediaPlayer::Close() {
  if (player) {
    player->stop();
    player->setSource(QUrl());
  }
  fileName.clear();
  EnableButtons();
}

void TEmbeddedMediaPlayer::Click(Button button) {
  bool doDefault = true;
  HandleButtons(button, doDefault);
  if (!doDefault || failed || fileName.isEmpty())
    return;
  switch (button) {
  case Button::Play: player->play(); break;
  case Button::Pause: player->pause(); break;
  case Button::Stop: player->stop(); break;
  }
}

// Stop goes back to the start first, so the next Play starts from there.
void TEmbeddedMediaPlayer::HandleButtons(Button button, bool &) {
  if (button == Button::Stop && !failed && !fileName.isEmpty())
    player->setPosition(0);
}

// Pausing prerolls the pipeline, which puts the first frame into the display.
void TEmbeddedMediaPlayer::ShowFirstFrame() {
  firstFramePending = false;
  if (failed || fileName.isEmpty())
    return;
  if (player->mediaStatus() == QMediaPlayer::LoadingMedia) {
    firstFramePending = true; // once the file is open
    return;
  }
  if (player->playbackState() == QMediaPlayer::StoppedState) {
    player->pause();
    player->setPosition(0);
  }
}

void TEmbeddedMediaPlayer::EnableButtons() {
  const bool usable = !failed && !fileName.isEmpty();
  const QMediaPlayer::PlaybackState state = player ? player->playbackState() : QMediaPlayer::StoppedState;
  PlayBtn->setEnabled(usable && state != QMediaPlayer::PlayingState);
  PauseBtn->setEnabled(usable && state == QMediaPlayer::PlayingState);
  StopBtn->setEnabled(usable && state != QMediaPlayer::StoppedState);
}

// The panel stays as the page view made it, with the file name as its tip.
void TEmbeddedMediaPlayer::Fail() {
  failed = true;
  hide();
  if (display)
    display->hide();
  EnableButtons();
}
