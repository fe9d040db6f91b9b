#include "engines/html/TFrameViewer.h"

#include "engines/html/FrameSetTargets.h"
#include "engines/html/HtmlPrePass.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/ReportingApplication.h"

#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <vector>

namespace {

// Deeper nesting than this is a page that includes itself.
constexpr int MaxFrameDepth = 8;

// A splitter that sizes its cells from ROWS or COLS until the user drags.
class FrameSplitter : public QSplitter {
public:
  FrameSplitter(Qt::Orientation orientation, const QList<FrameLength> &lengths, QWidget *parent)
      : QSplitter(orientation, parent), lengths(lengths) {
    setChildrenCollapsible(false);
    setOpaqueResize(true);
    connect(this, &QSplitter::splitterMoved, this, [this] { userMoved = true; });
  }
  void ApplyLengths() {
    if (count() == 0)
      return;
    const int length = orientation() == Qt::Horizontal ? width() : height();
    const int available = length - handleWidth() * (count() - 1);
    QList<int> sizes = ComputeFrameSizes(lengths.mid(0, count()), available);
    while (sizes.size() < count())
      sizes.append(0);
    setSizes(sizes);
  }
  bool userMoved = false;

protected:
  void resizeEvent(QResizeEvent *event) override {
    QSplitter::resizeEvent(event);
    if (!userMoved)
      ApplyLengths();
  }
  void showEvent(QShowEvent *event) override {
    QSplitter::showEvent(event);
    if (!userMoved)
      ApplyLengths();
  }

private:
  QList<FrameLength> lengths;
};

QWidget *MakeHolder(QWidget *parent) {
  auto *holder = new QWidget(parent);
  auto *layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  holder->setMinimumSize(1, 1);
  return holder;
}

void SplitAnchor(const QString &name, QString &file, QString &anchor) {
  file = name;
  anchor.clear();
  const int hash = name.lastIndexOf(QLatin1Char('#'));
  if (hash > 0 && !Files::FileExists(name)) {
    file = name.left(hash);
    anchor = name.mid(hash + 1);
  }
}

// The file on disc for a name the program gives; throws the load error.
QString LocateDocument(const QString &name) {
  const QString resolved = Files::Resolve(Files::ExpandFileName(name));
  if (name.trimmed().isEmpty() || !Files::FileExists(resolved))
    throw ELoadError(name);
  return resolved;
}

bool IsPictureFile(const QString &file) {
  static const QStringList pictures = {".gif", ".jpg", ".jpeg", ".png", ".bmp"};
  return pictures.contains(Files::ExtractFileExt(file).toLower());
}

// A picture opened as a page is shown alone, as browsers do.
QString PicturePage(const QString &file) {
  const QString src = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
  return QStringLiteral("<html><body><img src=\"%1\"></body></html>").arg(src.toHtmlEscaped());
}

bool SameFile(const QString &a, const QString &b) {
  return !a.isEmpty() && Files::Resolve(Files::ExpandFileName(a)) == Files::Resolve(Files::ExpandFileName(b));
}

} // namespace

struct TFrameViewerFrame {
  TFrameViewerFrame *parent = nullptr;
  FrameSetNode element;       // the FRAME element; empty for the top
  QWidget *holder = nullptr;  // the content goes into its layout
  QWidget *content = nullptr; // a viewer or the splitters of a set
  THTMLViewer *viewer = nullptr;
  QString file;   // the document shown, empty when blank
  QString anchor; // the anchor it was opened at
  bool isFrameset = false;
  FrameDocumentInfo info; // of a frame-set document
  std::vector<std::unique_ptr<TFrameViewerFrame>> children;
  QPointer<QTimer> refresh;

  ~TFrameViewerFrame() {
    if (refresh) {
      refresh->stop();
      refresh->deleteLater();
    }
  }
  int Depth() const {
    int depth = 0;
    for (const TFrameViewerFrame *f = parent; f; f = f->parent)
      ++depth;
    return depth;
  }
  QString Shown() const { return anchor.isEmpty() ? file : file + QLatin1Char('#') + anchor; }
};

// Holds the view busy and reports the load's start and end, also when it fails.
class TFrameViewerLoadScope {
public:
  explicit TFrameViewerLoadScope(TFrameViewer *view, int &depth, const std::function<void(QObject *, bool)> &processing)
      : view(view), depth(depth), processing(processing) {
    ++depth;
    if (processing)
      processing(view, true);
  }
  ~TFrameViewerLoadScope() {
    try {
      if (processing)
        processing(view, false);
    } catch (...) {
    }
    --depth;
  }

private:
  TFrameViewer *view;
  int &depth;
  const std::function<void(QObject *, bool)> &processing;
};

TFrameViewer::TFrameViewer(QWidget *parent) : QWidget(parent), top(std::make_unique<Frame>()) {
  history.SetMaxCount(30);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  top->holder = this;
  MakeViewer(top.get());
}

TFrameViewer::~TFrameViewer() {
  destroying = true;
  // Viewers go while the tree they report to still exists.
  RetireContent(top.get());
  for (const QPointer<QWidget> &widget : retired)
    delete widget.data();
  retired.clear();
}

