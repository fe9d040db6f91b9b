#include "BookmarkTree.h"

#include "Global.h"
#include "StoreSaver.h"
#include "engines/html/TFrameViewer.h"
#include "platform/Files.h"
#include "platform/Prompts.h"
#include "platform/UserStore.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int KindRole = Qt::UserRole + 1;

// A page with a red ribbon; the root shows a stack of them.
QIcon DrawnBookmark(bool stack) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0x4d, 0x4d, 0x4d);
  const auto sheet = [&](const QRectF &r) {
    p.setPen(QPen(ink, 1.5));
    p.setBrush(QColor(0xfb, 0xfb, 0xfb));
    p.drawRect(r);
    p.setPen(QPen(QColor(0xa0, 0xa4, 0xaa), 1.5));
    for (qreal y = r.top() + 9; y < r.bottom() - 3; y += 4)
      p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 9, y));
  };
  if (stack)
    sheet(QRectF(9, 2, 18, 24));
  const QRectF page = stack ? QRectF(4, 6, 18, 24) : QRectF(6, 3, 20, 26);
  sheet(page);
  QPainterPath ribbon;
  const qreal x = page.right() - 8;
  ribbon.moveTo(x, page.top());
  ribbon.lineTo(x + 5, page.top());
  ribbon.lineTo(x + 5, page.top() + 12);
  ribbon.lineTo(x + 2.5, page.top() + 9);
  ribbon.lineTo(x, page.top() + 12);
  ribbon.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd0, 0x30, 0x30));
  p.drawPath(ribbon);
  p.end();
  return QIcon(pixmap);
}

} // namespace

QString BookmarkTargetFrame(const QString &targetFrame, const QString &pageBaseTarget) {
  return targetFrame.isEmpty() ? pageBaseTarget : targetFrame;
}

BookmarkTree::BookmarkTree(QTreeWidget *treeWidget, TFrameViewer *pageView, const QString &target,
                           StoreSaver &storeSaver, QObject *parent)
    : QObject(parent), tree(treeWidget), view(pageView), targetFrame(target), saver(storeSaver) {
  images[0] = DrawnBookmark(true);
  images[1] = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  images[2] = DrawnBookmark(false);

  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  // The selection shows also while the page view has the focus.
  QPalette palette = tree->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  tree->setPalette(palette);

  PopupTv = new QMenu(tree);
  PopupTv->setObjectName(QStringLiteral("PopupTv"));
  mnuNewFolder = PopupTv->addAction(QStringLiteral("Neuer Ordner"));
  mnuNewEntry = PopupTv->addAction(QStringLiteral("Neuer Eintrag"));
  N2 = PopupTv->addSeparator();
  mnuExpand = PopupTv->addAction(QStringLiteral("Untergeordnete Knoten zeigen"));
  N3 = PopupTv->addSeparator();
  mnuDelete = PopupTv->addAction(QStringLiteral("Löschen"));
  mnuNewEntry->setVisible(false);
  mnuNewFolder->setIcon(images[1]);
  mnuNewEntry->setIcon(images[2]);
  connect(mnuNewFolder, &QAction::triggered, this, [this] { mnuNewFolderClick(); });
  connect(mnuNewEntry, &QAction::triggered, this, [this] { mnuNewEntryClick(); });
  connect(mnuExpand, &QAction::triggered, this, [this] { mnuExpandClick(); });
  connect(mnuDelete, &QAction::triggered, this, [this] { mnuDeleteClick(); });

  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    PopupTvPopup();
    PopupTv->popup(tree->viewport()->mapToGlobal(at));
  });
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { tvFavDblClick(); });

  LoadBookmarks();
}

BookmarkTree::~BookmarkTree() {
  if (tree) {
    tree->setContextMenuPolicy(Qt::DefaultContextMenu);
    delete PopupTv;
  }
}

// ---------------------------------------------------------------- nodes

