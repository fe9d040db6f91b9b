#pragma once
// The frames-capable page view: one document, or a frame set shown as nested
// splitters of single-document viewers. Keeps the history (with the loads into
// single frames), follows link targets between frames, and raises the view's
// events synchronously. Events of a frame's viewer arrive with that viewer as
// Sender; the view's own events (history, processing, sound stop) with the
// view as Sender. Calls that load while the view is busy are dropped.

#include "engines/html/FrameSetHistory.h"
#include "engines/html/FrameSetParser.h"
#include "engines/html/HtmlDocument.h"
#include "engines/html/THTMLViewer.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

// fvOptions flags.
enum fvOption {
  fvMetaRefresh = 1,
  fvNoBorder = 2,
  fvOverLinksActive = 4,
  fvPrintTableBackground = 8,
  fvNoLinkUnderline = 16,
  fvPrintBackground = 32
};

struct TFrameViewerFrame;

class TFrameViewer : public QWidget {
  Q_OBJECT
public:
  explicit TFrameViewer(QWidget *parent = nullptr);
  ~TFrameViewer() override;

  // ---- Operations --------------------------------------------------------
  // A file name, optionally followed by "#" and an anchor, into the whole
  // view, with a history entry. A missing file throws ELoadError ("Can't
  // locate file: " + name) and keeps what was shown.
  void LoadPage(const QString &fileName);
  // Into the named frame of the current set; empty, "_top", "_parent" and
  // "_self" act as LoadPage; any other name raises OnBlankWindowRequest.
  void LoadPageInFrame(const QString &frameName, const QString &fileName);
  void ReloadPage();
  void ClearAll();
  void HistoryBack();
  void HistoryForward();
  void SetHistoryPosition(int index);

  THTMLViewer *FocusedViewer() const;
  THTMLViewer *ViewerOfFrame(const QString &frameName) const;
  QString ExpandPath(const QString &link) const;

  int SelectionLength() const;
  void CopySelection();
  void SelectAllText();
  void SetSearchStart(int index);
  bool FindText(const QString &text, bool matchCase);
  int PrintPages(int firstPage, int lastPage);

  // Palettes matter only on 256-colour displays; here they do nothing.
  void SetPalette(const QList<QRgb> &palette);
  QList<QRgb> PaletteCopy() const;
  void SetDithering(bool on);
  bool Dithering() const { return false; }

  // Focus to the focused viewer, else to the view.
  void SetFocus();

  // ---- State -------------------------------------------------------------
  QStringList HistoryFiles() const { return history.Files(); }
  QStringList HistoryTitles() const { return history.Titles(); }
  int HistoryPosition() const { return history.Position(); }
  bool FwdButtonEnabled() const { return history.CanForward(); }
  bool BackButtonEnabled() const { return history.CanBack(); }
  QString PageTitle() const;
  QString PageFile() const;
  QString PageBaseTarget() const;
  bool IsBusy() const;
  bool IsFrameSet() const; // a frame set is shown
  // Every viewer in document order (the only one when no frame set is shown).
  QList<THTMLViewer *> Viewers() const;
  QList<QString> FrameNames() const; // names of the frames, document order

  // ---- Properties (written ones reach every frame's viewer) --------------
  int HistoryMaxCount() const { return history.MaxCount(); }
  void SetHistoryMaxCount(int count);
  int fvOptions() const { return options; }
  void SetfvOptions(int fvOptionFlags);

  PageViewDefaults Defaults() const { return defaults; }
  void SetDefaults(const PageViewDefaults &d);
  QString DefFontName() const { return defaults.DefFontName; }
  void SetDefFontName(const QString &v);
  QString DefPreFontName() const { return defaults.DefPreFontName; }
  void SetDefPreFontName(const QString &v);
  int DefFontSize() const { return defaults.DefFontSize; }
  void SetDefFontSize(int v);
  QColor DefFontColor() const { return defaults.DefFontColor; }
  void SetDefFontColor(const QColor &v);
  QColor DefBackground() const { return defaults.DefBackground; }
  void SetDefBackground(const QColor &v);
  QColor DefHotSpotColor() const { return defaults.DefHotSpotColor; }
  void SetDefHotSpotColor(const QColor &v);
  QColor DefOverLinkColor() const { return defaults.DefOverLinkColor; }
  void SetDefOverLinkColor(const QColor &v);
  QColor DefVisitedLinkColor() const { return defaults.DefVisitedLinkColor; }
  void SetDefVisitedLinkColor(const QColor &v);
  int VisitedMaxCount() const { return defaults.VisitedMaxCount; }
  void SetVisitedMaxCount(int v);
  bool ViewImages() const { return defaults.ViewImages; }
  void SetViewImages(bool on); // takes effect at once
  int MarginWidth() const { return defaults.MarginWidth; }
  void SetMarginWidth(int v);
  int MarginHeight() const { return defaults.MarginHeight; }
  void SetMarginHeight(int v);
  double PrintMarginLeft() const { return defaults.PrintMarginLeft; }
  void SetPrintMarginLeft(double v);
  double PrintMarginRight() const { return defaults.PrintMarginRight; }
  void SetPrintMarginRight(double v);
  double PrintMarginTop() const { return defaults.PrintMarginTop; }
  void SetPrintMarginTop(double v);
  double PrintMarginBottom() const { return defaults.PrintMarginBottom; }
  void SetPrintMarginBottom(double v);
  double PrintScale() const { return defaults.PrintScale; }
  void SetPrintScale(double v);
  int ImageCacheCount() const { return imageCacheCount; }
  void SetImageCacheCount(int v);
  bool NoSelect() const { return noSelect; }
  void SetNoSelect(bool v);
  int DefaultCursorSlot() const { return defaultCursorSlot; } // 0: arrow
  void SetDefaultCursorSlot(int slot);

