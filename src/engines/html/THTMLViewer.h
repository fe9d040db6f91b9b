#pragma once
// The single-document page view: one HtmlDocument in a scrolling widget, with
// links, hover, selection, find, panels and printing. Events are plain
// std::function members, raised synchronously; parameters the handler may
// change are passed by reference.

#include "engines/html/HtmlDocument.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPrinter;
class QScrollBar;
class THTMLViewer;

// The child widget placed over a PANEL box; the program fills it.
class ThvPanel : public QWidget {
  Q_OBJECT
public:
  explicit ThvPanel(QWidget *parent = nullptr);
  // The component name (the object name): NAME when it was a valid name not
  // yet taken by another panel, else empty. The program may rename it.
  QString Name() const { return objectName(); }
  QString Type() const { return type; }
  QString Src() const { return src; }
  THTMLViewer *Viewer() const;

private:
  friend class THTMLViewer;
  QString type, src;
  int index = -1; // box index in the document
};

enum class htOption { OverLinksActive = 1, NoLinkUnderline = 2, PrintTableBackground = 4, PrintBackground = 8 };
enum class htBorderStyle { htNone, htSingle, htFocused };
enum class htScrollBars { None, Vertical, Horizontal, Both };

class THTMLViewer : public QWidget {
  Q_OBJECT
public:
  explicit THTMLViewer(QWidget *parent = nullptr);
  ~THTMLViewer() override;

  // ---- Operations --------------------------------------------------------
  // A file name, optionally followed by "#" and an anchor. A missing file
  // throws ELoadError and keeps the old document.
  void LoadPage(const QString &fileName);
  void LoadText(const QString &html, const QString &baseFile = {});
  void ReloadPage();
  void ClearDocument();
  bool PositionTo(const QString &anchor); // scrolls to an anchor; false when absent

  bool FindText(const QString &text, bool matchCase);
  void SetSearchStart(int index); // negative values are ignored
  void SelectAllText();
  void CopySelection(); // plain text; nothing when the selection is empty
  int SelectionLength() const;
  QString SelectedText() const;
  int SourcePosition(int caretPosition) const;
  QString ExpandPath(const QString &link) const;
  void SetFocus() { setFocus(Qt::OtherFocusReason); }

  // Printing onto the printer set with SetPrinter (or the one given).
  int PrintPages(int firstPage, int lastPage);
  int PrintPages(QPrinter &printer, int firstPage, int lastPage);
  // Printing onto a preview: one QPicture per page plus the printer's metrics.
  int PrintPreview(HtmlPageRecording &recording, const QPrinter &printer, int firstPage = 1, int lastPage = 0);
  void SetPrinter(QPrinter *p) { printer = p; }
  QPrinter *Printer() const { return printer; }

  // Palettes matter only on 256-colour displays; here they do nothing.
  void SetPalette(const QList<QRgb> &palette);
  QList<QRgb> PaletteCopy() const;
  void SetDithering(bool on);
  bool Dithering() const { return false; }

  // Reads an image file of any displayable format; a null image when it cannot.
  static QImage LoadImageFile(const QString &fileName);

  // Screen-cursor slots (slot 1: over links). The main window loads its hand here.
  static void SetCursorSlot(int slot, const QCursor &cursor);
  static QCursor CursorSlot(int slot);

  // ---- State -------------------------------------------------------------
  QString ViewerFile() const; // file name of the document (empty for LoadText without base)
  QString ViewerTitle() const;
  int CaretPosition() const { return caret; }
  QString HoverTitle() const { return hoverTitle; }
  QString PageBaseTarget() const;
  HtmlMetaRefresh MetaRefresh() const;
  bool IsFrameSet() const;        // the document is a FRAMESET page
  QString DocumentSource() const; // its source as parsed (for the frame view to read)
  bool IsBusy() const { return busy; }
  QList<ThvPanel *> Panels() const { return panels; }
  HtmlDocument &Document() { return doc; }
  const HtmlDocument &Document() const { return doc; }
  int Position() const; // vertical scroll position, in the document's pixels
  void SetPosition(int y);
  // The page's zoom in percent (text, pictures and layout scale; 100 shows it
  // as laid out). Printing is never zoomed.
  int Zoom() const { return zoomPercent; }
  void SetZoom(int percent);
  int DocumentHeight() const;

