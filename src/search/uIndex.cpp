#include "search/uIndex.h"

#include "links/Global.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Rows as high as the font needs: a row of the designed height cuts the dots
// of capital umlauts ("Über") in the fonts used here.
int RowHeight(const QFontMetrics &metrics) { return qMax(18, metrics.height() + 6); }

class RoomyRows : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(qMax(size.height(), option.fontMetrics.height() + 4));
    return size;
  }
};

struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TIndexForm::TIndexForm(IndexFormHost h, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), host(std::move(h)) {
  setWindowTitle(QStringLiteral("Schnellsuche"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(470, 280);

  auto *splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setHandleWidth(6);
  splitter->setChildrenCollapsible(false);

  auto *left = new QWidget(splitter);
  left->setMinimumWidth(80);
  auto *leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  auto *keywordsLabel = new QLabel(QStringLiteral("Schlüsselwörter:"), left);
  keywordsLabel->setFixedHeight(18);
  theList = new QListView(left);
  Keywords = new QuickSearchKeywordModel(index, theList);
  theList->setModel(Keywords);
  theList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  theList->setItemDelegate(new RoomyRows(theList));
  theList->setUniformItemSizes(true);
  theList->setFrameShape(QFrame::NoFrame);
  CapitalsOnly = new QCheckBox(QStringLiteral("Nur Substantive"), left);
  CapitalsOnly->setFixedHeight(22);
  leftLayout->addWidget(keywordsLabel);
  leftLayout->addWidget(theList, 1);
  leftLayout->addWidget(CapitalsOnly);

  Panel2 = new QWidget(splitter);
  Panel2->setMinimumWidth(80);
  auto *termLabel = new QLabel(QStringLiteral("Suchbegriff:"), Panel2);
  termLabel->move(6, 4);
  SearchEdit = new QLineEdit(Panel2);
  SearchEdit->setGeometry(6, 18, 214, 21);
  ImmediateLoad = new QCheckBox(QStringLiteral("Ergebnisse sofort anzeigen"), Panel2);
  ImmediateLoad->move(6, 43);
  ImmediateLoad->adjustSize();
  auto *resultsLabel = new QLabel(QStringLiteral("Ergebnisse:"), Panel2);
  resultsLabel->move(6, 66);
  SelectFile = new QTableView(Panel2);
  Results = new QuickSearchResultModel(index, SelectFile);
  SelectFile->setModel(Results);
  SelectFile->move(6, 83);
  SelectFile->verticalHeader()->hide();
  SelectFile->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  SelectFile->verticalHeader()->setDefaultSectionSize(RowHeight(SelectFile->fontMetrics()));
  SelectFile->setShowGrid(false);
  SelectFile->setSelectionBehavior(QAbstractItemView::SelectRows);
  SelectFile->setSelectionMode(QAbstractItemView::SingleSelection);
  SelectFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SelectFile->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SelectFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SelectFile->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SelectFile->setFrameShape(QFrame::NoFrame);

  splitter->addWidget(left);
  splitter->addWidget(Panel2);
  splitter->setSizes({129, 470 - 129 - 6});
  splitter->setStretchFactor(1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  SyncTimer.setInterval(200);
  SyncTimer.setSingleShot(true);
  connect(&SyncTimer, &QTimer::timeout, this, [this] { SyncTimerTimer(); });
  connect(CapitalsOnly, &QCheckBox::clicked, this, [this] {
    BusyCursor busy;
    LoadKeywords();
  });
  connect(theList->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
    if (!filling && current.row() >= 0)
      theListClick();
  });
  connect(theList, &QListView::clicked, this, [this] {
    if (!filling)
      theListClick();
  });
  connect(SelectFile->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &current, const QModelIndex &previous) {
            const int row = current.row();
            if (filling || row < 0 || row == previous.row())
              return;
            openedByCurrentChange = true;
            SelectFileClick();
          });
  connect(SelectFile, &QTableView::clicked, this, [this] {
    if (filling)
      return;
    if (openedByCurrentChange)
      openedByCurrentChange = false;
    else
      SelectFileClick();
  });
  SearchEdit->installEventFilter(this);
  Panel2->installEventFilter(this);
}

void TIndexForm::Toggle() {
  if (isVisible())
    hide();
  else
    show();
  if (host.VisibilityChanged)
    host.VisibilityChanged(isVisible());
}

void TIndexForm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!event->spontaneous())
    FormShow();
}

