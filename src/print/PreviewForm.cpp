#include "print/PreviewForm.h"

#include "engines/html/THTMLViewer.h"
#include "platform/Prompts.h"
#include "print/Gopage.h"
#include "print/PaperJob.h"
#include "print/PrintStatusForm.h"
#include "print/PrinterDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ZoomCursorSlot = 40;

// A magnifying glass with a plus, hot spot in the middle of the glass.
QCursor ZoomCursor() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 4));
  p.drawEllipse(QPointF(12, 12), 8, 8);
  p.drawLine(QPointF(18, 18), QPointF(28, 28));
  p.setPen(QPen(Qt::black, 2));
  p.drawEllipse(QPointF(12, 12), 8, 8);
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(QPointF(18, 18), QPointF(28, 28));
  p.setPen(QPen(Qt::black, 1.5));
  p.drawLine(QPointF(8, 12), QPointF(16, 12));
  p.drawLine(QPointF(12, 8), QPointF(12, 16));
  p.end();
  return QCursor(pm, 12, 12);
}

QToolButton *Tool(QWidget *parent, const char *name, const QString &hint, QStyle::StandardPixmap icon,
                  const QString &text = {}) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  if (text.isEmpty())
    b->setIcon(parent->style()->standardIcon(icon));
  else
    b->setText(text);
  return b;
}

QLabel *Sunken(QWidget *parent, const char *name, int width, const QString &hint) {
  auto *l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setToolTip(hint);
  if (width > 0)
    l->setFixedWidth(width);
  return l;
}

} // namespace

// The two paint areas share one paint handler; the first also zooms.
class TPreviewForm::PageArea : public QWidget {
public:
  PageArea(TPreviewForm &form, QWidget *parent) : QWidget(parent), form(form) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    form.PaintArea(p, this);
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (this == form.PB1 && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton))
      form.ZoomAt(e->position().toPoint(), e->button());
  }

private:
  TPreviewForm &form;
};

