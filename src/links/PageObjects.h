#pragma once
// The live controls that disc pages embed through PANEL tags (a search form,
// media players, picture buttons running the browser's commands) and the
// background sound of BGSOUND. The page view makes the empty panels and
// raises its events; TPageObjects fills, prints and releases them. What it
// needs of the main window comes through PageObjectHost.

#include "links/DiscSettings.h"
#include "links/EmbeddedMediaPlayer.h"
#include "links/SearchButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QImage;
class QMediaPlayer;
class QAudioOutput;
class QTimer;
class QWidget;
class ThvPanel;

constexpr int MaxMediaPlayers = 20;
constexpr int MaxInterfacePanels = 50;

// Plays of a background sound for its LOOP value: negative plays "for ever"
// (9999 times), 0 and 1 once; the count is a 16-bit value.
int SoundRepeatsFor(int loop);

// Numbered slots 1..count, taken lowest first.
class PageObjectSlots {
public:
  explicit PageObjectSlots(int count) : owners(count) {}
  int Count() const { return int(owners.size()); }
  // The lowest free slot whose name is not refused, 0 when there is none.
  int Lowest(const std::function<bool(int)> &refused = {}) const;
  void Take(int slot, QObject *owner) { owners[slot - 1] = owner; }
  void Free(int slot) { owners[slot - 1] = nullptr; }
  QObject *Owner(int slot) const { return owners[slot - 1]; }
  bool IsFree(int slot) const { return !owners[slot - 1]; }
  int InUse() const;

private:
  QList<QPointer<QObject>> owners;
};

// What the picture buttons ask of the main window. Command numbers are the
// positions in CommandKeywords (0 OPEN ... 10 RELOAD).
class PageObjectHost {
public:
  virtual ~PageObjectHost() = default;
  // The caption a picture button shows for the command: the hint or menu
  // caption of the main window's control, read now.
  virtual QString CommandCaption(int command) const = 0;
  // Runs the command as its button or menu entry would, when the control it
  // needs allows it (PREVIOUS only with PrevBtn enabled, HELP only with a
  // help page, ...). OPEN runs the open dialog, RELOAD clicks ReloadBtn.
  virtual void RunCommand(int command) = 0;
};

// The main window's page-object state and handlers.
class TPageObjects : public QObject {
  Q_OBJECT
public:
  // interfaceTimer: the main window's InterfaceTimer (made here when null).
  TPageObjects(PageObjectHost &host, const DiscSettings::SearchEngineSection &layout, QTimer *interfaceTimer = nullptr,
               QObject *parent = nullptr);
  ~TPageObjects() override;

  // The search panel's button hands the query to the scan search; unset, the
  // button does nothing.
  std::function<void(const QString &query)> OnStartScanSearch;

  // ---- the page view's events
  void HTMLFramePanelCreate(QObject *sender, const QString &AName, const QString &AType, const QString &SRC,
                            ThvPanel *Panel);
  void HTMLFramePanelDestroy(QObject *sender, ThvPanel *Panel);
  void HTMLFramePanelPrint(QObject *sender, ThvPanel *Panel, QImage &Bitmap);
  void HTMLFrameSoundRequest(QObject *sender, const QString &SRC, int Loop, bool Terminate);

  // ---- handlers
  void InterfaceClick(int command);
  void InterfaceTimerTimer();
  void AppOnIdle();
  // Installed when a page has finished loading, removed when loading starts.
  void SetIdleHandler(bool on);
  bool IdleHandlerInstalled() const { return idleOn; }

  // ---- state
  QLabel *SearchLabel() const { return searchLabel; }
  QLineEdit *SearchField() const { return searchField; }
  TSearchButton *SearchButton() const { return searchButton; }
  TEmbeddedMediaPlayer *MediaPlayers(int slot) const; // 1..20, null when free
  QLabel *InterfaceImages(int slot) const;            // 1..50
  QLabel *InterfaceLabels(int slot) const;
  int MediaPlayersInUse() const { return playerSlots.InUse(); }
  int InterfacePanelsInUse() const { return interfaceSlots.InUse(); }
  int PendingCommand() const { return pendingCommand; }
  QTimer *InterfaceTimer() const { return interfaceTimer; }
  QObject *SoundOwner() const { return soundOwner; }
  int SoundRepeats() const { return soundRepeats; }
  int SoundPlays() const { return soundPlays; }             // plays started for the current owner
  QMediaPlayer *MediaPlayer() const { return mediaPlayer; } // null before the first sound or without a backend
  // A panel's tag as the handlers set it (slot, command number or -1).
  static int Tag(const QObject *object);

signals:
  // The background sound went back to idle (last play over or terminated).
  void SoundFinished();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void CreateSearchPanel(ThvPanel *panel);
  void CreateMediaPlayer(ThvPanel *panel, const QString &type, const QString &src);
  void CreateInterface(ThvPanel *panel, const QString &type, const QString &src);
  void CommonFrame(ThvPanel *panel);
  bool NameTaken(const ThvPanel *panel, const QString &name) const;
  bool EnsureSoundPlayer();
  void MediaPlayerNotify(bool success);
  void CloseSound();
  void ScheduleIdle();

  PageObjectHost &host;
  DiscSettings::SearchEngineSection layout;
  QPointer<QLabel> searchLabel;
  QPointer<QLineEdit> searchField;
  QPointer<TSearchButton> searchButton;
  PageObjectSlots playerSlots{MaxMediaPlayers};
  PageObjectSlots interfaceSlots{MaxInterfacePanels};
  QList<QPointer<TEmbeddedMediaPlayer>> players;
  QList<QPointer<QLabel>> images, labels;
  int pendingCommand = -1;
  QTimer *interfaceTimer = nullptr;
  bool idleOn = false;
  bool idleQueued = false;
  // Background sound.
  QMediaPlayer *mediaPlayer = nullptr;
  QAudioOutput *audioOutput = nullptr;
  QPointer<QObject> soundOwner;
  bool soundOwned = false; // soundOwner was set (it may have gone since)
  int soundRepeats = 0;
  int soundPlays = 0;
  bool soundOpened = false;
  bool soundLoaded = false;
};
