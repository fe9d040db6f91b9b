#pragma once
// The quick search's keyword list and result grid as models: keywords and
// rows are kept as the index holds them and turned into text only when the
// view shows them, so a large disc's list and a keyword found in every page
// show at once.

#include "search/QuickSearch.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <vector>

class QuickSearchKeywordModel : public QAbstractListModel {
public:
  explicit QuickSearchKeywordModel(const QuickSearchIndex &index, QObject *parent = nullptr);

  void Reload(bool capitalsOnly); // from the index, in file order
  QString Keyword(int row) const;
  // The first row that begins with text (FindKeywordPrefix); -1 if none.
  int FindPrefix(const QString &text) const;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  const QuickSearchIndex &source;
  std::vector<int> lines; // of Keyword.iDB
};

class QuickSearchResultModel : public QAbstractTableModel {
public:
  explicit QuickSearchResultModel(const QuickSearchIndex &index, QObject *parent = nullptr);

  void SetHits(QList<QuickSearchHit> hits);
  void Clear() { SetHits({}); }
  QString Text(int row, int column) const; // Dokument, Titel, Anzahl

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  const QuickSearchIndex &source;
  QList<QuickSearchHit> hits;
};
