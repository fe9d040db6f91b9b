#pragma once
// The sponsor window: a small tool window above the main window with its own
// page view, shown once at the first start. "Weitere Info..." closes it and
// lets the main window show a follow-up page; "Schließen" just closes it.

#include "DiscSettings.h"
#include "FrameViewLinks.h"
#include "LinkDispatch.h"

#include <QDialog>
#include <QRect>
#include <functional>

class QPushButton;
class QWidget;
class TFrameViewer;

class TSponsorForm : public QDialog, private LinkHost {
  Q_OBJECT
public:
  explicit TSponsorForm(QWidget *owner = nullptr);
  ~TSponsorForm() override;

  TFrameViewer *SponsorFrame = nullptr;
  QWidget *Buttonbar = nullptr;
  QPushButton *OkBtn = nullptr;
  QPushButton *CancelBtn = nullptr;

  QString SponsorPage;  // RootFolder + "DIZERUZA/" + [Sponsor] HTML
  QString FollowUpPage; // RootFolder + "DIZERUZA/" + [Sponsor] Frame

  // Size, position, caption, font and colours from the [Sponsor] keys, on a
  // screen of that geometry. Before the window is shown its frame is not
  // known; frameEstimate (width and height the frame adds) stands in.
  void Configure(const DiscSettings::SponsorSection &sponsor, const QRect &screen,
                 const QSize &frameEstimate = QSize(0, 0));
  // Where [Sponsor] WindowPos puts a window of that outer size; other codes
  // keep the designed position.
  static QPoint WindowPosition(int windowPos, const QRect &screen, const QSize &outer, const QPoint &designed);

  // The page view that gets the focus back when the window is closed.
  void SetMainPageView(TFrameViewer *view) { mainPageView = view; }
  // Makes, shows modally and disposes of the extraction dialog for
  // ArchiveFile, owned by the given window.
  void SetExtractionDialog(std::function<void(QWidget *owner)> show) { extractionDialog = std::move(show); }
  void SetInternalGFX(bool on) { dispatch.SetInternalGFX(on); }

  // Handlers.
  void FormActivate(); // first activation: load the sponsor page, then reload it
  void FormResize();
  void CancelBtnClick();
  void SponsorFrameHotSpotTargetClick(const QString &target, const QString &url, bool &handled);

protected:
  bool event(QEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  void ShowStatus(const QString &, const QString &) override {} // no status bar here
  void ShowExtractionDialog() override;

  bool firstActivation = true;
  FrameViewLinks links;
  LinkDispatch dispatch;
  TFrameViewer *mainPageView = nullptr;
  std::function<void(QWidget *)> extractionDialog;
};

// The main window's first activation, step "sponsor window": creates the
// window owned by main, configures it from the settings, shows it modally and,
// after "Weitere Info...", loads the follow-up page into the main view and
// reloads it. Call only when [Sponsor] HTML is set and the program got no
// argument. The window stays alive, owned by main, until the program ends.
TSponsorForm *RunSponsorWindow(QWidget *main, TFrameViewer *mainView, const DiscSettings &settings,
                               std::function<void(QWidget *owner)> extractionDialog);
