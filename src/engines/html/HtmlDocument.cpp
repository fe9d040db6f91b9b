#include "engines/html/HtmlDocument.h"

#include "engines/html/HtmlContainer.h"
#include "engines/html/HtmlGeometry.h"
#include "engines/html/HtmlMasterCss.h"
#include "engines/html/HtmlPieces.h"
#include "engines/html/HtmlPrePass.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fonts.h"

#include <litehtml.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>

class HtmlDocumentPrivate {
public:
  HtmlPrePassEvents events;
  std::shared_ptr<litehtml::context> context;
  std::string contextCss;
  bool loaded = false;
  HtmlContainer page; // before doc: the tree calls its fonts back while it is freed
  litehtml::document::ptr doc;
  HtmlPrePassResult pre;
  // A big page is kept as its source and laid out in pieces.
  HtmlPieceSource pieces;
  bool htmlInPieces = false; // pre.Html was let go: pieces.source holds the same text
  QByteArray streamLatin1;   // pre.StreamText when it was let go for this copy (compressed)
  bool streamPacked = false;
  int laidOutPieces = 0;
  bool printBackgrounds = true;
  int selStart = 0, selLength = 0;
  int hoverLink = -1;
  QStringList visitedUrls;

  HtmlDocumentPrivate() {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
      RegisterBundledFonts();
  }

  void Reset() {
    doc.reset();
    loaded = false;
    pieces.source.clear();
    htmlInPieces = false;
    streamLatin1.clear();
    streamPacked = false;
    pieces.cuts.clear();
    page.fonts.clear();
    page.images.clear();
    page.imageIndex.clear();
    page.ClearLayout();
    pre = HtmlPrePassResult();
    page.baseHref.clear();
    page.baseTarget.clear();
    page.fileName.clear();
    page.title.clear();
    page.layoutWidth = -1;
    page.mediaQueries = false;
    selStart = selLength = 0;
    hoverLink = -1;
  }

  void UseContext() {
    std::string css = MasterStyleSheet(page.defaults);
    if (!context || css != contextCss) {
      context = HtmlContainer::ContextFor(css);
      contextCss = css;
    }
  }

  void Create(const QString &source) {
    UseContext();
    pre = RunPrePass(source, events);
    page.baseHref = pre.BaseHref;
    page.baseTarget = pre.BaseTarget;
    loaded = true;
    QByteArray utf8 = pre.Html.toUtf8();
    if (PageWeight(utf8) >= PieceMinimum() && ProposePieceCuts(utf8, pieces)) {
      page.title = TitleOf(utf8.constData(), pieces.head);
      utf8.squeeze(); // the conversion leaves room for three bytes a character
      pieces.source = std::move(utf8);
      // The page is kept once, as UTF-8, unless its UTF-16 has a lone
      // surrogate that UTF-8 cannot carry.
      if (!HasLoneSurrogate(pre.Html)) {
        pre.Html = QString();
        htmlInPieces = true;
      }
      // The stream text waits for the whole page's layout, beside its
      // biggest piece's tree: compressed when it is all Latin-1, as old
      // pages mostly are (a tenth of the room, a few milliseconds each way).
      if (std::all_of(pre.StreamText.cbegin(), pre.StreamText.cend(), [](QChar c) { return c.unicode() < 256; })) {
        streamLatin1 = qCompress(pre.StreamText.toLatin1(), 1);
        streamPacked = true;
        pre.StreamText = QString();
      }
    } else {
      pieces.cuts.clear();
      static const QRegularExpression media(QStringLiteral("@media|<(link|style)[^>]*media="),
                                            QRegularExpression::CaseInsensitiveOption);
      page.mediaQueries = pre.Html.contains(media);
      // Media queries are answered while the page is parsed: for the width
      // this view last had, and laid out anew for another (see Layout).
      page.layoutWidth = lastWidth;
      mediaWidth = qMax(1, lastWidth);
      doc = litehtml::document::createFromUTF8(utf8.constData(), &page, context.get());
    }
    page.layoutWidth = -1;
  }

  int lastWidth = -1; // of the latest layout, kept from page to page
  int mediaWidth = 1; // the width the page's media queries were answered for

