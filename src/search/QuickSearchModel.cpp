#include "search/QuickSearchModel.h"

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
  const FileEntry f = SplitFileLine(source.FileTable()[hit.FileIndex]);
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