  // ---- Events ------------------------------------------------------------
  // Sender: the viewer the event comes from, or this view for its own events.
  std::function<void(QObject *Sender, const QString &Target, const QString &URL)> OnHotSpotTargetCovered;
  // Handled true: the program took the link; false: the view follows it.
  std::function<void(QObject *Sender, const QString &Target, const QString &URL, bool &Handled)> OnHotSpotTargetClick;
  std::function<void(QObject *Sender)> OnHistoryChange;
  std::function<void(QObject *Sender, const QString &Target, const QString &URL)> OnBlankWindowRequest;
  std::function<void(QObject *Sender, const QString &Name, const QString &Language, const QString &Script)> OnScript;
  std::function<void(QObject *Sender, const QString &Command, const QStringList &Params, QString &IString)> OnInclude;
  std::function<void(QObject *Sender, const QString &SRC, int Loop, bool Terminate)> OnSoundRequest;
  std::function<void(QObject *Sender, const QString &AName, const QString &AType, const QString &SRC, ThvPanel *Panel)>
      OnPanelCreate;
  std::function<void(QObject *Sender, ThvPanel *Panel)> OnPanelDestroy;
  std::function<void(QObject *Sender, ThvPanel *Panel, QImage &Bitmap)> OnPanelPrint;
  std::function<void(QObject *Sender, bool ProcessingOn)> OnProcessing;
  std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseDouble;
  std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMove;
  // The zoom changed (the keys of the window or Ctrl and the wheel over a page).
  std::function<void(int Percent)> OnZoomChange;

  // The zoom of every frame, in percent, kept for pages loaded later. ZoomStep
  // goes to the next step up or down (50 % to 300 %); 0 goes back to 100 %.
  int Zoom() const { return zoom; }
  void SetZoom(int percent);
  void ZoomStep(int direction);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  using Frame = TFrameViewerFrame;

  // Loading. Each throws ELoadError for a missing file before changing anything.
  void LoadTop(const QString &fileName, bool addToHistory);
  void LoadIntoFrame(Frame *frame, const QString &fileName, int depth);
  void FillFrameset(Frame *frame, const QString &file, const FrameDocumentInfo &info, int depth);
  void ShowDocument(Frame *frame, const QString &file, const QString &anchor);
  void ShowBlank(Frame *frame);
  void RetireContent(Frame *frame);
  THTMLViewer *MakeViewer(Frame *frame);
  void ApplyToViewer(THTMLViewer *viewer, const Frame *frame);
  void ApplyToAllViewers();
  void StartRefresh(Frame *frame);
  void RefreshNow(Frame *frame);
  void FollowRefresh(Frame *frame);

  // Navigation helpers.
  void FollowLink(THTMLViewer *source, const QString &target, const QString &url);
  void LoadFrameWithStep(Frame *frame, const QString &fileName);
  void ShowHistoryEntry(int index);
  void ApplyMove(const FrameSetHistory::Move &move);
  void HistoryMove(bool back);
  void LoadIntoPath(const QList<int> &path, const QString &fileName);
  QList<FrameState> Snapshot(const Frame *under) const; // the frame and all inside it, parents first
  void RestoreFrames(const QList<FrameState> &frames);

  // Tree access.
  QList<Frame *> FrameList() const; // [0] = top, then frames in document order
  Frame *FrameOfViewer(const THTMLViewer *viewer) const;
  Frame *FrameAtPath(const QList<int> &path) const;
  QList<int> PathOf(const Frame *frame) const;
  void SoundStop();
  void HistoryChanged();

  std::unique_ptr<Frame> top;
  FrameSetHistory history;
  PageViewDefaults defaults;
  int options = 0;
  int imageCacheCount = 0;
  int zoom = 100;
  bool noSelect = false;
  int defaultCursorSlot = 0;
  int busyDepth = 0;
  QPointer<THTMLViewer> focused;
  QList<QPointer<QWidget>> retired;
  bool destroying = false;
};