  static bool HasLoneSurrogate(const QString &s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
      if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        ++i;
      else if (s[i].isSurrogate())
        return true;
    }
    return false;
  }

  QString Html() const { return htmlInPieces ? QString::fromUtf8(pieces.source) : pre.Html; }

  // What needs the whole page's text.
  void FinishModel() {
    if (streamPacked) {
      const QByteArray latin1 = qUncompress(streamLatin1);
      page.model.Finish(QLatin1StringView(latin1));
    } else
      page.model.Finish(QStringView(pre.StreamText));
    ApplyVisited();
  }

  void ApplyVisited() {
    page.model.ApplyVisited(visitedUrls, [this](const QString &link) { return page.ExpandPath(link); });
  }

  void Paint(QPainter &p, const QRect &clip, const QPoint &origin, bool withCanvas) {
    page.Record(doc.get());
    const PageViewDefaults &d = page.defaults;
    HtmlReplayInputs in{page.fonts, page.images, page.model};
    in.selStart = selStart;
    in.selLength = selLength;
    in.hoverLink = hoverLink;
    in.overLinksActive = d.OverLinksActive;
    in.overLinkColor = d.DefOverLinkColor;
    in.linkColor = pre.LinkColor.isValid() ? pre.LinkColor : d.DefHotSpotColor;
    in.visitedColor = pre.VisitedColor.isValid() ? pre.VisitedColor : d.DefVisitedLinkColor;
    in.viewImages = d.ViewImages;
    in.printBackgrounds = printBackgrounds;
    page.list.Replay(p, clip, origin, withCanvas, in);
  }
};

// ---------------------------------------------------------------------------

HtmlDocument::HtmlDocument() : d(std::make_unique<HtmlDocumentPrivate>()) {}
HtmlDocument::~HtmlDocument() = default;

PageViewDefaults &HtmlDocument::Defaults() { return d->page.defaults; }
const PageViewDefaults &HtmlDocument::Defaults() const { return d->page.defaults; }
HtmlPrePassEvents &HtmlDocument::Events() { return d->events; }

void HtmlDocument::LoadFile(const QString &fileName, const std::function<void(HtmlDocument &)> &onPreview) {
  QString real = Files::Resolve(fileName);
  if (!Files::FileExists(real))
    throw ELoadError(fileName);
  QFile f(real);
  if (!f.open(QIODevice::ReadOnly))
    throw ELoadError(fileName);
  QByteArray bytes = f.readAll();
  QString source = DecodePageBytes(bytes);
  bytes.clear();
  if (onPreview && source.size() > PreviewThreshold) {
    // The first screen of a big page, shown while the whole page is parsed.
    int cut = int(source.lastIndexOf(QLatin1Char('<'), PreviewLength));
    HtmlDocument preview;
    preview.Defaults() = d->page.defaults;
    preview.d->page.fileName = QFileInfo(real).absoluteFilePath();
    preview.d->Create(source.left(cut > 0 ? cut : PreviewLength));
    onPreview(preview);
  }
  d->Reset();
  d->page.fileName = QFileInfo(real).absoluteFilePath();
  d->Create(source);
}

void HtmlDocument::LoadText(const QString &html, const QString &baseFile) {
  d->Reset();
  d->page.fileName = baseFile.isEmpty() ? QString() : QFileInfo(baseFile).absoluteFilePath();
  d->Create(html);
}

void HtmlDocument::Clear() { d->Reset(); }
bool HtmlDocument::IsEmpty() const { return !d->loaded; }

int HtmlDocument::Pieces() const { return d->laidOutPieces; }

void HtmlDocument::SetPieceSize(int minimumSource, int pieceSource) { SetPieceSizes(minimumSource, pieceSource); }