BookmarkNode::Kind BookmarkTree::NodeKind(const QTreeWidgetItem *node) {
  // The root the main window makes carries no kind yet; a top-level item is the root.
  const QVariant kind = node->data(0, KindRole);
  if (!kind.isValid())
    return node->parent() ? BookmarkNode::Kind::Folder : BookmarkNode::Kind::Root;
  return static_cast<BookmarkNode::Kind>(kind.toInt());
}

bool BookmarkTree::IsBookmarkNode(const QTreeWidgetItem *node) {
  return node && NodeKind(node) == BookmarkNode::Kind::Bookmark;
}

QString BookmarkTree::NodePath(const QTreeWidgetItem *node) { return node->data(0, PathRole).toString(); }

QTreeWidgetItem *BookmarkTree::Root() const {
  return tree && tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
}

QTreeWidgetItem *BookmarkTree::Selected() const { return tree ? tree->currentItem() : nullptr; }

QTreeWidgetItem *BookmarkTree::AddNode(QTreeWidgetItem *parent, BookmarkNode::Kind kind, const QString &name,
                                       const QString &path) {
  auto *node = new QTreeWidgetItem(QStringList(name));
  node->setIcon(0, images[static_cast<int>(kind)]);
  node->setData(0, KindRole, static_cast<int>(kind));
  if (kind == BookmarkNode::Kind::Bookmark)
    node->setData(0, PathRole, path);
  if (parent)
    parent->addChild(node);
  return node;
}

void BookmarkTree::AddChildren(QTreeWidgetItem *parent, const QList<BookmarkNode> &nodes) {
  QList<QTreeWidgetItem *> items;
  items.reserve(nodes.size());
  for (const BookmarkNode &n : nodes) {
    QTreeWidgetItem *item = AddNode(nullptr, n.kind, n.name, n.path);
    AddChildren(item, n.children);
    items.append(item);
  }
  parent->addChildren(items);
}

namespace {
QList<BookmarkNode> ChildNodes(const QTreeWidgetItem *parent) {
  QList<BookmarkNode> nodes;
  nodes.reserve(parent->childCount());
  for (int i = 0; i < parent->childCount(); ++i) {
    const QTreeWidgetItem *child = parent->child(i);
    BookmarkNode node;
    node.kind = BookmarkTree::NodeKind(child);
    if (node.kind == BookmarkNode::Kind::Root)
      node.kind = BookmarkNode::Kind::Folder;
    node.name = child->text(0);
    if (node.kind == BookmarkNode::Kind::Bookmark)
      node.path = BookmarkTree::NodePath(child);
    else
      node.children = ChildNodes(child);
    nodes.append(std::move(node));
  }
  return nodes;
}
} // namespace

QList<BookmarkNode> BookmarkTree::Nodes() const {
  const QTreeWidgetItem *root = Root();
  return root ? ChildNodes(root) : QList<BookmarkNode>();
}

int BookmarkTree::NodeCount() const {
  int count = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    ++count;
  return count;
}

bool BookmarkTree::NameTaken(const QString &name) const {
  if (NodeCount() <= 1)
    return false;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == name)
      return true;
  return false;
}

// ---------------------------------------------------------------- store

void BookmarkTree::LoadBookmarks() {
  QTreeWidgetItem *root = Root();
  if (!root) {
    root = AddNode(nullptr, BookmarkNode::Kind::Root, QStringLiteral("Lesezeichen"));
    tree->addTopLevelItem(root);
  }
  root->setIcon(0, images[0]);
  root->setData(0, KindRole, static_cast<int>(BookmarkNode::Kind::Root));
  qDeleteAll(root->takeChildren());
  const std::unique_ptr<QSettings> store = OpenUserStore();
  AddChildren(root, ReadBookmarks(*store));
  // The first level shows at once.
  root->setExpanded(true);
  tree->setCurrentItem(root);
}