  // ---- Properties --------------------------------------------------------
  QString DefFontName() const { return doc.Defaults().DefFontName; }
  void SetDefFontName(const QString &v) { doc.Defaults().DefFontName = v; }
  QString DefPreFontName() const { return doc.Defaults().DefPreFontName; }
  void SetDefPreFontName(const QString &v) { doc.Defaults().DefPreFontName = v; }
  int DefFontSize() const { return doc.Defaults().DefFontSize; }
  void SetDefFontSize(int v) { doc.Defaults().DefFontSize = v; }
  QColor DefFontColor() const { return doc.Defaults().DefFontColor; }
  void SetDefFontColor(const QColor &v) { doc.Defaults().DefFontColor = v; }
  QColor DefBackground() const { return doc.Defaults().DefBackground; }
  void SetDefBackground(const QColor &v);
  QColor DefHotSpotColor() const { return doc.Defaults().DefHotSpotColor; }
  void SetDefHotSpotColor(const QColor &v) { doc.Defaults().DefHotSpotColor = v; }
  QColor DefOverLinkColor() const { return doc.Defaults().DefOverLinkColor; }
  void SetDefOverLinkColor(const QColor &v) { doc.Defaults().DefOverLinkColor = v; }
  QColor DefVisitedLinkColor() const { return doc.Defaults().DefVisitedLinkColor; }
  void SetDefVisitedLinkColor(const QColor &v) { doc.Defaults().DefVisitedLinkColor = v; }
  int VisitedMaxCount() const { return doc.Defaults().VisitedMaxCount; }
  void SetVisitedMaxCount(int v);
  QStringList Visited() const { return visited; } // newest first
  // Marks a link target as visited (the frame view follows links itself).
  void AddVisited(const QString &path);
  bool ViewImages() const { return doc.Defaults().ViewImages; }
  void SetViewImages(bool on); // takes effect at once
  int MarginWidth() const { return doc.Defaults().MarginWidth; }
  void SetMarginWidth(int v) { doc.Defaults().MarginWidth = v; }
  int MarginHeight() const { return doc.Defaults().MarginHeight; }
  void SetMarginHeight(int v) { doc.Defaults().MarginHeight = v; }
  int htOptions() const;
  void SethtOptions(int options); // htOption flags
  double PrintMarginLeft() const { return doc.Defaults().PrintMarginLeft; }
  void SetPrintMarginLeft(double v) { doc.Defaults().PrintMarginLeft = v; }
  double PrintMarginRight() const { return doc.Defaults().PrintMarginRight; }
  void SetPrintMarginRight(double v) { doc.Defaults().PrintMarginRight = v; }
  double PrintMarginTop() const { return doc.Defaults().PrintMarginTop; }
  void SetPrintMarginTop(double v) { doc.Defaults().PrintMarginTop = v; }
  double PrintMarginBottom() const { return doc.Defaults().PrintMarginBottom; }
  void SetPrintMarginBottom(double v) { doc.Defaults().PrintMarginBottom = v; }
  double PrintScale() const { return doc.Defaults().PrintScale; }
  void SetPrintScale(double v) { doc.Defaults().PrintScale = v; }
  // All defaults at once (what the settings and the command line apply).
  PageViewDefaults Defaults() const { return doc.Defaults(); }
  void SetDefaults(const PageViewDefaults &d);
  bool NoSelect() const { return noSelect; }
  void SetNoSelect(bool v) { noSelect = v; }
  htBorderStyle BorderStyle() const { return borderStyle; }
  void SetBorderStyle(htBorderStyle v);
  htScrollBars ScrollBars() const { return scrollBars; }
  void SetScrollBars(htScrollBars v);
  int HistoryMaxCount() const { return historyMaxCount; } // kept for the contract; one document has no history
  void SetHistoryMaxCount(int v) { historyMaxCount = v; }
  int ImageCacheCount() const { return imageCacheCount; }
  void SetImageCacheCount(int v) { imageCacheCount = v; }
  int CursorSlotOverLinks() const { return linkCursorSlot; }
  void SetCursorSlotOverLinks(int slot) { linkCursorSlot = slot; }
  int DefaultCursorSlot() const { return defaultCursorSlot; } // 0: arrow
  void SetDefaultCursorSlot(int slot);