// ---- loading -------------------------------------------------------------

THTMLViewer *TFrameViewer::MakeViewer(Frame *frame) {
  auto *viewer = new THTMLViewer(frame->holder);
  frame->holder->layout()->addWidget(viewer);
  frame->viewer = viewer;
  frame->content = viewer;
  ApplyToViewer(viewer, frame);
  viewer->installEventFilter(this);
  viewer->setMouseTracking(true);
  if (frame->holder->isVisible())
    viewer->show();

  viewer->OnHotSpotTargetCovered = [this, viewer](const QString &target, const QString &url) {
    if (!destroying && OnHotSpotTargetCovered)
      OnHotSpotTargetCovered(viewer, target, url);
  };
  viewer->OnHotSpotTargetClick = [this, viewer](const QString &target, const QString &url, bool &handled) {
    if (destroying)
      return;
    // A click is user input: its errors go to the general report here rather
    // than unwinding through the toolkit's event code.
    try {
      if (OnHotSpotTargetClick)
        OnHotSpotTargetClick(viewer, target, url, handled);
      if (!handled) {
        // The view follows the link itself, so targets resolve across frames.
        handled = true;
        FollowLink(viewer, target, url);
      }
    } catch (const std::exception &error) {
      handled = true;
      ShowGeneralError(error);
    }
  };
  viewer->OnBlankWindowRequest = [this, viewer](const QString &target, const QString &url) {
    if (!destroying && OnBlankWindowRequest)
      OnBlankWindowRequest(viewer, target, url);
  };
  viewer->OnScript = [this, viewer](const QString &name, const QString &language, const QString &script) {
    if (!destroying && OnScript)
      OnScript(viewer, name, language, script);
  };
  viewer->OnInclude = [this, viewer](const QString &command, const QStringList &params, QString &text) {
    if (!destroying && OnInclude)
      OnInclude(viewer, command, params, text);
  };
  viewer->OnSoundRequest = [this, viewer](const QString &src, int loop, bool terminate) {
    if (!destroying && OnSoundRequest)
      OnSoundRequest(viewer, src, loop, terminate);
  };
  viewer->OnPanelCreate = [this, viewer](const QString &name, const QString &type, const QString &src,
                                         ThvPanel *panel) {
    if (!destroying && OnPanelCreate)
      OnPanelCreate(viewer, name, type, src, panel);
  };
  // Panels are released also while the view goes away.
  viewer->OnPanelDestroy = [this, viewer](ThvPanel *panel) {
    if (OnPanelDestroy)
      OnPanelDestroy(viewer, panel);
  };
  viewer->OnPanelPrint = [this, viewer](ThvPanel *panel, QImage &bitmap) {
    if (!destroying && OnPanelPrint)
      OnPanelPrint(viewer, panel, bitmap);
  };
  viewer->OnMouseMove = [this, viewer](QObject *, Qt::KeyboardModifiers shift, int x, int y) {
    if (!destroying && OnMouseMove)
      OnMouseMove(viewer, shift, x, y);
  };
  viewer->OnZoomWheel = [this](int steps) { ZoomStep(steps); };
  viewer->OnMouseDouble = [this, viewer](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (!destroying && OnMouseDouble)
      OnMouseDouble(viewer, button, shift, x, y);
  };
  return viewer;
}

void TFrameViewer::ApplyToViewer(THTMLViewer *viewer, const Frame *frame) {
  PageViewDefaults d = defaults;
  d.NoLinkUnderline = options & fvNoLinkUnderline;
  d.OverLinksActive = options & fvOverLinksActive;
  d.PrintTableBackground = options & fvPrintTableBackground;
  if (frame->element.marginWidth >= 0)
    d.MarginWidth = frame->element.marginWidth;
  if (frame->element.marginHeight >= 0)
    d.MarginHeight = frame->element.marginHeight;
  viewer->SetDefaults(d);
  int ht = 0;
  if (options & fvOverLinksActive)
    ht |= int(htOption::OverLinksActive);
  if (options & fvNoLinkUnderline)
    ht |= int(htOption::NoLinkUnderline);
  if (options & fvPrintTableBackground)
    ht |= int(htOption::PrintTableBackground);
  if (options & fvPrintBackground)
    ht |= int(htOption::PrintBackground);
  viewer->SethtOptions(ht);
  viewer->SetNoSelect(noSelect);
  viewer->SetImageCacheCount(imageCacheCount);
  viewer->SetDefaultCursorSlot(defaultCursorSlot);
  viewer->SetHistoryMaxCount(0);
  const bool inFrame = frame != top.get();
  viewer->SetBorderStyle(inFrame || (options & fvNoBorder) ? htBorderStyle::htNone : htBorderStyle::htSingle);
  viewer->SetScrollBars(frame->element.scrolling == FrameScrolling::No ? htScrollBars::None : htScrollBars::Both);
  viewer->SetZoom(zoom);
}

void TFrameViewer::ApplyToAllViewers() {
  for (Frame *frame : FrameList())
    if (frame->viewer)
      ApplyToViewer(frame->viewer, frame);
}

