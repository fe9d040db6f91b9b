#pragma once
// The quick search's result grid as a model: the rows of a keyword are kept as
// hits and turned into text only when the view shows them, so a keyword found
// in every page of a large disc shows its first rows at once.

#include "search/QuickSearch.h"

#include <QAbstractTableModel>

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
