#pragma once
// One HTML document without a window: pre-pass, litehtml layout, a cached
// display list for painting, the text model behind selection, find and
// select-all, links, anchors, panel boxes and pagination. THTMLViewer shows
// one of these; the index builder and the command line use it directly.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPicture>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

// The defaults a page view applies to every document it shows. The member
// names are the viewer's property names.
struct PageViewDefaults {
  QString DefFontName = QStringLiteral("Times New Roman");
  QString DefPreFontName = QStringLiteral("Courier New");
  int DefFontSize = 12; // points
  QColor DefFontColor = QColor(0, 0, 0);
  QColor DefBackground = QColor(0xC0, 0xC0, 0xC0); // the window face colour of the era
  QColor DefHotSpotColor = QColor(0, 0, 0xFF);
  QColor DefOverLinkColor = QColor(0, 0, 0xFF);
  QColor DefVisitedLinkColor = QColor(0x80, 0, 0x80);
  int VisitedMaxCount = 50;
  bool ViewImages = true;
  int MarginWidth = 10;
  int MarginHeight = 5;
  bool NoLinkUnderline = false; // fvNoLinkUnderline / htNoLinkUnderline
  bool OverLinksActive = false; // fvOverLinksActive / htOverLinksActive
  bool PrintTableBackground = false;
  // Print margins in centimetres and the print scale.
  double PrintMarginLeft = 2.0;
  double PrintMarginRight = 2.0;
  double PrintMarginTop = 2.0;
  double PrintMarginBottom = 2.0;
  double PrintScale = 1.0;
};

// Events of the pre-pass; all optional, raised synchronously while loading.
struct HtmlPrePassEvents {
  std::function<void(const QString &Command, const QStringList &Params, QString &IString)> OnInclude;
  std::function<void(const QString &Name, const QString &Language, const QString &Script)> OnScript;
  std::function<void(const QString &SRC, int Loop, bool Terminate)> OnSoundRequest;
};

// A PANEL tag as laid out: the box it occupies in document coordinates.
struct HtmlPanelBox {
  QString Name; // NAME as written
  QString Type; // TYPE
  QString Src;  // SRC
  QRect Box;    // after the last layout
};

// A link found under a point.
struct HtmlLinkInfo {
  QString Url;    // HREF as written
  QString Target; // TARGET, else the page's BASE TARGET
  QString Title;  // TITLE of the link or the nearest element that has one
  int Id = -1;    // stable per document; -1 when there is no link
};

// The META refresh the pre-pass found.
struct HtmlMetaRefresh {
  bool Present = false;
  int Delay = 0; // seconds
  QString Url;   // empty: reload the same page
};

// Printed pages recorded for a preview, with what the preview needs to place
// them like the printer would.
struct HtmlPageRecording {
  QList<QPicture> Pages;
  int DpiX = 0, DpiY = 0;
  QSizeF PaperSize;        // in device pixels
  QPointF PrintableOffset; // top left of the printable area on the paper, device pixels
  QSizeF PrintableSize;    // device pixels
};

class HtmlDocumentPrivate;