void HtmlDocument::Layout(int width) {
  width = qMax(1, width);
  if (!d->loaded || width == d->page.layoutWidth)
    return;
  d->page.ClearLayout();
  d->page.layoutWidth = width;
  if (!d->pieces.cuts.empty()) {
    if (LayOutInPieces(d->pieces, d->context, width, d->page)) {
      d->FinishModel();
      d->laidOutPieces = int(d->pieces.Count());
      return;
    }
    // A piece that does not stand alone: the page is laid out whole from now on.
    d->page.ClearLayout();
    d->page.layoutWidth = width;
    d->page.fonts.clear();
    d->page.images.clear();
    d->page.imageIndex.clear();
    d->pieces.cuts.clear();
    d->doc = litehtml::document::createFromUTF8(d->pieces.source.constData(), &d->page, d->context.get());
    d->mediaWidth = width;
    d->pre.Html = d->Html();
    d->htmlInPieces = false;
    d->pieces.source.clear();
  }
  d->laidOutPieces = 1;
  d->lastWidth = width;
  if (d->page.mediaQueries && width != d->mediaWidth && d->doc && !d->htmlInPieces) {
    // litehtml answers media queries only while it parses: parse again for the new width.
    d->doc.reset();
    d->page.fonts.clear();
    d->page.images.clear();
    d->page.imageIndex.clear();
    d->page.mediaQueries = false;
    d->doc = litehtml::document::createFromUTF8(d->pre.Html.toUtf8().constData(), &d->page, d->context.get());
    d->page.mediaQueries = true;
    d->mediaWidth = width;
  }
  if (d->page.LayOut(*d->doc, width))
    d->FinishModel();
}

int HtmlDocument::LayoutWidth() const { return d->page.layoutWidth; }
int HtmlDocument::Width() const { return d->page.layoutWidth > 0 ? d->page.docWidth : 0; }
int HtmlDocument::Height() const { return d->page.layoutWidth > 0 ? d->page.docHeight : 0; }

void HtmlDocument::Paint(QPainter &painter, const QRect &clip, const QPoint &origin) {
  if (IsEmpty() || d->page.layoutWidth <= 0) {
    painter.fillRect(clip.translated(origin), d->page.defaults.DefBackground);
    return;
  }
  d->Paint(painter, clip, origin, true);
}

QImage HtmlDocument::Render(int width, int minHeight) {
  Layout(width);
  int w = qMax(width, qMin(Width(), 16000));
  int h = qMax(qMax(1, minHeight), qMin(Height(), 32000));
  h = qMin(h, qMax(1, 64 * 1024 * 1024 / qMax(1, w))); // at most 256 MB of picture

  QImage img(w, h, QImage::Format_RGB32);
  img.fill(d->page.defaults.DefBackground);
  QPainter p(&img);
  Paint(p, QRect(0, 0, w, h), QPoint(0, 0));
  p.end();
  return img;
}

void HtmlDocument::Invalidate() { d->page.list.recorded = false; }

QString HtmlDocument::FileName() const { return d->page.fileName; }
QString HtmlDocument::Title() const { return d->page.title; }
QString HtmlDocument::BaseTarget() const { return d->pre.BaseTarget; }
QString HtmlDocument::BaseHref() const { return d->pre.BaseHref; }
HtmlMetaRefresh HtmlDocument::MetaRefresh() const { return d->pre.Refresh; }
bool HtmlDocument::IsFrameSet() const { return d->pre.FrameSet; }
QString HtmlDocument::Source() const { return d->Html(); }

QList<HtmlPanelBox> HtmlDocument::Panels() const {
  QList<HtmlPanelBox> out;
  for (int i = 0; i < d->pre.Panels.size(); ++i) {
    const HtmlPanelTag &t = d->pre.Panels[i];
    HtmlPanelBox b{t.Name, t.Type, t.Src, QRect()};
    if (size_t(i) < d->page.model.panelBoxes.size())
      b.Box = d->page.model.panelBoxes[size_t(i)];
    out.append(b);
  }
  return out;
}

// The text model exists after a layout; readers that never laid out get one
// at a common window width.
void HtmlDocument::EnsureLayout() const {
  if (d->loaded && d->page.layoutWidth <= 0)
    const_cast<HtmlDocument *>(this)->Layout(DefaultLayoutWidth);
}

QString HtmlDocument::Text() const {
  EnsureLayout();
  return d->page.model.text;
}
int HtmlDocument::TextLength() const {
  EnsureLayout();
  return int(d->page.model.text.size());
}

int HtmlDocument::HitTest(const QPoint &pos) const { return d->page.model.HitTest(pos, d->page.fonts); }

