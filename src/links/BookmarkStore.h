#pragma once
// The bookmark tree as plain data, and its place in the user store: the group
// "Bookmarks" stands for the root, a folder is a group inside its parent's,
// a bookmark a text value (name = its name, value = the page's path).
//
// Stored names carry their position ("3.Programme") so that names differing
// only in letter case stay two entries and the order comes back; "%", "/" and
// "\" are written as %25, %2F and %5C so a name never becomes nested groups.
// A folder's group always holds the value "." (empty), so empty folders are
// kept. Names without a position (written by hand) are taken as they stand.

#include <QList>
#include <QString>

class QSettings;

struct BookmarkNode {
  enum class Kind { Root = 0, Folder = 1, Bookmark = 2 }; // also the image index
  Kind kind = Kind::Folder;
  QString name;
  QString path; // bookmarks only
  QList<BookmarkNode> children;
};

// The stored name of the entry at `position` (from 1) in its container, and back.
QString BookmarkStoreKey(int position, const QString &name);
struct BookmarkStoreName {
  qint64 position; // -1 for a name without one
  QString name;
};
BookmarkStoreName ParseBookmarkStoreKey(const QString &key);

// The folders and bookmarks below the root: within each container the folders
// before the bookmarks, each kind in stored order. Values that are no text are
// left out.
QList<BookmarkNode> ReadBookmarks(QSettings &store);

// Replaces everything under "Bookmarks" by these nodes (the root's children).
// Without any, the group is removed.
void WriteBookmarks(QSettings &store, const QList<BookmarkNode> &children);

// The root's group, and the value every folder's group holds.
inline const char *const BookmarkStoreGroup = "Bookmarks";
inline const char *const BookmarkFolderMark = ".";