TPreviewForm::TPreviewForm(QWidget *owner, THTMLViewer &viewer, QPrinter &printer, bool &aborted)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                         Qt::WindowCloseButtonHint),
      viewer(viewer), printer(printer) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QStringLiteral("Druckvorschau"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  // Maximised; without a window manager the state alone does not size it.
  if (QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    setGeometry(screen->availableGeometry());
  setWindowState(Qt::WindowMaximized);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Top tool bar.
  auto *top = new QWidget(this);
  top->setObjectName(QStringLiteral("ToolBar"));
  top->setFixedHeight(35);
  auto *tl = new QHBoxLayout(top);
  tl->setContentsMargins(4, 2, 4, 2);
  tl->setSpacing(4);
  PrintBut = new QPushButton(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("&Drucken"), top);
  PrintBut->setObjectName(QStringLiteral("PrintBut"));
  PrintBut->setToolTip(QStringLiteral("Aktuelles Dokument drucken"));
  PrintBut->setFixedWidth(75);
  PrintBut->setAutoDefault(false);
  PrevPageBut = Tool(top, "PrevPageBut", QStringLiteral("Zur vorherigen Seite gehen"), QStyle::SP_ArrowBack);
  PrevPageBut->setEnabled(false);
  NextPageBut = Tool(top, "NextPageBut", QStringLiteral("Zur nächsten Seite gehen"), QStyle::SP_ArrowForward);
  ZoomBox = new QComboBox(top);
  ZoomBox->setObjectName(QStringLiteral("ZoomBox"));
  ZoomBox->addItems(PreviewZoomItems());
  ZoomBox->setFixedWidth(103);
  FitPageBut = Tool(top, "FitPageBut", QStringLiteral("Ganze Seite"), QStyle::SP_TitleBarMaxButton);
  FitWidthBut = Tool(top, "FitWidthBut", QStringLiteral("Seitenbreite"), QStyle::SP_ToolBarHorizontalExtensionButton);
  FitPageBut->setCheckable(true);
  FitWidthBut->setCheckable(true);
  GridBut = Tool(top, "GridBut", QStringLiteral("Raster zeigen"), QStyle::SP_FileDialogListView);
  GridBut->setCheckable(true);
  UnitsBox = new QComboBox(top);
  UnitsBox->setObjectName(QStringLiteral("UnitsBox"));
  UnitsBox->addItems({QStringLiteral("Zoll"), QStringLiteral("Zentimeter")});
  UnitsBox->setFixedWidth(81);
  ZoomCursorBut = Tool(top, "ZoomCursorBut", QStringLiteral("Vergrößerungsmodus"), QStyle::SP_FileDialogContentsView);
  ZoomCursorBut->setCheckable(true);
  ZoomCursorBut->setChecked(true);
  OnePageBut =
      Tool(top, "OnePageBut", QStringLiteral("Eine Seite zeigen"), QStyle::SP_CustomBase, QStringLiteral("&1"));
  TwoPageBut =
      Tool(top, "TwoPageBut", QStringLiteral("Zwei Seiten zeigen"), QStyle::SP_CustomBase, QStringLiteral("&2"));
  OnePageBut->setCheckable(true);
  TwoPageBut->setCheckable(true);
  TwoPageBut->setChecked(true);
  auto *pages = new QButtonGroup(this);
  pages->addButton(OnePageBut);
  pages->addButton(TwoPageBut);
  CloseBut = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Schließen"), top);
  CloseBut->setObjectName(QStringLiteral("CloseBut"));
  CloseBut->setToolTip(QStringLiteral("Druckvorschau beenden"));
  CloseBut->setFixedWidth(75);
  CloseBut->setAutoDefault(false);
  for (QWidget *w :
       std::initializer_list<QWidget *>{PrintBut, PrevPageBut, NextPageBut, ZoomBox, FitPageBut, FitWidthBut, GridBut,
                                        UnitsBox, ZoomCursorBut, OnePageBut, TwoPageBut, CloseBut})
    tl->addWidget(w);
  tl->addStretch(1);
  layout->addWidget(top);

  // Between the bars: the grey container with the white pages.
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->horizontalScrollBar()->setTracking(true);
  ScrollBox1->verticalScrollBar()->setTracking(true);
  ContainPanel = new QWidget;
  ContainPanel->setObjectName(QStringLiteral("ContainPanel"));
  ContainPanel->setAutoFillBackground(true);
  QPalette grey = ContainPanel->palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  ContainPanel->setPalette(grey);
  const QString pageHint =
      QStringLiteral("Page View.  With Zoom Tool, left or right click to zoom in/out.  Click && drag with Hand Tool "
                     "to pan.");
  auto makePage = [&](const char *panelName, const char *areaName, QWidget *&area) {
    auto *panel = new QFrame(ContainPanel);
    panel->setObjectName(QLatin1String(panelName));
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    area = new PageArea(*this, panel);
    area->setObjectName(QLatin1String(areaName));
    area->setToolTip(pageHint);
    return panel;
  };
  PagePanel = makePage("PagePanel", "PB1", PB1);
  PagePanel2 = makePage("PagePanel2", "PB2", PB2);
  PagePanel2->hide();
  ScrollBox1->setWidget(ContainPanel);
  ScrollBox1->viewport()->installEventFilter(this);
  layout->addWidget(ScrollBox1, 1);

  // Bottom status bar.
  auto *bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("StatusBar"));
  bottom->setFixedHeight(28);
  bottom->setFont(QFont(QStringLiteral("Arial"), 9));
  auto *bl = new QHBoxLayout(bottom);
  bl->setContentsMargins(2, 2, 2, 2);
  bl->setSpacing(2);
  FirstPageSpeed = Tool(bottom, "FirstPageSpeed", QStringLiteral("Erste Seite"), QStyle::SP_MediaSkipBackward);
  PrevPageSpeed = Tool(bottom, "PrevPageSpeed", QStringLiteral("Vorherige Seite"), QStyle::SP_MediaSeekBackward);
  NextPageSpeed = Tool(bottom, "NextPageSpeed", QStringLiteral("Nächste Seite"), QStyle::SP_MediaSeekForward);
  LastPageSpeed = Tool(bottom, "LastPageSpeed", QStringLiteral("Letzte Seite"), QStyle::SP_MediaSkipForward);
  PageNumSpeed = Tool(bottom, "PageNumSpeed", QStringLiteral("Seite auswählen"), QStyle::SP_FileDialogDetailedView);
  CurPageLabel = Sunken(bottom, "CurPageLabel", 101, QStringLiteral("Displays the Current Page of the Document"));
  ZoomLabel = Sunken(bottom, "ZoomLabel", 88, QStringLiteral("Displays the Current Zoom Level (100% = normal)"));
  HintLabel = Sunken(bottom, "HintLabel", 0, QStringLiteral("Displays Help for the object beneath the mouse"));
  for (QWidget *w : std::initializer_list<QWidget *>{FirstPageSpeed, PrevPageSpeed, NextPageSpeed, LastPageSpeed,
                                                     PageNumSpeed, CurPageLabel, ZoomLabel})
    bl->addWidget(w);
  bl->addWidget(HintLabel, 1);
  layout->addWidget(bottom);

  // Behaviour.
  connect(PrintBut, &QPushButton::clicked, this, [this] { PrintButClick(); });
  connect(CloseBut, &QPushButton::clicked, this, [this] { close(); });
  auto next = [this] {
    if (currentPage + 1 < PageCount())
      ShowPage(currentPage + 1);
    UpdateNavigation();
  };
  auto prev = [this] {
    if (currentPage > 0)
      ShowPage(currentPage - 1);
    UpdateNavigation();
  };
  connect(NextPageBut, &QToolButton::clicked, this, next);
  connect(NextPageSpeed, &QToolButton::clicked, this, next);
  connect(PrevPageBut, &QToolButton::clicked, this, prev);
  connect(PrevPageSpeed, &QToolButton::clicked, this, prev);
  connect(FirstPageSpeed, &QToolButton::clicked, this, [this] {
    ShowPage(0);
    UpdateNavigation();
  });
  connect(LastPageSpeed, &QToolButton::clicked, this, [this] {
    ShowPage(qMax(0, PageCount() - 1));
    UpdateNavigation();
  });
  connect(PageNumSpeed, &QToolButton::clicked, this, [this] { PageNumSpeedClick(); });
  connect(ZoomBox, &QComboBox::activated, this, [this] { ZoomBoxChange(); });
  // Either may be released: a click on the pressed one leaves no fit.
  connect(FitPageBut, &QToolButton::clicked, this, [this](bool down) {
    if (!down)
      return;
    ZoomBox->setCurrentIndex(ZoomWholePage);
    ZoomBoxChange();
  });
  connect(FitWidthBut, &QToolButton::clicked, this, [this](bool down) {
    if (!down)
      return;
    ZoomBox->setCurrentIndex(ZoomPageWidth);
    ZoomBoxChange();
  });
  connect(GridBut, &QToolButton::toggled, this, [this] { RepaintPages(); });
  connect(UnitsBox, &QComboBox::currentIndexChanged, this, [this] {
    if (GridBut->isChecked())
      RepaintPages();
  });
  connect(ZoomCursorBut, &QToolButton::clicked, this, [this] { ZoomCursorBut->setChecked(true); });
  connect(TwoPageBut, &QToolButton::clicked, this, [this] {
    ZoomBox->setCurrentIndex(ZoomWholePage);
    LayoutPages();
  });
  connect(OnePageBut, &QToolButton::pressed, this, [this] {
    OnePageBut->setChecked(true);
    LayoutPages();
  });
  connect(OnePageBut, &QToolButton::released, this, [this] {
    ZoomBox->setCurrentIndex(ZoomWholePage);
    LayoutPages();
  });

  // Creation: zoom "Ganze Seite", the zoom cursor, then the formatting.
  ZoomBox->setCurrentIndex(ZoomWholePage);
  THTMLViewer::SetCursorSlot(ZoomCursorSlot, ZoomCursor());
  PB1->setCursor(THTMLViewer::CursorSlot(ZoomCursorSlot));
  PB2->setCursor(THTMLViewer::CursorSlot(ZoomCursorSlot));
  darken = DarkensPaleText(viewer);
  TPrnStatusForm status(this);
  status.RunPreviewFormatting(viewer, printer, recording, aborted);
}