QList<QRect> HtmlDocument::RangeRects(int start, int length) const {
  return d->page.model.RangeRects(start, length, d->page.fonts);
}

void HtmlDocument::SetSelection(int start, int length) {
  if (length < 0) {
    start += length;
    length = -length;
  }
  start = qBound(0, start, TextLength());
  length = qBound(0, length, TextLength() - start);
  d->selStart = start;
  d->selLength = length;
}
int HtmlDocument::SelectionStart() const { return d->selStart; }
int HtmlDocument::SelectionLength() const { return d->selLength; }
QString HtmlDocument::SelectedText() const { return d->page.model.text.mid(d->selStart, d->selLength); }

int HtmlDocument::Find(const QString &what, bool matchCase, int from) const {
  EnsureLayout();
  if (what.isEmpty() || from < 0)
    return -1;
  return int(d->page.model.text.indexOf(what, from, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive));
}

int HtmlDocument::SourcePosition(int index) const { return d->page.model.SourcePosition(index, d->pre.StreamSource); }

HtmlLinkInfo HtmlDocument::LinkAt(const QPoint &pos) const {
  HtmlLinkInfo info;
  if (IsEmpty())
    return info;
  HtmlHitBox hit = d->page.model.HitAt(pos);
  info.Id = hit.link;
  if (info.Id >= 0) {
    const HtmlLinkRec &l = d->page.model.links[size_t(info.Id)];
    info.Url = l.url;
    info.Target = l.target;
  }
  if (hit.title >= 0)
    info.Title = d->page.model.titles.at(hit.title);
  return info;
}

QString HtmlDocument::TitleAt(const QPoint &pos) const {
  if (IsEmpty())
    return {};
  HtmlHitBox hit = d->page.model.HitAt(pos);
  return hit.title >= 0 ? d->page.model.titles.at(hit.title) : QString();
}

void HtmlDocument::SetHoverLink(int linkId) { d->hoverLink = linkId; }

void HtmlDocument::SetVisited(const QStringList &urls) {
  d->visitedUrls = urls;
  d->ApplyVisited();
}

int HtmlDocument::AnchorY(const QString &name) const { return d->page.model.AnchorY(name); }

QString HtmlDocument::ExpandPath(const QString &link) const { return d->page.ExpandPath(link); }

QList<int> HtmlDocument::PageBreaks(int pageHeight) const {
  return d->page.model.PageBreaks(pageHeight, qMin(Height(), HtmlGeometry::Far));
}

namespace {
struct PrintGeometry {
  double scale;   // device pixels per document pixel
  int docWidth;   // layout width in document pixels
  int pageHeight; // document pixels per page
  QPointF offset; // of the printed area from the painter's origin, device pixels
};

PrintGeometry Geometry(const QPrinter &printer, const PageViewDefaults &d, bool fromPaper) {
  PrintGeometry g;
  const double dpiX = printer.resolution(), dpiY = printer.resolution();
  QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  QRectF page = printer.pageRect(QPrinter::DevicePixel);
  double ml = d.PrintMarginLeft / 2.54 * dpiX, mr = d.PrintMarginRight / 2.54 * dpiX;
  double mt = d.PrintMarginTop / 2.54 * dpiY, mb = d.PrintMarginBottom / 2.54 * dpiY;
  double scale = (d.PrintScale > 0 ? d.PrintScale : 1.0) * dpiX / 96.0;
  double width = paper.width() - ml - mr, height = paper.height() - mt - mb;
  g.scale = scale;
  g.docWidth = qMax(50, int(width / scale));
  g.pageHeight = qMax(50, int(height / scale));
  QPointF printable = page.topLeft() - paper.topLeft();
  g.offset = fromPaper ? QPointF(ml, mt) : QPointF(qMax(0.0, ml - printable.x()), qMax(0.0, mt - printable.y()));
  return g;
}
} // namespace

