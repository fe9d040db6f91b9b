#pragma once
// The bookmark tree tvFav of the main window's bookmark panel: loading and
// saving it, its context menu PopupTv, new folders and bookmarks, opening a
// bookmark in the page view. Every change is written to the user store at
// once, so a run that does not end normally loses nothing.

#include "BookmarkStore.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class StoreSaver;
class TFrameViewer;

// Where a bookmark opens: the [Bookmark] TargetFrame when set, else the shown
// page's base target, else (empty) the whole page view.
QString BookmarkTargetFrame(const QString &targetFrame, const QString &pageBaseTarget);

// The context menu's entries as the selection and the page view allow them.
struct BookmarkMenuState {
  bool newFolder, newEntry, expand, remove;
};
BookmarkMenuState BookmarkMenuRules(bool selected, bool bookmark, bool focusedViewer);

class BookmarkTree : public QObject {
  Q_OBJECT
public:
  // Takes over the tree; its first top-level item (made when missing) is the
  // root "Lesezeichen". Loads the stored bookmarks below it. Not owned.
  BookmarkTree(QTreeWidget *tree, TFrameViewer *view, const QString &targetFrame, StoreSaver &saver,
               QObject *parent = nullptr);
  ~BookmarkTree() override;

  void LoadBookmarks();
  // Replaces the stored tree; a tree of the root alone (or none) leaves no
  // bookmarks stored. False when the store could not be written.
  bool SaveBookmarks();

  // ---- handlers
  void tvFavDblClick();
  // Also tells the rules applied (Qt disables the hidden "Neuer Eintrag" anyway).
  BookmarkMenuState PopupTvPopup();
  void mnuNewFolderClick();
  void mnuNewEntryClick(); // also "Zu Lesezeichen hinzufügen"
  void mnuExpandClick();
  void mnuDeleteClick();

  // ---- nodes
  static bool IsBookmarkNode(const QTreeWidgetItem *node);
  static BookmarkNode::Kind NodeKind(const QTreeWidgetItem *node);
  static QString NodePath(const QTreeWidgetItem *node);
  QTreeWidgetItem *Root() const;
  QTreeWidgetItem *Selected() const;
  QList<BookmarkNode> Nodes() const; // the root's children as plain data
  QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, BookmarkNode::Kind kind, const QString &name,
                           const QString &path = QString());

  // ---- components
  QMenu *PopupTv;
  QAction *mnuNewFolder, *mnuNewEntry, *N2, *mnuExpand, *N3, *mnuDelete;

private:
  bool NameTaken(const QString &name) const;
  int NodeCount() const;
  void AddChildren(QTreeWidgetItem *parent, const QList<BookmarkNode> &nodes);

  QPointer<QTreeWidget> tree;
  QPointer<TFrameViewer> view;
  QString targetFrame;
  StoreSaver &saver;
  QIcon images[3]; // imlTv: root, folder, bookmark
};