  // ---- Events ------------------------------------------------------------
  std::function<void(const QString &Target, const QString &URL)> OnHotSpotTargetCovered;
  std::function<void(const QString &Target, const QString &URL, bool &Handled)> OnHotSpotTargetClick;
  // A click on a link whose target names another frame or window, when
  // OnHotSpotTargetClick left it unhandled. Without a handler the viewer
  // follows the link itself.
  std::function<void(const QString &Target, const QString &URL)> OnBlankWindowRequest;
  std::function<void(const QString &Name, const QString &Language, const QString &Script)> OnScript;
  std::function<void(const QString &Command, const QStringList &Params, QString &IString)> OnInclude;
  std::function<void(const QString &SRC, int Loop, bool Terminate)> OnSoundRequest;
  std::function<void(const QString &AName, const QString &AType, const QString &SRC, ThvPanel *Panel)> OnPanelCreate;
  std::function<void(ThvPanel *Panel)> OnPanelDestroy;
  // Paints the panel into Bitmap (already sized to the panel's box) for a printout.
  std::function<void(ThvPanel *Panel, QImage &Bitmap)> OnPanelPrint;
  std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMove;
  std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseDouble;
  std::function<void(int NumPage, bool &StopPrinting)> OnPageEvent;
  std::function<void(bool ProcessingOn)> OnProcessing;
  // Ctrl and the wheel: steps up (positive) or down; the owner zooms.
  std::function<void(int Steps)> OnZoomWheel;
  // After a document was loaded or cleared (title and file changed).
  std::function<void()> OnDocumentChange;

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void wheelEvent(QWheelEvent *) override;
  void keyPressEvent(QKeyEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;
  void mouseDoubleClickEvent(QMouseEvent *) override;
  void leaveEvent(QEvent *) override;
  void focusInEvent(QFocusEvent *) override;
  void focusOutEvent(QFocusEvent *) override;

private:
  void AfterLoad(const QString &anchor);
  void Relayout();
  void UpdateScrollBars();
  void PlacePanels();
  void DestroyPanels();
  void CreatePanels();
  void FollowLink(const QString &target, const QString &url);
  void SetHover(const HtmlLinkInfo &link, const QString &title);
  void LeaveLink();
  QRect ViewRect() const;
  QPoint ToDoc(const QPoint &widgetPos) const;
  int ToView(int docLength) const;          // a length in the document at the zoom shown
  QRect ToView(const QRect &docRect) const; // a rectangle of the document in view pixels, unscrolled
  void ScrollTo(int viewY);                 // the vertical bar's value
  void ScrollIntoView(const QRect &docRect);
  void WirePrePass();

  HtmlDocument doc;
  HtmlDocument *preview = nullptr; // the beginning of a big page while it loads
  bool previewTall = false;        // that beginning was taller than the view already
  QScrollBar *vbar = nullptr;
  QScrollBar *hbar = nullptr;
  QList<ThvPanel *> panels;
  QStringList visited;
  QString hoverTitle;
  QString hoverUrl;
  int hoverLink = -1;
  int caret = 0;
  int selAnchor = -1;
  bool dragging = false;
  bool busy = false;
  bool noSelect = false;
  htBorderStyle borderStyle = htBorderStyle::htSingle;
  htScrollBars scrollBars = htScrollBars::Both;
  int historyMaxCount = 0;
  int imageCacheCount = 5;
  int linkCursorSlot = 1;
  int defaultCursorSlot = 0;
  QPrinter *printer = nullptr;
  void OnScroll();
  QPoint pressPos;
  QPoint scrolled; // scroll position the widget currently shows, in view pixels
  int zoomPercent = 100;
  double zoom = 1.0;
  QTimer resizeRest; // a page in pieces is laid out again once a resize rests
  bool hadSound = false;
  bool pressOnLink = false;
  int pressLink = -1;
};
