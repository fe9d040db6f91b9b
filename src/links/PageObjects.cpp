#include "PageObjects.h"

#include "EmbeddedMediaPlayer.h"
#include "SearchButton.h"
#include "engines/html/TFrameViewer.h"
#include "engines/html/THTMLViewer.h"
#include "links/Global.h"
#include "platform/Files.h"
#include "platform/Prompts.h"

#include <QAudioOutput>
#include <QEvent>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <limits>

namespace {

const char *const TagProperty = "Tag";
const char *const CommandProperty = "InterfaceCommand";

void SetTag(QObject *object, int tag) { object->setProperty(TagProperty, tag); }

// SRC as the page wrote it, relative to the program's current folder.
QString PanelFile(const QString &src) {
  QString path = src.trimmed();
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.isEmpty())
    return QString();
  return Files::Resolve(Files::ExpandFileName(path));
}

} // namespace

int SoundRepeatsFor(int loop) {
  if (loop < 0)
    return 9999;
  if (loop == 0)
    return 1;
  return qMin(loop, int(std::numeric_limits<qint16>::max()));
}

int PageObjectSlots::Lowest(const std::function<bool(int)> &refused) const {
  for (int i = 1; i <= Count(); ++i)
    if (IsFree(i) && !(refused && refused(i)))
      return i;
  return 0;
}

int PageObjectSlots::InUse() const {
  int n = 0;
  for (int i = 1; i <= Count(); ++i)
    n += IsFree(i) ? 0 : 1;
  return n;
}

TPageObjects::TPageObjects(PageObjectHost &host, const DiscSettings::SearchEngineSection &layout, QTimer *timer,
                           QObject *parent)
    : QObject(parent), host(host), layout(layout), interfaceTimer(timer) {
  players.resize(MaxMediaPlayers);
  images.resize(MaxInterfacePanels);
  labels.resize(MaxInterfacePanels);
  if (!interfaceTimer) {
    interfaceTimer = new QTimer(this);
    interfaceTimer->setInterval(500);
  }
  interfaceTimer->setSingleShot(false);
  interfaceTimer->stop();
  connect(interfaceTimer, &QTimer::timeout, this, [this] { InterfaceTimerTimer(); });
}

// Made at the first background sound, so a start without one never waits
// for the media framework.
bool TPageObjects::EnsureSoundPlayer() {
  if (mediaPlayer)
    return true;
  if (!MediaBackendAvailable())
    return false; // pages show without sound
  mediaPlayer = new QMediaPlayer(this);
  mediaPlayer->setObjectName(QStringLiteral("MediaPlayer"));
  connect(mediaPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (!soundOpened)
      return;
    if (status == QMediaPlayer::LoadedMedia && !soundLoaded) {
      soundLoaded = true;
      MediaPlayerNotify(true);
    } else if (status == QMediaPlayer::EndOfMedia && soundLoaded) {
      MediaPlayerNotify(true);
    } else if (status == QMediaPlayer::InvalidMedia && !soundLoaded) {
      CloseSound(); // the open failed: no owner, as if it had never been asked
    }
  });
  audioOutput = new QAudioOutput(this);
  mediaPlayer->setAudioOutput(audioOutput);
  return true;
}

TPageObjects::~TPageObjects() {
  if (mediaPlayer)
    mediaPlayer->stop();
}

int TPageObjects::Tag(const QObject *object) {
  bool ok = false;
  const int tag = object ? object->property(TagProperty).toInt(&ok) : 0;
  return ok ? tag : 0;
}

TEmbeddedMediaPlayer *TPageObjects::MediaPlayers(int slot) const {
  return slot >= 1 && slot <= MaxMediaPlayers ? players[slot - 1].data() : nullptr;
}

QLabel *TPageObjects::InterfaceImages(int slot) const {
  return slot >= 1 && slot <= MaxInterfacePanels ? images[slot - 1].data() : nullptr;
}

QLabel *TPageObjects::InterfaceLabels(int slot) const {
  return slot >= 1 && slot <= MaxInterfacePanels ? labels[slot - 1].data() : nullptr;
}