bool BookmarkTree::SaveBookmarks() {
  const QList<BookmarkNode> nodes = Nodes();
  return saver.Save([&nodes](QSettings &store) { WriteBookmarks(store, nodes); });
}

// ---------------------------------------------------------------- handlers

void BookmarkTree::tvFavDblClick() {
  const QTreeWidgetItem *node = Selected();
  if (!IsBookmarkNode(node) || !view)
    return;
  const QString path = NodePath(node);
  if (path.isEmpty() || !Files::FileExists(path))
    return;
  view->LoadPageInFrame(BookmarkTargetFrame(targetFrame, view->PageBaseTarget()), Files::Resolve(path));
}

BookmarkMenuState BookmarkMenuRules(bool selected, bool bookmark, bool focusedViewer) {
  const bool container = selected && !bookmark;
  return {container, container && focusedViewer, container, selected};
}

BookmarkMenuState BookmarkTree::PopupTvPopup() {
  const QTreeWidgetItem *node = Selected();
  const BookmarkMenuState state = BookmarkMenuRules(node, IsBookmarkNode(node), view && view->FocusedViewer());
  mnuNewFolder->setEnabled(state.newFolder);
  mnuNewEntry->setEnabled(state.newEntry);
  mnuExpand->setEnabled(state.expand);
  mnuDelete->setEnabled(state.remove);
  return state;
}

void BookmarkTree::mnuNewFolderClick() {
  QTreeWidgetItem *parent = Selected();
  if (!parent || IsBookmarkNode(parent))
    return;
  const QString proposed = QStringLiteral("Neuer Ordner");
  // Cancel adds nothing.
  const std::optional<QString> answer = AppPrompts().Input(proposed, QStringLiteral("Name:"), proposed);
  if (!answer || TrimBlanks(*answer).isEmpty())
    return;
  if (NameTaken(*answer)) {
    AppPrompts().ShowMessage(
        QStringLiteral("Ein Ordner mit diesem Namen existiert bereits! Bitte geben Sie einen eindeutigen Namen ein."));
    return;
  }
  QTreeWidgetItem *folder = AddNode(parent, BookmarkNode::Kind::Folder, *answer);
  tree->setCurrentItem(folder);
  tree->scrollToItem(folder);
  SaveBookmarks();
}

void BookmarkTree::mnuNewEntryClick() {
  const THTMLViewer *viewer = view ? view->FocusedViewer() : nullptr;
  if (!viewer || viewer->ViewerFile().isEmpty())
    return;
  // Only a container takes the bookmark; a bookmark selected gives its folder.
  QTreeWidgetItem *parent = Selected();
  if (IsBookmarkNode(parent))
    parent = parent->parent();
  if (!parent)
    return;
  QString proposed = viewer->ViewerTitle();
  if (TrimBlanks(proposed).isEmpty())
    proposed = QStringLiteral("Neues Lesezeichen");
  const QString file = viewer->ViewerFile();
  const std::optional<QString> answer = AppPrompts().Input(proposed, QStringLiteral("Name:"), proposed);
  if (!answer || TrimBlanks(*answer).isEmpty())
    return;
  if (NameTaken(*answer)) {
    AppPrompts().ShowMessage(QStringLiteral(
        "Ein Lesezeichen mit diesem Namen existiert bereits! Bitte geben Sie einen eindeutigen Namen ein."));
    return;
  }
  AddNode(parent, BookmarkNode::Kind::Bookmark, *answer, file);
  parent->setExpanded(true); // shows where it went
  SaveBookmarks();
}

void BookmarkTree::mnuExpandClick() {
  if (QTreeWidgetItem *node = Selected())
    tree->expandRecursively(tree->indexFromItem(node));
}

void BookmarkTree::mnuDeleteClick() {
  QTreeWidgetItem *node = Selected();
  if (!node)
    return;
  delete node;
  SaveBookmarks();
}