void TIndexForm::closeEvent(QCloseEvent *event) {
  event->ignore();
  hide();
  if (host.VisibilityChanged)
    host.VisibilityChanged(false);
}

bool TIndexForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == SearchEdit) {
    if (event->type() == QEvent::KeyPress)
      SyncTimer.stop();
    else if (event->type() == QEvent::KeyRelease)
      SyncTimer.start();
  } else if (watched == Panel2 && event->type() == QEvent::Resize) {
    Panel2Resize();
  }
  return QWidget::eventFilter(watched, event);
}

void TIndexForm::FormShow() {
  ImmediateLoad->setChecked(host.ImmediateUpdate);
  if (QScreen *screen = this->screen())
    setGeometry(screen->geometry().width() - 470, 0, 470, 280);
  BusyCursor busy;
  // The grid's rows point into the index, which is read afresh.
  filling = true;
  Results->Clear();
  filling = false;
  try {
    index.Load(IndexPaths::In(host.IndexFolder));
  } catch (const LumarixError &) {
    // A disc without (a complete) index: say so instead of an I/O error.
    index.Clear();
    LoadKeywords();
    AppPrompts().ShowMessage(QStringLiteral("Index-Datenbank konnte nicht geladen werden!"));
    return;
  }
  LoadKeywords();
  if (!CurrentKeyword.isEmpty()) { // the rows shown before, as the index now holds them
    filling = true;
    Results->SetHits(index.Hits(CurrentKeyword));
    filling = false;
  }
}

void TIndexForm::LoadKeywords() {
  filling = true;
  Keywords->Reload(CapitalsOnly->isChecked());
  SetKeywordRow(-1);
  filling = false;
}

void TIndexForm::SetKeywordRow(int row) {
  theList->setCurrentIndex(row < 0 ? QModelIndex() : Keywords->index(row));
  if (row >= 0)
    theList->scrollTo(Keywords->index(row));
}

void TIndexForm::theListClick() {
  const QModelIndex item = theList->currentIndex();
  if (!item.isValid())
    return;
  BusyCursor busy;
  CurrentKeyword = item.data().toString();
  filling = true;
  Results->SetHits(index.Hits(CurrentKeyword));
  const bool any = Results->rowCount() > 0;
  if (any)
    SelectFile->setCurrentIndex(Results->index(0, 0));
  filling = false;
  openedByCurrentChange = false;
  if (any && ImmediateLoad->isChecked())
    SelectFileClick();
}

void TIndexForm::SelectFileClick() {
  const int row = SelectFile->currentIndex().row();
  if (row < 0 || row >= Results->rowCount())
    return;
  const QString file = DocumentPath(host.RootFolder, Results->Text(row, 0));
  if (!Files::FileExists(file))
    return;
  const QString resolved = Files::Resolve(file);
  if (host.LoadPageInFrame)
    host.LoadPageInFrame(host.Target, resolved);
  if (host.FindInTarget)
    host.FindInTarget(host.Target, CurrentKeyword);
  activateWindow();
}

void TIndexForm::SyncTimerTimer() {
  const QString text = TrimBlanks(SearchEdit->text());
  if (!text.isEmpty()) {
    const int found = Keywords->FindPrefix(text);
    if (found >= 0) {
      filling = true;
      SetKeywordRow(found);
      filling = false;
      theListClick();
    }
  }
  SyncTimer.stop();
}

void TIndexForm::Panel2Resize() {
  const int left = SelectFile->x();
  SelectFile->resize(Panel2->width() - 2 * left, Panel2->height() - SelectFile->y() - 6);
  const int w = SelectFile->width();
  if (w <= 100) {
    for (int c = 0; c < 3; ++c)
      SelectFile->setColumnWidth(c, w / 3);
  } else {
    SelectFile->setColumnWidth(0, (w - 50) / 2);
    SelectFile->setColumnWidth(1, (w - 50) / 2);
    SelectFile->setColumnWidth(2, 50);
  }
}