void TFrameViewer::RetireContent(Frame *frame) {
  if (frame->refresh) {
    frame->refresh->stop();
    frame->refresh->deleteLater();
    frame->refresh = nullptr;
  }
  for (auto &child : frame->children)
    RetireContent(child.get());
  frame->children.clear();
  if (frame->viewer) {
    // Releases its panels now, not whenever the widget is finally deleted.
    frame->viewer->ClearDocument();
    if (focused == frame->viewer)
      focused = nullptr;
  }
  if (frame->content) {
    frame->content->hide();
    if (frame->holder->layout())
      frame->holder->layout()->removeWidget(frame->content);
    if (destroying) {
      delete frame->content;
    } else {
      // It may be the widget whose event brought us here.
      retired.append(frame->content);
      frame->content->deleteLater();
    }
  }
  frame->content = nullptr;
  frame->viewer = nullptr;
  frame->isFrameset = false;
  frame->info = FrameDocumentInfo();
  frame->file.clear();
  frame->anchor.clear();
}

void TFrameViewer::ShowBlank(Frame *frame) {
  if (frame->viewer && !frame->isFrameset) {
    frame->viewer->ClearDocument();
  } else {
    RetireContent(frame);
    MakeViewer(frame);
  }
  frame->file.clear();
  frame->anchor.clear();
}

void TFrameViewer::ShowDocument(Frame *frame, const QString &file, const QString &anchor) {
  if (!frame->viewer || frame->isFrameset) {
    RetireContent(frame);
    MakeViewer(frame);
  } else if (frame->refresh) {
    frame->refresh->stop();
    frame->refresh->deleteLater();
    frame->refresh = nullptr;
  }
  if (IsPictureFile(file))
    frame->viewer->LoadText(PicturePage(file), file);
  else
    frame->viewer->LoadPage(anchor.isEmpty() ? file : file + QLatin1Char('#') + anchor);
  const QString shown = frame->viewer->ViewerFile();
  frame->file = shown.isEmpty() ? file : shown;
  frame->anchor = anchor;
}

void TFrameViewer::LoadIntoFrame(Frame *frame, const QString &fileName, int depth) {
  QString name, anchor;
  SplitAnchor(fileName, name, anchor);
  const QString file = LocateDocument(name);
  if (IsPictureFile(file)) {
    ShowDocument(frame, file, QString());
    return;
  }
  QFile input(file);
  if (!Files::OpenRegular(input))
    throw ELoadError(name);
  QString source = DecodePageBytes(input.readAll());
  input.close();
  const FrameDocumentInfo info = ParseFrameDocument(source);
  if (info.isFrameset) {
    // A frame-set page has no viewer of its own: its includes, scripts and
    // background sound are reported here, with the view as Sender.
    HtmlPrePassEvents events;
    events.OnInclude = [this](const QString &command, const QStringList &params, QString &text) {
      if (OnInclude)
        OnInclude(this, command, params, text);
    };
    events.OnScript = [this](const QString &scriptName, const QString &language, const QString &script) {
      if (OnScript)
        OnScript(this, scriptName, language, script);
    };
    events.OnSoundRequest = [this](const QString &src, int loop, bool terminate) {
      if (OnSoundRequest)
        OnSoundRequest(this, src, loop, terminate);
    };
    RunPrePass(source, events);
  }
  // The view loads the page itself: a big page's text would wait beside its layout.
  source = QString();
  if (info.isFrameset && !info.root.children.isEmpty()) {
    RetireContent(frame);
    FillFrameset(frame, file, info, depth);
  } else {
    ShowDocument(frame, file, anchor);
  }
  StartRefresh(frame);
}

