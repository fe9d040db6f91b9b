#include "BookmarkStore.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

QString EscapeName(const QString &name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    if (c == '%')
      out += QLatin1String("%25");
    else if (c == '/')
      out += QLatin1String("%2F");
    else if (c == '\\')
      out += QLatin1String("%5C");
    else
      out += c;
  }
  return out;
}

QString UnescapeName(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QStringView code = QStringView(text).mid(i + 1, 2);
    if (text[i] == '%' && code.size() == 2) {
      if (code.compare(QLatin1String("25"), Qt::CaseInsensitive) == 0) {
        out += '%';
        i += 2;
        continue;
      }
      if (code.compare(QLatin1String("2F"), Qt::CaseInsensitive) == 0) {
        out += '/';
        i += 2;
        continue;
      }
      if (code.compare(QLatin1String("5C"), Qt::CaseInsensitive) == 0) {
        out += '\\';
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A stored value as a page path; false for values that are no text.
bool ValueText(const QVariant &value, QString &text) {
  switch (value.typeId()) {
  case QMetaType::QString: text = value.toString(); return true;
  case QMetaType::QStringList: text = value.toStringList().join(QLatin1String(", ")); return true;
  case QMetaType::QByteArray: text = QString::fromUtf8(value.toByteArray()); return true;
  default: return false;
  }
}

struct Entry {
  BookmarkStoreName name;
  QString key;
};

QList<Entry> Sorted(const QStringList &keys) {
  QList<Entry> entries;
  entries.reserve(keys.size());
  for (const QString &key : keys)
    entries.append({ParseBookmarkStoreKey(key), key});
  // Positioned names in their order, then the others as the store lists them.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    const quint64 pa = a.name.position < 0 ? std::numeric_limits<quint64>::max() : quint64(a.name.position);
    const quint64 pb = b.name.position < 0 ? std::numeric_limits<quint64>::max() : quint64(b.name.position);
    return pa < pb;
  });
  return entries;
}

QList<BookmarkNode> ReadContainer(QSettings &store) {
  QList<BookmarkNode> nodes;
  for (const Entry &folder : Sorted(store.childGroups())) {
    if (folder.name.name.isEmpty())
      continue;
    BookmarkNode node;
    node.kind = BookmarkNode::Kind::Folder;
    node.name = folder.name.name;
    store.beginGroup(folder.key);
    node.children = ReadContainer(store);
    store.endGroup();
    nodes.append(std::move(node));
  }
  for (const Entry &bookmark : Sorted(store.childKeys())) {
    if (bookmark.key == QLatin1String(BookmarkFolderMark) || bookmark.name.name.isEmpty())
      continue;
    BookmarkNode node;
    node.kind = BookmarkNode::Kind::Bookmark;
    node.name = bookmark.name.name;
    if (ValueText(store.value(bookmark.key), node.path))
      nodes.append(std::move(node));
  }
  return nodes;
}

void WriteContainer(QSettings &store, const QList<BookmarkNode> &children) {
  int position = 0;
  for (const BookmarkNode &child : children) {
    const QString key = BookmarkStoreKey(++position, child.name);
    if (child.kind == BookmarkNode::Kind::Bookmark) {
      store.setValue(key, child.path);
    } else {
      store.beginGroup(key);
      store.setValue(QLatin1String(BookmarkFolderMark), QString());
      WriteContainer(store, child.children);
      store.endGroup();
    }
  }
}

} // namespace

QString BookmarkStoreKey(int position, const QString &name) {
  return QString::number(position) + '.' + EscapeName(name);
}

BookmarkStoreName ParseBookmarkStoreKey(const QString &key) {
  qsizetype digits = 0;
  while (digits < key.size() && digits < 18 && key[digits] >= '0' && key[digits] <= '9')
    ++digits;
  if (digits == 0 || digits >= key.size() || key[digits] != '.')
    return {-1, key};
  return {key.left(digits).toLongLong(), UnescapeName(key.mid(digits + 1))};
}

QList<BookmarkNode> ReadBookmarks(QSettings &store) {
  store.beginGroup(QLatin1String(BookmarkStoreGroup));
  QList<BookmarkNode> nodes = ReadContainer(store);
  store.endGroup();
  return nodes;
}

void WriteBookmarks(QSettings &store, const QList<BookmarkNode> &children) {
  store.remove(QLatin1String(BookmarkStoreGroup));
  if (children.isEmpty())
    return;
  store.beginGroup(QLatin1String(BookmarkStoreGroup));
  WriteContainer(store, children);
  store.endGroup();
}