class HtmlDocument {
public:
  HtmlDocument();
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument &) = delete;
  HtmlDocument &operator=(const HtmlDocument &) = delete;

  PageViewDefaults &Defaults();
  const PageViewDefaults &Defaults() const;
  HtmlPrePassEvents &Events();

  // Loads a file (Windows-1252 unless a META charset names another). Throws
  // ELoadError ("Can't locate file: " + name) and keeps the old document when
  // the file does not exist. For a big file, onPreview first receives a
  // document of its beginning (without pre-pass events) to show at once.
  void LoadFile(const QString &fileName, const std::function<void(HtmlDocument &preview)> &onPreview = {});
  static constexpr int PreviewThreshold = 512 * 1024; // characters of source
  static constexpr int PreviewLength = 48 * 1024;
  // Loads HTML held in memory; relative addresses resolve against baseFile.
  void LoadText(const QString &html, const QString &baseFile = {});
  void Clear();
  bool IsEmpty() const;
  // Pages of at least minimumSource bytes are laid out in pieces of about
  // pieceSource bytes (top-level blocks of the body, on worker threads), each
  // of whose litehtml trees is freed once recorded. Applies to later loads.
  static void SetPieceSize(int minimumSource, int pieceSource);
  // How many pieces the last layout used (1: the page was laid out whole).
  int Pieces() const;

  // Lays out for a viewport width in pixels (no-op when nothing changed).
  void Layout(int width);
  int LayoutWidth() const;
  int Width() const;  // document width after layout
  int Height() const; // document height after layout

  // Paints the part of the document inside clip (document coordinates) with
  // its top left at origin. Uses the cached display list; the tree is walked
  // once per layout only.
  void Paint(QPainter &painter, const QRect &clip, const QPoint &origin = {});
  // Lays out at width and paints the whole document (at least minHeight tall).
  QImage Render(int width, int minHeight = 0);
  // Drops cached painting (e.g. after ViewImages or a colour changed).
  void Invalidate();

  // What the pre-pass found.
  QString FileName() const; // the document's file, empty for LoadText without base
  QString Title() const;
  QString BaseTarget() const;
  QString BaseHref() const;
  HtmlMetaRefresh MetaRefresh() const;
  bool IsFrameSet() const;
  QString Source() const; // the source as parsed (includes spliced in)
  QList<HtmlPanelBox> Panels() const;

  // The text model. Positions are character indices into Text(). Without a
  // layout yet, Text, TextLength and Find lay out at DefaultLayoutWidth.
  static constexpr int DefaultLayoutWidth = 1024;
  QString Text() const; // the select-all text
  int TextLength() const;
  int HitTest(const QPoint &docPos) const; // nearest character index, -1 without text
  QList<QRect> RangeRects(int start, int length) const;
  void SetSelection(int start, int length);
  int SelectionStart() const;
  int SelectionLength() const;
  QString SelectedText() const;
  // Forward search from 'from'; returns the index of the match or -1.
  int Find(const QString &text, bool matchCase, int from) const;
  // Source offset of the character at a text index (-1 when unknown).
  int SourcePosition(int textIndex) const;

  // Links, titles and anchors.
  HtmlLinkInfo LinkAt(const QPoint &docPos) const;
  QString TitleAt(const QPoint &docPos) const;
  void SetHoverLink(int linkId);                   // painted in DefOverLinkColor when OverLinksActive
  void SetVisited(const QStringList &visitedUrls); // full paths or addresses
  int AnchorY(const QString &name) const;          // -1 when not found
  // The address of a link, as the view would open it.
  QString ExpandPath(const QString &link) const;

  // Pagination for a page height in document pixels: the y where each page
  // starts, never cutting a line of text or an image.
  QList<int> PageBreaks(int pageHeight) const;
  // Prints pages first..last (1-based; last 0 = to the end) onto a printer.
  // onPage is raised with 0 when formatting starts and then per page; it may
  // set stop. Panels are painted through panelPrint when given. Returns the
  // number of pages printed.
  int Print(QPrinter &printer, int first, int last,
            const std::function<void(int NumPage, bool &StopPrinting)> &onPage = {},
            const std::function<void(int panelIndex, QImage &Bitmap)> &panelPrint = {});
  int PrintToRecording(HtmlPageRecording &recording, const QPrinter &printer, int first, int last,
                       const std::function<void(int NumPage, bool &StopPrinting)> &onPage = {},
                       const std::function<void(int panelIndex, QImage &Bitmap)> &panelPrint = {});

private:
  void EnsureLayout() const;
  int PrintWith(const QPrinter &printer, int first, int last, const std::function<void(int, bool &)> &onPage,
                const std::function<void(int, QImage &)> &panelPrint, const std::function<QPainter *()> &nextPage,
                bool fromPaper);
  std::unique_ptr<HtmlDocumentPrivate> d;
};