int HtmlDocument::Print(QPrinter &printer, int first, int last, const std::function<void(int, bool &)> &onPage,
                        const std::function<void(int, QImage &)> &panelPrint) {
  QPainter painter;
  int printed = 0;
  bool started = false;
  auto begin = [&]() -> QPainter * {
    if (!started) {
      started = true;
      if (!painter.begin(&printer))
        return nullptr;
    } else {
      printer.newPage();
    }
    return &painter;
  };
  printed = PrintWith(printer, first, last, onPage, panelPrint, begin, false);
  if (painter.isActive())
    painter.end();
  return printed;
}

int HtmlDocument::PrintToRecording(HtmlPageRecording &rec, const QPrinter &printer, int first, int last,
                                   const std::function<void(int, bool &)> &onPage,
                                   const std::function<void(int, QImage &)> &panelPrint) {
  rec.Pages.clear();
  rec.DpiX = printer.resolution();
  rec.DpiY = printer.resolution();
  QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  QRectF page = printer.pageRect(QPrinter::DevicePixel);
  rec.PaperSize = paper.size();
  rec.PrintableOffset = page.topLeft() - paper.topLeft();
  rec.PrintableSize = page.size();
  QPainter painter;
  auto begin = [&]() -> QPainter * {
    if (painter.isActive())
      painter.end();
    rec.Pages.append(QPicture());
    painter.begin(&rec.Pages.last());
    return &painter;
  };
  int n = PrintWith(printer, first, last, onPage, panelPrint, begin, true);
  if (painter.isActive())
    painter.end();
  return n;
}

int HtmlDocument::PrintWith(const QPrinter &printer, int first, int last,
                            const std::function<void(int, bool &)> &onPage,
                            const std::function<void(int, QImage &)> &panelPrint,
                            const std::function<QPainter *()> &nextPage, bool fromPaper) {
  if (IsEmpty())
    return 0;
  bool stop = false;
  if (onPage)
    onPage(0, stop);
  if (stop)
    return 0;
  PrintGeometry g = Geometry(printer, d->page.defaults, fromPaper);
  const int screenWidth = d->page.layoutWidth;
  const int selStart = d->selStart, selLength = d->selLength, hover = d->hoverLink;
  d->page.printing = true;
  d->printBackgrounds = d->page.defaults.PrintTableBackground;
  d->selLength = 0;
  d->hoverLink = -1;
  QColor savedCanvas;
  Layout(g.docWidth);
  d->page.Record(d->doc.get());
  QList<int> starts = PageBreaks(g.pageHeight);
  const QList<HtmlPanelBox> panels = Panels();
  int printed = 0;
  if (first < 1)
    first = 1;
  if (last <= 0 || last > starts.size())
    last = int(starts.size());
  for (int page = first; page <= last && !stop; ++page) {
    int top = starts[page - 1];
    int bottom = page < starts.size() ? starts[page] : Height();
    QPainter *p = nextPage();
    if (!p)
      break;
    if (onPage) {
      onPage(page, stop);
      if (stop)
        break;
    }
    p->save();
    p->translate(g.offset);
    p->scale(g.scale, g.scale);
    QRect clip(0, top, qMax(g.docWidth, Width()), bottom - top);
    p->setClipRect(QRect(0, 0, clip.width(), clip.height()));
    p->translate(0, -top);
    if (d->printBackgrounds)
      p->fillRect(clip,
                  d->page.list.canvas == d->page.defaults.DefBackground ? QColor(Qt::white) : d->page.list.canvas);
    d->Paint(*p, clip, QPoint(0, 0), false);
    for (int i = 0; i < panels.size(); ++i) {
      const QRect &box = panels[i].Box;
      if (box.isEmpty() || !box.intersects(clip))
        continue;
      QImage bitmap(box.size(), QImage::Format_ARGB32_Premultiplied);
      bitmap.fill(Qt::transparent);
      if (panelPrint)
        panelPrint(i, bitmap);
      p->drawImage(box.topLeft(), bitmap);
    }
    p->restore();
    ++printed;
  }
  d->page.printing = false;
  d->printBackgrounds = true;
  if (screenWidth > 0) {
    Layout(screenWidth);
  } else {
    d->page.layoutWidth = -1;
  }
  d->selStart = selStart;
  d->selLength = selLength;
  d->hoverLink = hover;
  Q_UNUSED(savedCanvas);
  return printed;
}
