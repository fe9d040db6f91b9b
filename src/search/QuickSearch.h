#pragma once
// The quick search's data without its window: the keyword list, the
// document table and the documents of a keyword, most occurrences first.

#include "search/LinkTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// The lines of an 8-bit index file (CR LF or LF) kept as the file's bytes:
// a large disc's 300,000 keywords would take 20 MB as strings.
class IndexLines {
public:
  void Read(const QString &path); // throws EInOutError
  void SetBytes(const QByteArray &bytes);
  void Clear();
  int Count() const { return int(start.size()); }
  QByteArrayView Bytes(int line) const;
  QString Text(int line) const;
  const QByteArray &File() const { return bytes; }
  qint64 MemoryBytes() const;

private:
  QByteArray bytes;
  std::vector<qsizetype> start;
};

struct QuickSearchRow {
  QString Document; // relative path as stored
  QString Title;
  QString Count; // as stored; sorted numerically
};

// A result row before its strings are made: the grid asks for those only for
// the rows it shows, so a keyword of every page shows at once.
struct QuickSearchHit {
  int FileIndex; // into the document table
  LinkRow Link;
};

class QuickSearchIndex {
public:
  // Reads Keyword.iDB, File.iDB and Link.iDB; throws EInOutError when one
  // cannot be read.
  void Load(const IndexPaths &paths);
  void Clear();

  const IndexLines &KeywordLines() const { return keywords; }
  // In file order; with capitalsOnly only those that StartsWithCapital.
  QStringList Keywords(bool capitalsOnly) const;
  int FileCount() const { return files.Count(); }
  FileEntry File(int index) const { return SplitFileLine(files.Text(index)); }
  // The documents of exactly this keyword, highest count first.
  QList<QuickSearchRow> Results(const QString &keyword) const;
  // The same rows, in the same order, as hits.
  QList<QuickSearchHit> Hits(const QString &keyword) const;
  QuickSearchRow Row(const QuickSearchHit &hit) const;
  const LinkTable &Links() const { return links; }
  // Bytes held by the keyword list and the document table (for the benchmark).
  qint64 ListBytes() const { return keywords.MemoryBytes() + files.MemoryBytes(); }

  static bool StartsWithCapital(const QString &keyword); // A-Z, Ä, Ö, Ü
  static bool StartsWithCapital(QByteArrayView keyword); // the same in Windows-1252
  // First entry of list whose beginning equals text, both with A-Z
  // lower-cased and blanks trimmed; -1 when there is none.
  static int FindKeywordPrefix(const QStringList &list, const QString &text);
  // The same over lines of the keyword list.
  static int FindKeywordPrefix(const IndexLines &lines, const std::vector<int> &which, const QString &text);
  // Sorts rows by count, highest first.
  static void SortByCount(QList<QuickSearchRow> &rows);

private:
  IndexLines keywords, files;
  LinkTable links;
};