TPreviewForm::~TPreviewForm() { SetHintHandler(false); }

PreviewPaper TPreviewForm::Paper() const {
  PreviewPaper paper;
  paper.size = recording.PaperSize;
  paper.dpiX = recording.DpiX;
  paper.dpiY = recording.DpiY;
  // Nothing formatted (an empty document): the printer's paper all the same.
  if (paper.dpiX <= 0 || paper.size.isEmpty()) {
    paper.size = printer.paperRect(QPrinter::DevicePixel).size();
    paper.dpiX = paper.dpiY = printer.resolution();
  }
  return paper;
}

void TPreviewForm::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (e->spontaneous())
    return;
  ShowPage(0);
  SetHintHandler(true);
  UnitsBox->setCurrentIndex(1);
  UpdateNavigation();
  LayoutPages();
}

void TPreviewForm::done(int result) {
  SetHintHandler(false);
  QDialog::done(result);
}

void TPreviewForm::SetHintHandler(bool on) {
  if (on == hintHandler)
    return;
  hintHandler = on;
  if (on)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool TPreviewForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize)
    LayoutPages();
  if (hintHandler && (event->type() == QEvent::Enter || event->type() == QEvent::Leave) && watched->isWidgetType()) {
    // The hint of the control under the mouse, as the status bar shows it.
    auto *w = static_cast<QWidget *>(watched);
    if (w->window() == this) {
      QString hint;
      if (event->type() == QEvent::Enter)
        for (QWidget *c = w; c && c != this && hint.isEmpty(); c = c->parentWidget())
          hint = c->toolTip();
      HintLabel->setText(hint);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TPreviewForm::ShowPage(int n) {
  currentPage = n;
  CurPageLabel->setText(QStringLiteral("Seite %1 von %2").arg(n + 1).arg(PageCount()));
  RepaintPages();
}

void TPreviewForm::UpdateNavigation() {
  const bool hasNext = currentPage + 1 < PageCount();
  const bool hasPrev = currentPage > 0;
  NextPageBut->setEnabled(hasNext);
  NextPageSpeed->setEnabled(hasNext);
  LastPageSpeed->setEnabled(hasNext);
  PrevPageBut->setEnabled(hasPrev);
  PrevPageSpeed->setEnabled(hasPrev);
  FirstPageSpeed->setEnabled(hasPrev);
  PageNumSpeed->setEnabled(PageCount() > 1);
}

void TPreviewForm::RepaintPages() {
  PB1->update();
  PB2->update();
}

void TPreviewForm::ZoomBoxChange() {
  // Twice: scroll bars that come or go change the room of the second pass.
  LayoutPages();
  LayoutPages();
}

void TPreviewForm::LayoutPages() {
  if (ZoomBox->currentIndex() < 0)
    ZoomBox->setCurrentIndex(ZoomWholePage);
  const int item = ZoomBox->currentIndex();
  FitPageBut->setChecked(item == ZoomWholePage);
  FitWidthBut->setChecked(item == ZoomPageWidth);
  const PreviewPaper paper = Paper();
  const int ppi = logicalDpiY();
  const QSize client = ScrollBox1->viewport()->size();
  zoom = PreviewZoomFor(item, zoom, client, ppi, paper);
  if (item != ZoomWholePage)
    OnePageBut->setChecked(true);
  const bool two = TwoPageBut->isChecked();
  const PreviewPlacement place = PlacePreviewPanels(zoom, two, client, ScrollBox1->size(), ppi, paper);
  PagePanel->setGeometry(QRect(place.first, place.page));
  PB1->setGeometry(QRect(QPoint(0, 0), place.page));
  PagePanel2->setVisible(two);
  PagePanel2->setGeometry(QRect(place.second, place.page));
  PB2->setGeometry(QRect(QPoint(0, 0), place.page));
  ContainPanel->resize(place.container);
  const Qt::ScrollBarPolicy bars = place.scrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  ScrollBox1->setHorizontalScrollBarPolicy(bars);
  ScrollBox1->setVerticalScrollBarPolicy(bars);
  ZoomLabel->setText(PreviewZoomLabel(zoom));
}

void TPreviewForm::ZoomAt(const QPoint &pos, Qt::MouseButton button) {
  const float fx = PB1->width() > 0 ? float(pos.x()) / float(PB1->width()) : 0.f;
  const float fy = PB1->height() > 0 ? float(pos.y()) / float(PB1->height()) : 0.f;
  zoom = button == Qt::LeftButton ? zoom * 1.5 : zoom / 1.5;
  ZoomBox->setCurrentIndex(ZoomUser);
  LayoutPages();
  ScrollBox1->horizontalScrollBar()->setValue(int(PB1->width() * fx) - ScrollBox1->width() / 2);
  ScrollBox1->verticalScrollBar()->setValue(int(PB1->height() * fy) - ScrollBox1->height() / 2);
}

void TPreviewForm::PaintArea(QPainter &p, const QWidget *area) {
  p.fillRect(area->rect(), Qt::white);
  const int page = area == PB1 ? currentPage : currentPage + 1;
  if (area == PB2 && !TwoPageBut->isChecked())
    return;
  const PreviewPaper paper = Paper();
  if (paper.size.isEmpty())
    return;
  // Paper dots onto the area, each axis on its own.
  const QSizeF scale(area->width() / paper.size.width(), area->height() / paper.size.height());
  if (page >= 0 && page < PageCount()) {
    // Pages that fit a modest picture are replayed once per size: page turns
    // in two-page mode and the grid then replay at most one page.
    const qreal dpr = area->devicePixelRatioF();
    const QSize pixels = (QSizeF(area->size()) * dpr).toSize();
    if (qint64(pixels.width()) * pixels.height() <= 2 * 1024 * 1024) {
      QPixmap shown;
      for (const ShownPage &c : shownPages)
        if (c.page == page && c.pixmap.size() == pixels)
          shown = c.pixmap;
      if (shown.isNull()) {
        shown = QPixmap(pixels);
        shown.fill(Qt::white);
        QPainter pp(&shown);
        pp.scale(scale.width() * dpr, scale.height() * dpr);
        PlayPage(pp, recording, page, darken);
        pp.end();
        shown.setDevicePixelRatio(dpr);
        shownPages.prepend({page, shown});
        while (shownPages.size() > 3)
          shownPages.removeLast();
      }
      p.drawPixmap(0, 0, shown);
    } else {
      p.save();
      p.scale(scale.width(), scale.height());
      PlayPage(p, recording, page, darken);
      p.restore();
    }
  }
  p.save();
  p.scale(scale.width(), scale.height());
  if (GridBut->isChecked()) {
    const bool cm = UnitsBox->currentIndex() == 1;
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0));
    p.setClipping(false);
    for (int x : PreviewGridLines(paper.size.width(), paper.dpiX, cm))
      p.drawLine(QPointF(x, 0), QPointF(x, paper.size.height()));
    for (int y : PreviewGridLines(paper.size.height(), paper.dpiY, cm))
      p.drawLine(QPointF(0, y), QPointF(paper.size.width(), y));
  }
  p.restore();
}

void TPreviewForm::PageNumSpeedClick() {
  TGoPageForm form(PageCount(), currentPage + 1, this);
  const int result = RunGoPage ? RunGoPage(form) : form.exec();
  if (result != 1)
    return;
  ShowPage(qBound(1, form.Value(), qMax(1, PageCount())) - 1);
  UpdateNavigation();
}

void TPreviewForm::PrintButClick() {
  const int count = PageCount();
  PrintRangeChoice range;
  range.minPage = 1;
  range.maxPage = qMax(1, count);
  range.fromPage = qBound(1, printFromPage, range.maxPage);
  range.toPage = range.maxPage;
  TPrnStatusForm status(this);
  // Without a print queue only a PDF file can be printed: it stays on offer.
  if (!AppPrinterDialogs().Print(printer, this, &range, !AnyPrintQueue()))
    return;
  printFromPage = range.fromPage;
  const int first = range.chosen ? range.fromPage : 1;
  const int last = range.chosen ? range.toPage : count;
  bool cancelled = false;
  const PaperJobResult result = status.RunPrinting(viewer, printer, first, last, cancelled);
  if (!result.error.isEmpty())
    AppPrompts().Error(result.error);
}
