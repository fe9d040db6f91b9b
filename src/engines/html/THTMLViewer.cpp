#include "engines/html/THTMLViewer.h"

#include "platform/Files.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <cmath>

namespace {

QHash<int, QCursor> &CursorSlots() {
  static QHash<int, QCursor> table;
  return table;
}

bool IsImageFile(const QString &path) {
  static const QStringList ext = {".gif", ".jpg", ".jpeg", ".png", ".bmp"};
  for (const QString &e : ext)
    if (path.endsWith(e, Qt::CaseInsensitive))
      return true;
  return false;
}

bool IsOwnTarget(const QString &target) {
  return target.isEmpty() || target.compare(QLatin1String("_self"), Qt::CaseInsensitive) == 0 ||
         target.compare(QLatin1String("_top"), Qt::CaseInsensitive) == 0 ||
         target.compare(QLatin1String("_parent"), Qt::CaseInsensitive) == 0;
}

bool HasForeignScheme(const QString &url) {
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
  auto m = scheme.match(url.trimmed());
  return m.hasMatch() && m.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

} // namespace

ThvPanel::ThvPanel(QWidget *parent) : QWidget(parent) {}

THTMLViewer *ThvPanel::Viewer() const { return qobject_cast<THTMLViewer *>(parentWidget()); }

THTMLViewer::THTMLViewer(QWidget *parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  vbar = new QScrollBar(Qt::Vertical, this);
  hbar = new QScrollBar(Qt::Horizontal, this);
  vbar->hide();
  hbar->hide();
  vbar->setCursor(Qt::ArrowCursor);
  hbar->setCursor(Qt::ArrowCursor);
  connect(vbar, &QScrollBar::valueChanged, this, [this] { OnScroll(); });
  connect(hbar, &QScrollBar::valueChanged, this, [this] { OnScroll(); });
  resizeRest.setSingleShot(true);
  resizeRest.setInterval(200);
  connect(&resizeRest, &QTimer::timeout, this, [this] {
    Relayout();
    update();
  });
  WirePrePass();
}

THTMLViewer::~THTMLViewer() {
  // Panels announce their end while the viewer still exists.
  DestroyPanels();
}

void THTMLViewer::WirePrePass() {
  HtmlPrePassEvents &e = doc.Events();
  e.OnInclude = [this](const QString &c, const QStringList &p, QString &s) {
    if (OnInclude)
      OnInclude(c, p, s);
  };
  e.OnScript = [this](const QString &n, const QString &l, const QString &s) {
    if (OnScript)
      OnScript(n, l, s);
  };
  e.OnSoundRequest = [this](const QString &src, int loop, bool terminate) {
    hadSound = true;
    if (OnSoundRequest)
      OnSoundRequest(src, loop, terminate);
  };
}

// ---- loading ---------------------------------------------------------------

void THTMLViewer::LoadPage(const QString &fileName) {
  QString file = fileName, anchor;
  int hash = fileName.lastIndexOf(QLatin1Char('#'));
  if (hash >= 0 && !Files::FileExists(fileName)) {
    file = fileName.left(hash);
    anchor = fileName.mid(hash + 1);
  }
  if (file.isEmpty() && !doc.IsEmpty()) {
    PositionTo(anchor);
    return;
  }
  busy = true;
  if (OnProcessing)
    OnProcessing(true);
  try {
    if (!Files::FileExists(Files::Resolve(file)))
      doc.LoadFile(file); // throws the load error and keeps the document
    if (hadSound && OnSoundRequest)
      OnSoundRequest(QString(), 0, true);
    hadSound = false;
    DestroyPanels();
    doc.LoadFile(file, [this](HtmlDocument &early) {
      if (!isVisible())
        return;
      preview = &early;
      early.Layout(qMax(1, int(ViewRect().width() / zoom)));
      previewTall = ToView(early.Height()) > ViewRect().height();
      repaint(ViewRect());
      preview = nullptr;
    });
  } catch (...) {
    busy = false;
    if (OnProcessing)
      OnProcessing(false);
    throw;
  }
  AfterLoad(anchor);
  busy = false;
  if (OnProcessing)
    OnProcessing(false);
}

void THTMLViewer::LoadText(const QString &html, const QString &baseFile) {
  if (hadSound && OnSoundRequest)
    OnSoundRequest(QString(), 0, true);
  hadSound = false;
  DestroyPanels();
  doc.LoadText(html, baseFile);
  AfterLoad(QString());
}

void THTMLViewer::ReloadPage() {
  QString file = ViewerFile();
  if (file.isEmpty())
    return;
  int y = Position();
  LoadPage(file);
  SetPosition(y);
}

void THTMLViewer::ClearDocument() {
  if (hadSound && OnSoundRequest)
    OnSoundRequest(QString(), 0, true);
  hadSound = false;
  DestroyPanels();
  doc.Clear();
  caret = 0;
  selAnchor = -1;
  LeaveLink();
  scrolled = QPoint();
  vbar->setValue(0);
  hbar->setValue(0);
  UpdateScrollBars();
  update();
  if (OnDocumentChange)
    OnDocumentChange();
}

void THTMLViewer::AfterLoad(const QString &anchor) {
  caret = 0;
  selAnchor = -1;
  LeaveLink();
  doc.SetVisited(visited);
  {
    const QSignalBlocker bv(vbar), bh(hbar);
    vbar->setValue(0);
    hbar->setValue(0);
  }
  scrolled = QPoint();
  Relayout();
  CreatePanels();
  if (!anchor.isEmpty())
    PositionTo(anchor);
  update();
  if (OnDocumentChange)
    OnDocumentChange();
}

bool THTMLViewer::PositionTo(const QString &anchor) {
  int y = doc.AnchorY(anchor);
  if (y < 0)
    return false;
  SetPosition(y);
  return true;
}

// ---- layout and scrolling ---------------------------------------------------------

QRect THTMLViewer::ViewRect() const {
  QRect r = rect();
  if (borderStyle != htBorderStyle::htNone)
    r.adjust(1, 1, -1, -1);
  if (vbar->isVisible())
    r.setRight(r.right() - vbar->width());
  if (hbar->isVisible())
    r.setBottom(r.bottom() - hbar->height());
  return r;
}

void THTMLViewer::Relayout() {
  resizeRest.stop();
  if (doc.IsEmpty()) {
    UpdateScrollBars();
    return;
  }
  // Guess the vertical bar from the last layout and correct the guess once:
  // a big page costs a layout per try.
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QRect full = rect();
  if (borderStyle != htBorderStyle::htNone)
    full.adjust(1, 1, -1, -1);
  const bool allowV = scrollBars == htScrollBars::Both || scrollBars == htScrollBars::Vertical;
  // At a zoom the page is laid out for the width it covers in its own pixels.
  const int wide = qMax(1, int(full.width() / zoom)), narrow = qMax(1, int((full.width() - extent) / zoom));
  // A big page is laid out in pieces again for every width: the beginning
  // shown while it loaded tells whether it needs the bar.
  bool withBar = allowV && doc.LayoutWidth() > 0 ? ToView(doc.Height()) > full.height()
                                                 : allowV && (vbar->isVisible() || previewTall);
  previewTall = false;
  doc.Layout(withBar ? narrow : wide);
  if (allowV && !withBar && ToView(doc.Height()) > full.height())
    doc.Layout(narrow);
  else if (withBar && ToView(doc.Height()) <= full.height())
    doc.Layout(wide);
  UpdateScrollBars();
  PlacePanels();
}

void THTMLViewer::UpdateScrollBars() {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QRect full = rect();
  if (borderStyle != htBorderStyle::htNone)
    full.adjust(1, 1, -1, -1);
  bool allowV = scrollBars == htScrollBars::Both || scrollBars == htScrollBars::Vertical;
  bool allowH = scrollBars == htScrollBars::Both || scrollBars == htScrollBars::Horizontal;
  int h = doc.IsEmpty() ? 0 : ToView(doc.Height());
  int w = doc.IsEmpty() ? 0 : ToView(doc.Width());
  bool needV = allowV && h > full.height();
  bool needH = allowH && w > full.width() - (needV ? extent : 0);
  if (allowV && !needV && needH && h > full.height() - extent)
    needV = true;
  const QSignalBlocker bv(vbar), bh(hbar);
  vbar->setVisible(needV);
  hbar->setVisible(needH);
  int viewW = full.width() - (needV ? extent : 0), viewH = full.height() - (needH ? extent : 0);
  vbar->setGeometry(full.right() - extent + 1, full.top(), extent, viewH);
  hbar->setGeometry(full.left(), full.bottom() - extent + 1, viewW, extent);
  vbar->setRange(0, qMax(0, h - viewH));
  vbar->setPageStep(qMax(1, viewH - 16));
  vbar->setSingleStep(16);
  hbar->setRange(0, qMax(0, w - viewW));
  hbar->setPageStep(qMax(1, viewW - 16));
  hbar->setSingleStep(16);
  if (!needV)
    vbar->setValue(0);
  if (!needH)
    hbar->setValue(0);
  QPoint now(hbar->value(), vbar->value());
  if (now != scrolled) {
    scrolled = now;
    update();
  }
}

void THTMLViewer::OnScroll() {
  QPoint now(hbar->value(), vbar->value());
  QPoint delta = scrolled - now;
  scrolled = now;
  if (delta.isNull())
    return;
  QRect view = ViewRect();
  // Moving the pixels would also move the panels' pixels, which their own
  // moves then copy again from the wrong place: pages with panels repaint.
  if (panels.isEmpty() && qAbs(delta.y()) < view.height() && qAbs(delta.x()) < view.width())
    scroll(delta.x(), delta.y(), view); // moves the pixels; only the exposed band is painted
  else
    update(view);
  PlacePanels();
}

int THTMLViewer::Position() const { return zoom == 1.0 ? vbar->value() : int(std::lround(vbar->value() / zoom)); }
void THTMLViewer::SetPosition(int y) { ScrollTo(ToView(y)); }
void THTMLViewer::ScrollTo(int viewY) { vbar->setValue(qBound(0, viewY, vbar->maximum())); }
int THTMLViewer::DocumentHeight() const { return doc.Height(); }

QPoint THTMLViewer::ToDoc(const QPoint &p) const {
  const QPoint inView = p - ViewRect().topLeft() + scrolled;
  if (zoom == 1.0)
    return inView;
  return QPoint(int(std::floor(inView.x() / zoom)), int(std::floor(inView.y() / zoom)));
}

int THTMLViewer::ToView(int docLength) const { return zoom == 1.0 ? docLength : int(std::lround(docLength * zoom)); }

QRect THTMLViewer::ToView(const QRect &r) const {
  if (zoom == 1.0)
    return r;
  return QRectF(r.x() * zoom, r.y() * zoom, r.width() * zoom, r.height() * zoom).toAlignedRect();
}

void THTMLViewer::SetZoom(int percent) {
  percent = qBound(50, percent, 300);
  if (percent == zoomPercent)
    return;
  // The same place of the page stays at the top of the view.
  const int top = Position();
  zoomPercent = percent;
  zoom = percent / 100.0;
  Relayout();
  SetPosition(top);
  update();
}

void THTMLViewer::ScrollIntoView(const QRect &docRect) {
  const QRect r = ToView(docRect);
  QRect view = ViewRect();
  int top = vbar->value();
  if (r.top() < top || r.bottom() > top + view.height())
    ScrollTo(r.top() - view.height() / 3);
  int left = hbar->value();
  if (r.left() < left || r.right() > left + view.width())
    hbar->setValue(qBound(0, r.left() - 16, hbar->maximum()));
}

void THTMLViewer::resizeEvent(QResizeEvent *) {
  // Every layout of a page in pieces parses it again (seconds for a long listing):
  // while the window is dragged the old layout is shown, and laid out once it rests.
  if (doc.Pieces() > 1) {
    UpdateScrollBars();
    resizeRest.start();
  } else {
    Relayout();
  }
  update();
}

void THTMLViewer::paintEvent(QPaintEvent *e) {
  QPainter p(this);
  QRect view = ViewRect();
  QRect area = e->rect().intersected(view);
  if (!area.isEmpty()) {
    p.save();
    p.setClipRect(area);
    QPoint origin = view.topLeft() - (preview ? QPoint() : scrolled);
    if (zoom == 1.0) {
      (preview ? *preview : doc).Paint(p, area.translated(-origin), origin);
    } else {
      p.translate(origin);
      p.scale(zoom, zoom);
      const QRect inView = area.translated(-origin);
      const QRect inDoc =
          QRectF(inView.x() / zoom, inView.y() / zoom, inView.width() / zoom, inView.height() / zoom).toAlignedRect();
      (preview ? *preview : doc).Paint(p, inDoc, QPoint());
    }
    p.restore();
  }
  if (borderStyle == htBorderStyle::htSingle || (borderStyle == htBorderStyle::htFocused && hasFocus())) {
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  } else if (borderStyle == htBorderStyle::htFocused) {
    p.setPen(doc.Defaults().DefBackground);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (vbar->isVisible() && hbar->isVisible()) {
    QRect corner(vbar->x(), hbar->y(), vbar->width(), hbar->height());
    p.fillRect(corner, palette().color(QPalette::Window));
  }
}

// ---- panels ------------------------------------------------------------------

void THTMLViewer::CreatePanels() {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  const QList<HtmlPanelBox> boxes = doc.Panels();
  for (int i = 0; i < boxes.size(); ++i) {
    const HtmlPanelBox &b = boxes[i];
    auto *panel = new ThvPanel(this);
    panel->type = b.Type;
    panel->src = b.Src;
    panel->index = i;
    QString name = b.Name.trimmed();
    bool taken = false;
    for (ThvPanel *other : panels)
      if (other->objectName().compare(name, Qt::CaseInsensitive) == 0)
        taken = true;
    if (valid.match(name).hasMatch() && !taken)
      panel->setObjectName(name);
    panels.append(panel);
    PlacePanels();
    panel->show();
    if (OnPanelCreate)
      OnPanelCreate(b.Name, b.Type, b.Src, panel);
  }
  vbar->raise();
  hbar->raise();
}

void THTMLViewer::PlacePanels() {
  if (panels.isEmpty())
    return;
  const QList<HtmlPanelBox> boxes = doc.Panels();
  QPoint origin = ViewRect().topLeft() - scrolled;
  for (ThvPanel *p : panels)
    if (p->index >= 0 && p->index < boxes.size())
      p->setGeometry(ToView(boxes[p->index].Box).translated(origin));
}

void THTMLViewer::DestroyPanels() {
  const QList<ThvPanel *> old = panels;
  panels.clear();
  for (ThvPanel *p : old) {
    if (OnPanelDestroy)
      OnPanelDestroy(p);
    delete p;
  }
}

// ---- links and mouse ------------------------------------------------------------

// A new document under a still mouse: the link it was over is gone, so say so
// as a mouse leaving it would (the context menu must not act on the old link).
void THTMLViewer::LeaveLink() {
  const bool wasOverLink = hoverLink >= 0;
  hoverLink = -1;
  hoverTitle.clear();
  hoverUrl.clear();
  if (!wasOverLink)
    return;
  setCursor(CursorSlot(defaultCursorSlot));
  if (OnHotSpotTargetCovered)
    OnHotSpotTargetCovered(QString(), QString());
}

void THTMLViewer::SetHover(const HtmlLinkInfo &link, const QString &title) {
  hoverTitle = title;
  if (link.Id == hoverLink && link.Url == hoverUrl)
    return;
  hoverLink = link.Id;
  hoverUrl = link.Url;
  doc.SetHoverLink(link.Id);
  setCursor(link.Id >= 0 ? CursorSlot(linkCursorSlot) : CursorSlot(defaultCursorSlot));
  if (doc.Defaults().OverLinksActive)
    update();
  if (OnHotSpotTargetCovered)
    OnHotSpotTargetCovered(link.Id >= 0 ? link.Target : QString(), link.Id >= 0 ? link.Url : QString());
}

void THTMLViewer::mouseMoveEvent(QMouseEvent *e) {
  QPoint dp = ToDoc(e->position().toPoint());
  if (dragging && (e->buttons() & Qt::LeftButton) && !noSelect) {
    caret = qMax(0, doc.HitTest(dp));
    doc.SetSelection(selAnchor, caret - selAnchor);
    update();
  }
  HtmlLinkInfo link = doc.LinkAt(dp);
  SetHover(link, link.Title);
  if (OnMouseMove)
    OnMouseMove(this, e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void THTMLViewer::mousePressEvent(QMouseEvent *e) {
  setFocus(Qt::MouseFocusReason);
  pressPos = e->position().toPoint();
  if (e->button() != Qt::LeftButton)
    return;
  QPoint dp = ToDoc(pressPos);
  pressLink = doc.LinkAt(dp).Id;
  if (!noSelect) {
    int hit = doc.HitTest(dp);
    caret = qMax(0, hit);
    if ((e->modifiers() & Qt::ShiftModifier) && selAnchor >= 0) {
      doc.SetSelection(selAnchor, caret - selAnchor);
    } else {
      selAnchor = caret;
      doc.SetSelection(caret, 0);
    }
    dragging = true;
    update();
  }
}

void THTMLViewer::mouseReleaseEvent(QMouseEvent *e) {
  bool wasDragging = dragging;
  dragging = false;
  if (e->button() != Qt::LeftButton)
    return;
  QPoint pos = e->position().toPoint();
  bool moved = (pos - pressPos).manhattanLength() > 3;
  HtmlLinkInfo link = doc.LinkAt(ToDoc(pos));
  if (link.Id < 0 || link.Id != pressLink || (moved && wasDragging && doc.SelectionLength() > 0))
    return;
  pressLink = -1;
  bool handled = false;
  if (OnHotSpotTargetClick)
    OnHotSpotTargetClick(link.Target, link.Url, handled);
  if (handled)
    return;
  if (!IsOwnTarget(link.Target) && OnBlankWindowRequest) {
    OnBlankWindowRequest(link.Target, link.Url);
    return;
  }
  FollowLink(link.Target, link.Url);
}

void THTMLViewer::FollowLink(const QString &, const QString &url) {
  QString u = url.trimmed();
  if (u.isEmpty() || HasForeignScheme(u))
    return;
  if (u.startsWith(QLatin1Char('#'))) {
    PositionTo(u.mid(1));
    AddVisited(ViewerFile() + u);
    return;
  }
  QString full = ExpandPath(u);
  QString file = full, anchor;
  int hash = full.lastIndexOf(QLatin1Char('#'));
  if (hash >= 0) {
    file = full.left(hash);
    anchor = full.mid(hash + 1);
  }
  AddVisited(full);
  if (!ViewerFile().isEmpty() && Files::Resolve(file) == Files::Resolve(ViewerFile())) {
    PositionTo(anchor);
    update();
    return;
  }
  if (IsImageFile(file) && Files::FileExists(Files::Resolve(file))) {
    QString real = Files::Resolve(file);
    QString esc = real.toHtmlEscaped();
    LoadText(QStringLiteral("<html><body><img src=\"%1\"></body></html>").arg(esc), real);
    return;
  }
  LoadPage(full);
}

void THTMLViewer::AddVisited(const QString &path) {
  if (doc.Defaults().VisitedMaxCount <= 0)
    return;
  visited.removeAll(path);
  visited.prepend(path);
  while (visited.size() > doc.Defaults().VisitedMaxCount)
    visited.removeLast();
  doc.SetVisited(visited);
  update();
}

void THTMLViewer::SetVisitedMaxCount(int v) {
  doc.Defaults().VisitedMaxCount = qMax(0, v);
  while (visited.size() > doc.Defaults().VisitedMaxCount)
    visited.removeLast();
  doc.SetVisited(visited);
}

void THTMLViewer::mouseDoubleClickEvent(QMouseEvent *e) {
  if (OnMouseDouble)
    OnMouseDouble(e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
  if (e->button() != Qt::LeftButton || noSelect)
    return;
  const QString text = doc.Text();
  int at = doc.HitTest(ToDoc(e->position().toPoint()));
  if (at < 0)
    return;
  int a = at, b = at;
  while (a > 0 && text[a - 1].isLetterOrNumber())
    --a;
  while (b < text.size() && text[b].isLetterOrNumber())
    ++b;
  doc.SetSelection(a, b - a);
  selAnchor = a;
  caret = b;
  update();
}

void THTMLViewer::leaveEvent(QEvent *) {
  if (hoverLink >= 0 || !hoverTitle.isEmpty())
    SetHover(HtmlLinkInfo(), QString());
}

void THTMLViewer::wheelEvent(QWheelEvent *e) {
  if ((e->modifiers() & Qt::ControlModifier) && e->angleDelta().y() != 0) {
    e->accept();
    if (OnZoomWheel)
      OnZoomWheel(e->angleDelta().y() > 0 ? 1 : -1);
    return;
  }
  int steps = e->angleDelta().y() / 40; // three lines per notch
  if (e->angleDelta().x() != 0 && e->angleDelta().y() == 0)
    hbar->setValue(hbar->value() - e->angleDelta().x() / 40 * 16);
  else
    ScrollTo(vbar->value() - steps * 16);
  e->accept();
}

void THTMLViewer::keyPressEvent(QKeyEvent *e) {
  const int view = ViewRect().height();
  if (e->matches(QKeySequence::Copy)) {
    CopySelection();
    return;
  }
  if (e->matches(QKeySequence::SelectAll)) {
    SelectAllText();
    update();
    return;
  }
  switch (e->key()) {
  case Qt::Key_Up: ScrollTo(vbar->value() - 16); break;
  case Qt::Key_Down: ScrollTo(vbar->value() + 16); break;
  case Qt::Key_Left: hbar->setValue(hbar->value() - 16); break;
  case Qt::Key_Right: hbar->setValue(hbar->value() + 16); break;
  case Qt::Key_PageUp: ScrollTo(vbar->value() - qMax(16, view - 16)); break;
  case Qt::Key_PageDown:
  case Qt::Key_Space: ScrollTo(vbar->value() + qMax(16, view - 16)); break;
  case Qt::Key_Home: ScrollTo(0); break;
  case Qt::Key_End: ScrollTo(vbar->maximum()); break;
  default: QWidget::keyPressEvent(e);
  }
}

void THTMLViewer::focusInEvent(QFocusEvent *) {
  if (borderStyle == htBorderStyle::htFocused)
    update();
}
void THTMLViewer::focusOutEvent(QFocusEvent *) {
  if (borderStyle == htBorderStyle::htFocused)
    update();
}

// ---- selection and find ------------------------------------------------------------

bool THTMLViewer::FindText(const QString &text, bool matchCase) {
  int at = doc.Find(text, matchCase, caret);
  if (at < 0)
    return false;
  doc.SetSelection(at, int(text.size()));
  selAnchor = at;
  caret = at + int(text.size());
  QRect bounds;
  for (const QRect &r : doc.RangeRects(at, int(text.size())))
    bounds = bounds.united(r);
  if (!bounds.isNull())
    ScrollIntoView(bounds);
  update();
  return true;
}

void THTMLViewer::SetSearchStart(int index) {
  if (index < 0)
    return;
  caret = qMin(index, doc.TextLength());
}

void THTMLViewer::SelectAllText() {
  if (noSelect)
    return;
  doc.SetSelection(0, doc.TextLength());
  selAnchor = 0;
  update();
}

void THTMLViewer::CopySelection() {
  if (doc.SelectionLength() <= 0)
    return;
  QGuiApplication::clipboard()->setText(doc.SelectedText());
}

int THTMLViewer::SelectionLength() const { return doc.SelectionLength(); }
QString THTMLViewer::SelectedText() const { return doc.SelectedText(); }
int THTMLViewer::SourcePosition(int caretPosition) const { return doc.SourcePosition(caretPosition); }
QString THTMLViewer::ExpandPath(const QString &link) const { return doc.ExpandPath(link); }

// ---- printing ---------------------------------------------------------------------

int THTMLViewer::PrintPages(int firstPage, int lastPage) {
  if (!printer)
    return 0;
  return PrintPages(*printer, firstPage, lastPage);
}

int THTMLViewer::PrintPages(QPrinter &target, int firstPage, int lastPage) {
  auto panelPrint = [this](int index, QImage &bitmap) {
    for (ThvPanel *p : panels)
      if (p->index == index) {
        if (OnPanelPrint)
          OnPanelPrint(p, bitmap);
        else
          p->render(&bitmap);
      }
  };
  int n = doc.Print(target, firstPage, lastPage, OnPageEvent, panelPrint);
  Relayout();
  update();
  return n;
}

int THTMLViewer::PrintPreview(HtmlPageRecording &recording, const QPrinter &target, int firstPage, int lastPage) {
  auto panelPrint = [this](int index, QImage &bitmap) {
    for (ThvPanel *p : panels)
      if (p->index == index) {
        if (OnPanelPrint)
          OnPanelPrint(p, bitmap);
        else
          p->render(&bitmap);
      }
  };
  int n = doc.PrintToRecording(recording, target, firstPage, lastPage, OnPageEvent, panelPrint);
  Relayout();
  update();
  return n;
}

// ---- palettes, images, cursors -------------------------------------------------------

void THTMLViewer::SetPalette(const QList<QRgb> &) {}
QList<QRgb> THTMLViewer::PaletteCopy() const { return {}; }
void THTMLViewer::SetDithering(bool) {}

QImage THTMLViewer::LoadImageFile(const QString &fileName) {
  QString real = Files::Resolve(fileName);
  if (!Files::FileExists(real))
    return {};
  QImageReader reader(real);
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

void THTMLViewer::SetCursorSlot(int slot, const QCursor &cursor) { CursorSlots().insert(slot, cursor); }

QCursor THTMLViewer::CursorSlot(int slot) {
  auto it = CursorSlots().find(slot);
  if (it != CursorSlots().end())
    return *it;
  return slot == 1 ? QCursor(Qt::PointingHandCursor) : QCursor(Qt::ArrowCursor);
}

void THTMLViewer::SetDefaultCursorSlot(int slot) {
  defaultCursorSlot = slot;
  if (hoverLink < 0)
    setCursor(CursorSlot(slot));
}

// ---- state and properties -------------------------------------------------------------

QString THTMLViewer::ViewerFile() const { return doc.FileName(); }
QString THTMLViewer::ViewerTitle() const { return doc.Title(); }
QString THTMLViewer::PageBaseTarget() const { return doc.BaseTarget(); }
HtmlMetaRefresh THTMLViewer::MetaRefresh() const { return doc.MetaRefresh(); }
bool THTMLViewer::IsFrameSet() const { return doc.IsFrameSet(); }
QString THTMLViewer::DocumentSource() const { return doc.Source(); }

void THTMLViewer::SetDefBackground(const QColor &v) {
  doc.Defaults().DefBackground = v;
  update();
}

void THTMLViewer::SetViewImages(bool on) {
  if (doc.Defaults().ViewImages == on)
    return;
  doc.Defaults().ViewImages = on;
  update();
}

int THTMLViewer::htOptions() const {
  const PageViewDefaults &d = doc.Defaults();
  int o = 0;
  if (d.OverLinksActive)
    o |= int(htOption::OverLinksActive);
  if (d.NoLinkUnderline)
    o |= int(htOption::NoLinkUnderline);
  if (d.PrintTableBackground)
    o |= int(htOption::PrintTableBackground);
  return o;
}

void THTMLViewer::SethtOptions(int o) {
  PageViewDefaults &d = doc.Defaults();
  d.OverLinksActive = o & int(htOption::OverLinksActive);
  d.NoLinkUnderline = o & int(htOption::NoLinkUnderline);
  d.PrintTableBackground = o & (int(htOption::PrintTableBackground) | int(htOption::PrintBackground));
}

void THTMLViewer::SetDefaults(const PageViewDefaults &d) {
  doc.Defaults() = d;
  SetVisitedMaxCount(d.VisitedMaxCount);
  update();
}

void THTMLViewer::SetBorderStyle(htBorderStyle v) {
  borderStyle = v;
  Relayout();
  update();
}

void THTMLViewer::SetScrollBars(htScrollBars v) {
  scrollBars = v;
  Relayout();
  update();
}