// ---- panel creation --------------------------------------------------------

void TPageObjects::HTMLFramePanelCreate(QObject *, const QString &, const QString &AType, const QString &SRC,
                                        ThvPanel *Panel) {
  if (!Panel)
    return;
  const QString name = UpperCaseAZ(Panel->Name());
  if (name == QLatin1String("SEARCHPANEL"))
    CreateSearchPanel(Panel);
  if (name == QLatin1String("MEDIAPLAYER"))
    CreateMediaPlayer(Panel, AType, SRC);
  if (name.left(9) == QLatin1String("INTERFACE"))
    CreateInterface(Panel, AType, SRC);
}

// The panel blends into the page: flat, no border, the viewer's colour.
void TPageObjects::CommonFrame(ThvPanel *panel) {
  QColor colour = panel->palette().color(QPalette::Window);
  if (const THTMLViewer *viewer = panel->Viewer())
    colour = viewer->DefBackground();
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, colour);
  panel->setPalette(p);
  panel->setAutoFillBackground(true);
  panel->setContentsMargins(0, 0, 0, 0);
}

// Names of the page's other panels are never handed out twice.
bool TPageObjects::NameTaken(const ThvPanel *panel, const QString &name) const {
  const THTMLViewer *viewer = panel->Viewer();
  if (!viewer)
    return false;
  for (const ThvPanel *other : viewer->Panels())
    if (other != panel && other->Name().compare(name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void TPageObjects::CreateSearchPanel(ThvPanel *panel) {
  const auto place = [](QWidget *w, const dimension &d) {
    w->setGeometry(d.left, d.top, qMax(0, d.width), qMax(0, d.height));
  };

  auto *label = new QLabel(layout.caption.text, panel);
  label->setObjectName(QStringLiteral("SearchLabel"));
  place(label, layout.caption);
  label->adjustSize(); // the label sizes itself to its caption
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->show();

  auto *field = new QLineEdit(panel);
  field->setObjectName(QStringLiteral("SearchField"));
  place(field, layout.text);
  field->setText(layout.text.text);
  field->show();

  auto *button = new TSearchButton(panel);
  button->setObjectName(QStringLiteral("SearchButton"));
  place(button, layout.button);
  button->setText(layout.button.text);
  button->setCursor(THTMLViewer::CursorSlot(1));
  button->show();
  // The query of this panel's own field; the search runs after the release
  // has returned, since showing its result may end this very panel.
  QPointer<QLineEdit> own(field);
  button->OnMouseUp = [this, own] {
    if (!own)
      return;
    const QString query = own->text();
    QTimer::singleShot(0, this, [this, query] {
      if (OnStartScanSearch)
        OnStartScanSearch(query);
    });
  };

  searchLabel = label;
  searchField = field;
  searchButton = button;
  CommonFrame(panel);
}

void TPageObjects::CreateMediaPlayer(ThvPanel *panel, const QString &type, const QString &src) {
  const int i = playerSlots.Lowest(
      [this, panel](int slot) { return NameTaken(panel, QStringLiteral("MEDIAPLAYER") + QString::number(slot)); });
  if (i == 0) {
    AppPrompts().ShowMessage(QStringLiteral("Bereits 20 MediaPlayer im Einsatz. Maximum überschritten!"));
    return;
  }
  panel->setObjectName(QStringLiteral("MEDIAPLAYER") + QString::number(i));
  auto *player = new TEmbeddedMediaPlayer(panel);
  player->hide();
  playerSlots.Take(i, panel);
  players[i - 1] = player;
  CommonFrame(panel);
  SetTag(panel, i);
  panel->setToolTip(src);

  const QString kind = UpperCaseAZ(type.trimmed());
  if (kind != QLatin1String("AVI") && kind != QLatin1String("WAV"))
    return; // no file, not shown
  player->setObjectName(QStringLiteral("EmbeddedMediaPlayer") + QString::number(i));
  player->Tag = -1;
  player->AutoRewind = true;
  player->Place();
  player->setCursor(THTMLViewer::CursorSlot(1));
  const QString file = PanelFile(src);
  if (file.isEmpty() || !Files::FileExists(file))
    return; // stays an empty panel
  player->Open(file, kind == QLatin1String("AVI"));
  if (!player->Failed())
    player->show();
  ScheduleIdle();
}

void TPageObjects::CreateInterface(ThvPanel *panel, const QString &type, const QString &src) {
  const int n = CommandNumber(UpperCaseAZ(type.trimmed()));
  const int i = interfaceSlots.Lowest(
      [this, panel](int slot) { return NameTaken(panel, QStringLiteral("Interface") + QString::number(slot)); });
  if (i == 0) {
    AppPrompts().ShowMessage(QStringLiteral("Bereits 50 Interface-Panels im Einsatz. Maximum überschritten!"));
    return;
  }
  panel->setObjectName(QStringLiteral("Interface") + QString::number(i));
  SetTag(panel, i);
  // A panel without a command keeps its slot too, so its name stays its own.
  interfaceSlots.Take(i, panel);
  if (n < 0)
    return;

  auto *image = new QLabel(panel);
  auto *label = new QLabel(panel);
  images[i - 1] = image;
  labels[i - 1] = label;
  CommonFrame(panel);

  image->setObjectName(QStringLiteral("InterfaceImage") + QString::number(i));
  image->setGeometry(0, 0, 0, 0);
  const QString file = PanelFile(src);
  if (!file.isEmpty() && Files::FileExists(file)) {
    const QImage picture = THTMLViewer::LoadImageFile(file);
    // A picture that does not decode counts as a missing one.
    if (!picture.isNull()) {
      image->setAttribute(Qt::WA_TranslucentBackground);
      image->setPixmap(QPixmap::fromImage(picture));
      image->setGeometry(0, 0, picture.width(), picture.height());
    }
  }
  image->installEventFilter(this);
  image->show();

  label->setObjectName(QStringLiteral("InterfaceLabel") + QString::number(i));
  QFont font = panel->font();
  if (const THTMLViewer *viewer = panel->Viewer())
    font.setFamily(viewer->DefFontName());
  font.setUnderline(true);
  label->setFont(font);
  label->setGeometry(0, image->y() + image->height() + 2, panel->width(), QFontInfo(font).pixelSize() + 2);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setCursor(THTMLViewer::CursorSlot(1));
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setText(host.CommandCaption(n));
  if (label->text().contains(QLatin1Char('&')))
    label->setBuddy(image); // "&Index" shows its accelerator mark
  label->installEventFilter(this);
  label->show();

  SetTag(panel, n);
  SetTag(image, n);
  SetTag(label, n);
  image->setProperty(CommandProperty, n);
  label->setProperty(CommandProperty, n);
  image->setToolTip(label->text());
  image->setCursor(label->cursor());
}

// ---- panel end and printing ------------------------------------------------------

void TPageObjects::HTMLFramePanelDestroy(QObject *, ThvPanel *Panel) {
  for (int i = 1; i <= MaxMediaPlayers; ++i)
    if (playerSlots.Owner(i) == Panel) {
      delete players[i - 1].data();
      players[i - 1] = nullptr;
      playerSlots.Free(i);
    }
  for (int i = 1; i <= MaxInterfacePanels; ++i)
    if (interfaceSlots.Owner(i) == Panel) {
      delete images[i - 1].data();
      delete labels[i - 1].data();
      images[i - 1] = nullptr;
      labels[i - 1] = nullptr;
      interfaceSlots.Free(i);
    }
}

void TPageObjects::HTMLFramePanelPrint(QObject *, ThvPanel *Panel, QImage &Bitmap) {
  if (!Panel || Bitmap.isNull())
    return;
  QPainter painter(&Bitmap);
  Panel->render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

// ---- picture buttons --------------------------------------------------------------

bool TPageObjects::eventFilter(QObject *watched, QEvent *event) {
  const QVariant command = watched->property(CommandProperty);
  if (!command.isValid())
    return QObject::eventFilter(watched, event);
  auto *widget = static_cast<QWidget *>(watched);
  if (event->type() == QEvent::MouseButtonPress) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton)
      widget->setProperty("InterfacePressed", true);
  } else if (event->type() == QEvent::MouseButtonRelease) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    const bool click = mouse->button() == Qt::LeftButton && widget->property("InterfacePressed").toBool() &&
                       widget->rect().contains(mouse->position().toPoint());
    widget->setProperty("InterfacePressed", false);
    if (click) {
      // Run after the click has returned: the command may end this panel.
      const int n = Tag(watched);
      QTimer::singleShot(0, this, [this, n] { InterfaceClick(n); });
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void TPageObjects::InterfaceClick(int command) {
  if (command < 0)
    return;
  if (command == 0 || command == 10) {
    pendingCommand = command;
    interfaceTimer->start();
    return;
  }
  host.RunCommand(command);
}

void TPageObjects::InterfaceTimerTimer() {
  interfaceTimer->stop();
  const int command = pendingCommand;
  pendingCommand = -1;
  if (command == 0 || command == 10)
    host.RunCommand(command);
}

// ---- idle ---------------------------------------------------------------------------

void TPageObjects::SetIdleHandler(bool on) {
  idleOn = on;
  if (on)
    ScheduleIdle();
}

// Qt has no idle event: a zero timer runs once the queue is empty.
void TPageObjects::ScheduleIdle() {
  if (!idleOn || idleQueued)
    return;
  idleQueued = true;
  QTimer::singleShot(0, this, [this] {
    idleQueued = false;
    if (idleOn)
      AppOnIdle();
  });
}

void TPageObjects::AppOnIdle() {
  for (int i = 1; i <= MaxMediaPlayers; ++i) {
    TEmbeddedMediaPlayer *player = players[i - 1];
    if (!player || player->Tag != -1)
      continue;
    player->ShowFirstFrame();
    player->Tag = 0;
  }
}

// ---- background sound ------------------------------------------------------------------

void TPageObjects::HTMLFrameSoundRequest(QObject *sender, const QString &SRC, int Loop, bool Terminate) {
  try {
    if (soundOwned && !soundOwner)
      CloseSound(); // its viewer went without saying so
    if (Terminate) {
      if (soundOwned && soundOwner == sender)
        CloseSound();
      return;
    }
    if (soundOwned || SRC.trimmed().isEmpty())
      return;
    QString file;
    if (auto *viewer = qobject_cast<THTMLViewer *>(sender))
      file = viewer->ExpandPath(SRC);
    else if (auto *frames = qobject_cast<TFrameViewer *>(sender))
      file = frames->ExpandPath(SRC);
    else
      file = Files::ExpandFileName(SRC);
    file = Files::Resolve(file);
    // Only regular files: a folder or a device would keep the player busy.
    if (!Files::FileExists(file) || !EnsureSoundPlayer())
      return;
    soundOwner = sender;
    soundOwned = true;
    soundPlays = 0;
    soundRepeats = SoundRepeatsFor(Loop);
    soundOpened = true;
    soundLoaded = false;
    mediaPlayer->setSource(QUrl::fromLocalFile(file));
  } catch (...) {
    // the page shows without sound
  }
}

// The open and every finished play report here; each starts the next play.
void TPageObjects::MediaPlayerNotify(bool success) {
  if (!success)
    return;
  try {
    if (soundRepeats != 0) {
      ++soundPlays;
      --soundRepeats;
      mediaPlayer->setPosition(0);
      mediaPlayer->play();
    } else {
      CloseSound();
    }
  } catch (...) {
  }
}

void TPageObjects::CloseSound() {
  const bool was = soundOwned;
  soundOpened = false;
  soundLoaded = false;
  if (mediaPlayer) {
    mediaPlayer->stop();
    mediaPlayer->setSource(QUrl());
  }
  soundOwner = nullptr;
  soundOwned = false;
  soundRepeats = 0;
  if (was)
    emit SoundFinished();
}