void TFrameViewer::FillFrameset(Frame *frame, const QString &file, const FrameDocumentInfo &info, int depth) {
  frame->isFrameset = true;
  frame->file = file;
  frame->info = info;
  const bool noBorder = options & fvNoBorder;

  // Builds the splitters of one FRAMESET element; its frames join frame->children in document order.
  std::function<QWidget *(const FrameSetNode &, FrameBorders, QWidget *)> build =
      [&](const FrameSetNode &set, FrameBorders inherited, QWidget *parent) -> QWidget * {
    const FrameBorders borders = InnerBorders(set, inherited);
    const int rows = int(set.rows.size());
    const int cols = int(set.cols.size());
    const bool grid = rows > 1 && cols > 1;

    auto cellWidget = [&](int index, QWidget *cellParent) -> QWidget * {
      FrameSetNode node;
      if (index < set.children.size())
        node = set.children[index];
      if (node.isFrameset)
        return build(node, borders, cellParent);
      auto child = std::make_unique<Frame>();
      child->parent = frame;
      child->element = node;
      child->holder = MakeHolder(cellParent);
      QWidget *holder = child->holder;
      frame->children.push_back(std::move(child));
      return holder;
    };
    auto edgeFixed = [&](int index, FrameEdge edge) {
      return index < set.children.size() && EdgeHasNoResize(set.children[index], edge);
    };
    auto fixHandles = [this](QSplitter *splitter, const std::function<bool(int)> &fixedBetween) {
      for (int i = 1; i < splitter->count(); ++i) {
        // The borders are part of the view for mouse moves.
        splitter->handle(i)->setMouseTracking(true);
        splitter->handle(i)->installEventFilter(this);
      }
      for (int i = 1; i < splitter->count(); ++i)
        if (splitter->handleWidth() == 0 || fixedBetween(i)) {
          splitter->handle(i)->setEnabled(false);
          splitter->handle(i)->setCursor(Qt::ArrowCursor);
          // A thin handle reaches a few pixels into its neighbours; a fixed one lets their clicks through.
          splitter->handle(i)->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    };

    const int handle = FramesetHandleWidth(set, borders, noBorder);

    if (!grid) {
      const bool vertical = rows > 1;
      auto *splitter =
          new FrameSplitter(vertical ? Qt::Vertical : Qt::Horizontal, vertical ? set.rows : set.cols, parent);
      splitter->setHandleWidth(handle);
      for (int i = 0; i < rows * cols; ++i)
        splitter->addWidget(cellWidget(i, splitter));
      fixHandles(splitter, [&](int i) {
        return edgeFixed(i - 1, vertical ? FrameEdge::Bottom : FrameEdge::Right) ||
               edgeFixed(i, vertical ? FrameEdge::Top : FrameEdge::Left);
      });
      return splitter;
    }

    auto *outer = new FrameSplitter(Qt::Vertical, set.rows, parent);
    outer->setHandleWidth(handle);
    QList<FrameSplitter *> rowSplitters;
    for (int r = 0; r < rows; ++r) {
      auto *row = new FrameSplitter(Qt::Horizontal, set.cols, outer);
      row->setHandleWidth(handle);
      for (int c = 0; c < cols; ++c)
        row->addWidget(cellWidget(r * cols + c, row));
      outer->addWidget(row);
      rowSplitters.append(row);
    }
    for (int r = 0; r < rows; ++r) {
      // Column borders run through the whole set, as in a browser.
      fixHandles(rowSplitters[r], [&](int c) {
        for (int rr = 0; rr < rows; ++rr)
          if (edgeFixed(rr * cols + c - 1, FrameEdge::Right) || edgeFixed(rr * cols + c, FrameEdge::Left))
            return true;
        return false;
      });
      connect(rowSplitters[r], &QSplitter::splitterMoved, rowSplitters[r], [rowSplitters, r] {
        for (FrameSplitter *other : rowSplitters)
          if (other != rowSplitters[r]) {
            other->userMoved = true;
            other->setSizes(rowSplitters[r]->sizes());
          }
      });
    }
    fixHandles(outer, [&](int r) {
      for (int c = 0; c < cols; ++c)
        if (edgeFixed((r - 1) * cols + c, FrameEdge::Bottom) || edgeFixed(r * cols + c, FrameEdge::Top))
          return true;
      return false;
    });
    return outer;
  };

  QWidget *content = build(info.root, FrameBorders(), frame->holder);
  frame->holder->layout()->addWidget(content);
  frame->content = content;

  for (auto &child : frame->children) {
    Frame *sub = child.get();
    const QString src = sub->element.src;
    if (src.isEmpty() || HasForeignScheme(src) || depth + 1 > MaxFrameDepth) {
      ShowBlank(sub);
      continue;
    }
    const QString target = ExpandFramePath(src, file, info.baseHref);
    QString targetFile, targetAnchor;
    SplitAnchor(target, targetFile, targetAnchor);
    bool loops = false;
    for (const Frame *f = frame; f; f = f->parent)
      loops = loops || SameFile(f->file, targetFile);
    if (loops) {
      ShowBlank(sub);
      continue;
    }
    try {
      LoadIntoFrame(sub, target, depth + 1);
    } catch (const LumarixError &) {
      // A frame whose file is missing stays empty; the set itself is shown.
      ShowBlank(sub);
    }
  }
  if (isVisible())
    content->show();
}

void TFrameViewer::StartRefresh(Frame *frame) {
  if (!(options & fvMetaRefresh))
    return;
  int seconds = 0;
  QString url;
  if (frame->isFrameset) {
    if (!frame->info.hasRefresh)
      return;
    seconds = frame->info.refreshSeconds;
    url = frame->info.refreshUrl;
  } else if (frame->viewer) {
    const HtmlMetaRefresh refresh = frame->viewer->MetaRefresh();
    if (!refresh.Present)
      return;
    seconds = refresh.Delay;
    url = refresh.Url;
  } else {
    return;
  }
  if (!url.isEmpty() && HasForeignScheme(url))
    return;
  auto *timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(qBound(0, seconds, 24 * 3600) * 1000);
  timer->setProperty("refreshUrl", url);
  frame->refresh = timer;
  connect(timer, &QTimer::timeout, timer, [this, frame] { RefreshNow(frame); });
  timer->start();
}

void TFrameViewer::RefreshNow(Frame *frame) {
  try {
    FollowRefresh(frame);
  } catch (const std::exception &error) {
    ShowGeneralError(error);
  }
}

void TFrameViewer::FollowRefresh(Frame *frame) {
  if (!frame->refresh)
    return;
  const QString url = frame->refresh->property("refreshUrl").toString();
  if (IsBusy()) {
    frame->refresh->start(1000); // try again once the view is free
    return;
  }
  frame->refresh->deleteLater();
  frame->refresh = nullptr;
  if (!(options & fvMetaRefresh))
    return;
  QString next;
  if (url.isEmpty())
    next = frame->Shown();
  else if (frame->isFrameset)
    next = ExpandFramePath(url, frame->file, frame->info.baseHref);
  else if (frame->viewer)
    next = frame->viewer->ExpandPath(url);
  if (next.isEmpty() || HasForeignScheme(next))
    return;

  TFrameViewerLoadScope scope(this, busyDepth, OnProcessing);
  SoundStop();
  if (frame == top.get()) {
    const int position = top->viewer ? top->viewer->Position() : 0;
    LoadIntoFrame(top.get(), next, 0);
    if (url.isEmpty()) {
      if (top->viewer)
        top->viewer->SetPosition(position);
      history.SetCurrentTitle(PageTitle());
    } else {
      history.ReplaceCurrent(PageFile(), PageTitle());
    }
    focused = nullptr;
  } else {
    LoadIntoFrame(frame, next, frame->Depth());
  }
  HistoryChanged();
}

// ---- operations ----------------------------------------------------------

void TFrameViewer::LoadTop(const QString &fileName, bool addToHistory) {
  if (addToHistory && top->viewer && !top->isFrameset)
    history.SetCurrentScrollPosition(top->viewer->Position());
  QString name, anchor;
  SplitAnchor(fileName, name, anchor);
  LocateDocument(name); // fail before anything changes
  LoadIntoFrame(top.get(), fileName, 0);
  focused = nullptr;
  if (addToHistory)
    history.AddPage(PageFile(), PageTitle());
}

void TFrameViewer::LoadPage(const QString &fileName) {
  if (IsBusy())
    return;
  TFrameViewerLoadScope scope(this, busyDepth, OnProcessing);
  SoundStop();
  LoadTop(fileName, true);
  HistoryChanged();
}

void TFrameViewer::LoadPageInFrame(const QString &frameName, const QString &fileName) {
  if (IsBusy())
    return;
  const QList<Frame *> frames = FrameList();
  QList<FrameTreeEntry> entries;
  for (Frame *frame : frames)
    entries.append({frame->element.name, frame->parent ? int(frames.indexOf(frame->parent)) : 0});
  const FrameTargetResult result = ResolveFrameTarget(frameName, 0, entries);
  switch (result.kind) {
  case FrameTargetResult::WholeView: LoadPage(fileName); return;
  case FrameTargetResult::Frame: LoadFrameWithStep(frames[result.frame], fileName); return;
  case FrameTargetResult::NewWindow:
    if (OnBlankWindowRequest)
      OnBlankWindowRequest(this, frameName, fileName);
    return;
  }
}

void TFrameViewer::LoadFrameWithStep(Frame *frame, const QString &fileName) {
  if (IsBusy())
    return;
  TFrameViewerLoadScope scope(this, busyDepth, OnProcessing);
  SoundStop();
  const QList<int> path = PathOf(frame);
  const QString before = frame->Shown();
  const QList<FrameState> beforeFrames = Snapshot(frame);
  LoadIntoFrame(frame, fileName, frame->Depth());
  history.AddFrameStep({path, before, frame->Shown(), beforeFrames});
  HistoryChanged();
}

void TFrameViewer::FollowLink(THTMLViewer *source, const QString &target, const QString &url) {
  if (IsBusy())
    return;
  const QList<Frame *> frames = FrameList();
  Frame *from = FrameOfViewer(source);
  if (!from)
    return;
  QList<FrameTreeEntry> entries;
  for (Frame *frame : frames)
    entries.append({frame->element.name, frame->parent ? int(frames.indexOf(frame->parent)) : 0});
  const FrameTargetResult result = ResolveFrameTarget(target, int(frames.indexOf(from)), entries);
  if (result.kind == FrameTargetResult::NewWindow) {
    if (OnBlankWindowRequest)
      OnBlankWindowRequest(source, target, url);
    return;
  }
  if (HasForeignScheme(url))
    return; // the view shows files; addresses are the program's business
  const QString full = source->ExpandPath(url);
  if (full.isEmpty() || HasForeignScheme(full))
    return;
  source->AddVisited(full);
  Frame *into = result.kind == FrameTargetResult::WholeView ? top.get() : frames[result.frame];
  QString file, anchor;
  SplitAnchor(full, file, anchor);
  if (!Files::FileExists(Files::Resolve(file))) {
    // Links written with "%20" for blanks, as a browser reads them.
    const QString decoded = QUrl::fromPercentEncoding(file.toUtf8());
    if (decoded != file && Files::FileExists(Files::Resolve(decoded)))
      file = decoded;
  }
  const QString wanted = anchor.isEmpty() ? file : file + QLatin1Char('#') + anchor;
  if (into->viewer && !into->isFrameset && !anchor.isEmpty() && SameFile(file, into->file)) {
    into->viewer->PositionTo(anchor); // same document: only scroll
    into->anchor = anchor;
    return;
  }
  if (into == top.get())
    LoadPage(wanted);
  else
    LoadFrameWithStep(into, wanted);
}

void TFrameViewer::ReloadPage() {
  if (IsBusy() || top->file.isEmpty())
    return;
  TFrameViewerLoadScope scope(this, busyDepth, OnProcessing);
  SoundStop();
  // What every frame shows now comes back after the set is read again.
  QList<FrameState> shown = Snapshot(top.get());
  shown.removeFirst();
  const int position = top->viewer && !top->isFrameset ? top->viewer->Position() : 0;
  THTMLViewer *wasFocused = focused;
  const QList<int> focusedPath = wasFocused ? PathOf(FrameOfViewer(wasFocused)) : QList<int>();
  LoadIntoFrame(top.get(), top->Shown(), 0);
  RestoreFrames(shown);
  if (top->viewer && !top->isFrameset)
    top->viewer->SetPosition(position);
  if (!focusedPath.isEmpty())
    if (Frame *frame = FrameAtPath(focusedPath))
      focused = frame->viewer;
  history.SetCurrentTitle(PageTitle());
  HistoryChanged();
}

void TFrameViewer::ClearAll() {
  if (IsBusy())
    return;
  RetireContent(top.get());
  MakeViewer(top.get());
  focused = nullptr;
  history.Clear();
  HistoryChanged();
}

void TFrameViewer::HistoryBack() { HistoryMove(true); }
void TFrameViewer::HistoryForward() { HistoryMove(false); }

void TFrameViewer::HistoryMove(bool back) {
  if (IsBusy() || !(back ? history.CanBack() : history.CanForward()))
    return;
  TFrameViewerLoadScope scope(this, busyDepth, OnProcessing);
  SoundStop();
  if (top->viewer && !top->isFrameset)
    history.SetCurrentScrollPosition(top->viewer->Position());
  const FrameSetHistory saved = history;
  try {
    ApplyMove(back ? history.Back() : history.Forward());
  } catch (...) {
    history = saved;
    throw;
  }
  HistoryChanged();
}

void TFrameViewer::SetHistoryPosition(int index) {
  if (IsBusy() || index == history.Position() || index < 0 || index >= history.Count())
    return;
  TFrameViewerLoadScope scope(this, busyDepth, OnProcessing);
  SoundStop();
  if (top->viewer && !top->isFrameset)
    history.SetCurrentScrollPosition(top->viewer->Position());
  const FrameSetHistory saved = history;
  try {
    ApplyMove(history.GoTo(index));
  } catch (...) {
    history = saved;
    throw;
  }
  HistoryChanged();
}

void TFrameViewer::ApplyMove(const FrameSetHistory::Move &move) {
  switch (move.kind) {
  case FrameSetHistory::Move::None: return;
  case FrameSetHistory::Move::UndoStep:
    if (move.step.beforeFrames.isEmpty())
      LoadIntoPath(move.step.path, move.step.before);
    else
      RestoreFrames(move.step.beforeFrames);
    return;
  case FrameSetHistory::Move::RedoStep: LoadIntoPath(move.step.path, move.step.after); return;
  case FrameSetHistory::Move::ShowEntry: ShowHistoryEntry(move.entry); return;
  }
}

void TFrameViewer::ShowHistoryEntry(int index) {
  const FrameHistoryEntry entry = history.Entry(index);
  LoadTop(entry.file, false);
  for (int i = 0; i < entry.applied && i < entry.steps.size(); ++i) {
    try {
      LoadIntoPath(entry.steps[i].path, entry.steps[i].after);
    } catch (const LumarixError &) {
      // A frame file gone since: the frame stays as the set shows it.
    }
  }
  if (top->viewer && !top->isFrameset)
    top->viewer->SetPosition(entry.position);
}

void TFrameViewer::LoadIntoPath(const QList<int> &path, const QString &fileName) {
  Frame *frame = FrameAtPath(path);
  if (!frame)
    return;
  if (fileName.isEmpty())
    ShowBlank(frame);
  else
    LoadIntoFrame(frame, fileName, frame->Depth());
}

QList<FrameState> TFrameViewer::Snapshot(const Frame *under) const {
  QList<FrameState> frames;
  std::function<void(const Frame *)> walk = [&](const Frame *frame) {
    frames.append({PathOf(frame), frame->Shown()});
    for (const auto &child : frame->children)
      walk(child.get());
  };
  walk(under);
  return frames;
}

void TFrameViewer::RestoreFrames(const QList<FrameState> &frames) {
  for (const FrameState &state : frames) {
    Frame *frame = FrameAtPath(state.path);
    if (!frame || frame->Shown() == state.file)
      continue;
    try {
      if (state.file.isEmpty())
        ShowBlank(frame);
      else
        LoadIntoFrame(frame, state.file, frame->Depth());
    } catch (const LumarixError &) {
      ShowBlank(frame); // a file gone since
    }
  }
}

// ---- the focused document ------------------------------------------------

THTMLViewer *TFrameViewer::FocusedViewer() const {
  if (!top->isFrameset)
    return top->viewer;
  if (focused && FrameOfViewer(focused))
    return focused;
  return nullptr;
}

THTMLViewer *TFrameViewer::ViewerOfFrame(const QString &frameName) const {
  const QList<Frame *> frames = FrameList();
  for (int i = 1; i < frames.size(); ++i)
    if (frames[i]->element.name.compare(frameName.trimmed(), Qt::CaseInsensitive) == 0)
      return frames[i]->isFrameset ? nullptr : frames[i]->viewer;
  return nullptr;
}

QString TFrameViewer::ExpandPath(const QString &link) const {
  if (top->isFrameset)
    return ExpandFramePath(link, top->file, top->info.baseHref);
  return top->viewer ? top->viewer->ExpandPath(link) : link;
}

int TFrameViewer::SelectionLength() const {
  THTMLViewer *viewer = FocusedViewer();
  return viewer ? viewer->SelectionLength() : 0;
}

void TFrameViewer::CopySelection() {
  if (THTMLViewer *viewer = FocusedViewer())
    viewer->CopySelection();
}

void TFrameViewer::SelectAllText() {
  if (THTMLViewer *viewer = FocusedViewer())
    viewer->SelectAllText();
}

void TFrameViewer::SetSearchStart(int index) {
  if (THTMLViewer *viewer = FocusedViewer())
    viewer->SetSearchStart(index);
}

bool TFrameViewer::FindText(const QString &text, bool matchCase) {
  THTMLViewer *viewer = FocusedViewer();
  return viewer ? viewer->FindText(text, matchCase) : false;
}

int TFrameViewer::PrintPages(int firstPage, int lastPage) {
  THTMLViewer *viewer = FocusedViewer();
  return viewer ? viewer->PrintPages(firstPage, lastPage) : 0;
}

void TFrameViewer::SetPalette(const QList<QRgb> &) {}
QList<QRgb> TFrameViewer::PaletteCopy() const { return {}; }
void TFrameViewer::SetDithering(bool) {}

void TFrameViewer::SetFocus() {
  if (THTMLViewer *viewer = FocusedViewer())
    viewer->setFocus();
  else
    setFocus();
}

// ---- state ---------------------------------------------------------------

QString TFrameViewer::PageTitle() const {
  if (top->isFrameset)
    return top->info.title;
  return top->viewer && !top->file.isEmpty() ? top->viewer->ViewerTitle() : QString();
}

QString TFrameViewer::PageFile() const { return top->file; }

QString TFrameViewer::PageBaseTarget() const {
  if (top->isFrameset)
    return top->info.baseTarget;
  return top->viewer && !top->file.isEmpty() ? top->viewer->PageBaseTarget() : QString();
}

bool TFrameViewer::IsBusy() const {
  if (busyDepth > 0)
    return true;
  for (const THTMLViewer *viewer : Viewers())
    if (viewer->IsBusy())
      return true;
  return false;
}

bool TFrameViewer::IsFrameSet() const { return top->isFrameset; }

QList<THTMLViewer *> TFrameViewer::Viewers() const {
  QList<THTMLViewer *> viewers;
  for (Frame *frame : FrameList())
    if (frame->viewer && !frame->isFrameset)
      viewers.append(frame->viewer);
  return viewers;
}

QList<QString> TFrameViewer::FrameNames() const {
  QList<QString> names;
  const QList<Frame *> frames = FrameList();
  for (int i = 1; i < frames.size(); ++i)
    names.append(frames[i]->element.name);
  return names;
}

// ---- properties ----------------------------------------------------------

void TFrameViewer::SetHistoryMaxCount(int count) { history.SetMaxCount(count); }

void TFrameViewer::SetfvOptions(int fvOptionFlags) {
  const bool refreshWasOn = options & fvMetaRefresh;
  options = fvOptionFlags;
  ApplyToAllViewers();
  if (refreshWasOn && !(options & fvMetaRefresh))
    for (Frame *frame : FrameList())
      if (frame->refresh)
        frame->refresh->stop();
}

void TFrameViewer::SetDefaults(const PageViewDefaults &d) {
  defaults = d;
  ApplyToAllViewers();
}

#define LUMARIX_FRAME_PROPERTY(Setter, Type, Member)                                                                   \
  void TFrameViewer::Setter(Type v) {                                                                                  \
    defaults.Member = v;                                                                                               \
    ApplyToAllViewers();                                                                                               \
  }

LUMARIX_FRAME_PROPERTY(SetDefFontName, const QString &, DefFontName)
LUMARIX_FRAME_PROPERTY(SetDefPreFontName, const QString &, DefPreFontName)
LUMARIX_FRAME_PROPERTY(SetDefFontSize, int, DefFontSize)
LUMARIX_FRAME_PROPERTY(SetDefFontColor, const QColor &, DefFontColor)
LUMARIX_FRAME_PROPERTY(SetDefBackground, const QColor &, DefBackground)
LUMARIX_FRAME_PROPERTY(SetDefHotSpotColor, const QColor &, DefHotSpotColor)
LUMARIX_FRAME_PROPERTY(SetDefOverLinkColor, const QColor &, DefOverLinkColor)
LUMARIX_FRAME_PROPERTY(SetDefVisitedLinkColor, const QColor &, DefVisitedLinkColor)
LUMARIX_FRAME_PROPERTY(SetMarginWidth, int, MarginWidth)
LUMARIX_FRAME_PROPERTY(SetMarginHeight, int, MarginHeight)
LUMARIX_FRAME_PROPERTY(SetPrintMarginLeft, double, PrintMarginLeft)
LUMARIX_FRAME_PROPERTY(SetPrintMarginRight, double, PrintMarginRight)
LUMARIX_FRAME_PROPERTY(SetPrintMarginTop, double, PrintMarginTop)
LUMARIX_FRAME_PROPERTY(SetPrintMarginBottom, double, PrintMarginBottom)
LUMARIX_FRAME_PROPERTY(SetPrintScale, double, PrintScale)
#undef LUMARIX_FRAME_PROPERTY

void TFrameViewer::SetVisitedMaxCount(int v) {
  defaults.VisitedMaxCount = v;
  for (THTMLViewer *viewer : Viewers())
    viewer->SetVisitedMaxCount(v);
}

void TFrameViewer::SetZoom(int percent) {
  percent = qBound(50, percent, 300);
  if (percent == zoom)
    return;
  zoom = percent;
  for (THTMLViewer *viewer : Viewers())
    viewer->SetZoom(zoom);
  if (OnZoomChange)
    OnZoomChange(zoom);
}

void TFrameViewer::ZoomStep(int direction) {
  static const int steps[] = {50, 67, 75, 90, 100, 110, 125, 150, 175, 200, 250, 300};
  if (direction == 0) {
    SetZoom(100);
    return;
  }
  int next = zoom;
  if (direction > 0) {
    for (const int s : steps)
      if (s > zoom) {
        next = s;
        break;
      }
  } else {
    for (const int s : steps)
      if (s < zoom)
        next = s;
  }
  if (next == zoom && OnZoomChange)
    OnZoomChange(zoom); // at the end of the scale: say where it stands
  SetZoom(next);
}

void TFrameViewer::SetViewImages(bool on) {
  defaults.ViewImages = on;
  for (THTMLViewer *viewer : Viewers())
    viewer->SetViewImages(on);
}

void TFrameViewer::SetImageCacheCount(int v) {
  imageCacheCount = v;
  ApplyToAllViewers();
}

void TFrameViewer::SetNoSelect(bool v) {
  noSelect = v;
  ApplyToAllViewers();
}

void TFrameViewer::SetDefaultCursorSlot(int slot) {
  defaultCursorSlot = slot;
  ApplyToAllViewers();
}

// ---- tree and events -----------------------------------------------------

QList<TFrameViewer::Frame *> TFrameViewer::FrameList() const {
  QList<Frame *> list;
  std::function<void(Frame *)> walk = [&](Frame *frame) {
    list.append(frame);
    for (auto &child : frame->children)
      walk(child.get());
  };
  walk(top.get());
  return list;
}

TFrameViewer::Frame *TFrameViewer::FrameOfViewer(const THTMLViewer *viewer) const {
  if (!viewer)
    return nullptr;
  for (Frame *frame : FrameList())
    if (frame->viewer == viewer && !frame->isFrameset)
      return frame;
  return nullptr;
}

TFrameViewer::Frame *TFrameViewer::FrameAtPath(const QList<int> &path) const {
  Frame *frame = top.get();
  for (int index : path) {
    if (index < 0 || index >= int(frame->children.size()))
      return nullptr;
    frame = frame->children[size_t(index)].get();
  }
  return frame;
}

QList<int> TFrameViewer::PathOf(const Frame *frame) const {
  QList<int> path;
  for (const Frame *f = frame; f && f->parent; f = f->parent) {
    for (size_t i = 0; i < f->parent->children.size(); ++i)
      if (f->parent->children[i].get() == f) {
        path.prepend(int(i));
        break;
      }
  }
  return path;
}

void TFrameViewer::SoundStop() {
  if (OnSoundRequest)
    OnSoundRequest(this, QString(), 0, true);
}

void TFrameViewer::HistoryChanged() {
  if (OnHistoryChange)
    OnHistoryChange(this);
}

bool TFrameViewer::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseMove && qobject_cast<QSplitterHandle *>(watched)) {
    auto *move = static_cast<QMouseEvent *>(event);
    const QPoint at = static_cast<QWidget *>(watched)->mapTo(this, move->position().toPoint());
    if (OnMouseMove && !destroying)
      OnMouseMove(this, move->modifiers(), at.x(), at.y());
  }
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto *viewer = qobject_cast<THTMLViewer *>(watched);
    if (viewer && FrameOfViewer(viewer))
      focused = viewer;
  }
  return QWidget::eventFilter(watched, event);
}

void TFrameViewer::mouseMoveEvent(QMouseEvent *event) {
  if (OnMouseMove)
    OnMouseMove(this, event->modifiers(), int(event->position().x()), int(event->position().y()));
  QWidget::mouseMoveEvent(event);
}
