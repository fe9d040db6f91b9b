#pragma once
// The quick search's data without its window: the keyword list, the
// document table and the documents of a keyword, most occurrences first.

#include "search/LinkTable.h"

#include <QList>
#include <QString>
#include <QStringList>

struct QuickSearchRow {
  QString Document; // relative path as stored
  QString Title;
  QString Count; // as stored; sorted numerically
};

// A result row before its strings are made: the grid asks for those only for
// the rows it shows, so a keyword of every page shows at once.
struct QuickSearchHit {
  int FileIndex; // into FileTable()
  LinkRow Link;
};

class QuickSearchIndex {
public:
  // Reads Keyword.iDB, File.iDB and Link.iDB; throws EInOutError when one
  // cannot be read.
  void Load(const IndexPaths &paths);
  void Clear();

  const QStringList &AllKeywords() const { return keywords; }
  // In file order; with capitalsOnly only those that StartsWithCapital.
  QStringList Keywords(bool capitalsOnly) const;
  const QStringList &FileTable() const { return fileTable; }
  // The documents of exactly this keyword, highest count first.
  QList<QuickSearchRow> Results(const QString &keyword) const;
  // The same rows, in the same order, as hits.
  QList<QuickSearchHit> Hits(const QString &keyword) const;
  QuickSearchRow Row(const QuickSearchHit &hit) const;
  const LinkTable &Links() const { return links; }

  static bool StartsWithCapital(const QString &keyword); // A-Z, Ä, Ö, Ü
  // First entry of list whose beginning equals text, both with A-Z
  // lower-cased and blanks trimmed; -1 when there is none.
  static int FindKeywordPrefix(const QStringList &list, const QString &text);
  // Sorts rows by count, highest first.
  static void SortByCount(QList<QuickSearchRow> &rows);

private:
  QStringList keywords;
  QStringList fileTable;
  LinkTable links;
};
