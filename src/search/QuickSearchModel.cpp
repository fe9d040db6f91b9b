#include "search/QuickSearchModel.h"

QuickSearchKeywordModel::QuickSearchKeywordModel(const QuickSearchIndex &i, QObject *parent)
    : QAbstractListModel(parent), source(i) {}

void QuickSearchKeywordModel::Reload(bool capitalsOnly) {
  beginResetModel();
  const IndexLines &all = source.KeywordLines();
  lines.clear();
  for (int i = 0; i < all.Count(); ++i)
    if (!capitalsOnly || QuickSearchIndex::StartsWithCapital(all.Bytes(i)))
      lines.push_back(i);
  lines.shrink_to_fit();
  endResetModel();
}

QString QuickSearchKeywordModel::Keyword(int row) const {
  // the index may have been read afresh before the list is
  const IndexLines &all = source.KeywordLines();
  return row >= 0 && size_t(row) < lines.size() && lines[row] < all.Count() ? all.Text(lines[row]) : QString();
}

int QuickSearchKeywordModel::FindPrefix(const QString &text) const {
  return QuickSearchIndex::FindKeywordPrefix(source.KeywordLines(), lines, text);
}

int QuickSearchKeywordModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(lines.size());
}

QVariant QuickSearchKeywordModel::data(const QModelIndex &i, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole)
    return {};
  return Keyword(i.row());
}

QuickSearchResultModel::QuickSearchResultModel(const QuickSearchIndex &i, QObject *parent)
    : QAbstractTableModel(parent), source(i) {}

void QuickSearchResultModel::SetHits(QList<QuickSearchHit> h) {
  beginResetModel();
  hits = std::move(h);
  endResetModel();
}

QString QuickSearchResultModel::Text(int row, int column) const {
  if (row < 0 || row >= hits.size())
    return {};
  const QuickSearchHit &hit = hits[row];
  if (column == 2)
    return hit.Link.CountText();
  const FileEntry f = source.File(hit.FileIndex);
  return column == 0 ? f.Path : f.Title;
}

int QuickSearchResultModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : hits.size(); }

int QuickSearchResultModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 3; }

QVariant QuickSearchResultModel::data(const QModelIndex &i, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole)
    return {};
  return Text(i.row(), i.column());
}

QVariant QuickSearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  static const char *const names[] = {"Dokument", "Titel", "Anzahl"};
  return section >= 0 && section < 3 ? QString::fromLatin1(names[section]) : QVariant();
}
