#pragma once
// Link.iDB in memory for the quick search, and the reading of it afresh that
// the in-memory table must agree with.

#include "search/IndexFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

// The occurrences of one keyword: (document number, count) in file order.
struct Occurrence {
  int FileNumber;
  QString Count;
};

// One row of a keyword in LinkTable: the count text is Zeros '0's followed by
// the decimal Count, which is how a count of the file is shown exactly.
struct LinkRow {
  int FileNumber;
  quint32 Count;
  quint8 Zeros;
  QString CountText() const;
};

// Link.iDB held in memory, so a keyword click does not re-read the file. The
// occurrences of a keyword come out in the order of the file's lines, so
// results are those of reading the file again. A large index (millions of
// rows) must fit in a few bytes a row: rows are kept per keyword as varints
// (file number as the difference to the keyword's previous row, count) in
// chained blocks, and the file is read in pieces rather than held.
class LinkTablePart;
class LinkTable {
public:
  LinkTable();
  ~LinkTable();
  LinkTable(const LinkTable &) = delete;
  LinkTable &operator=(const LinkTable &) = delete;

  void Load(const QString &path); // throws EInOutError
  void LoadBytes(const QByteArray &bytes);
  void Clear();
  QList<Occurrence> Find(const QString &keyword) const;
  QList<LinkRow> RowsOf(const QString &keyword) const;
  int Rows() const { return rows; }
  // Bytes held by the table (for the benchmark).
  qint64 MemoryBytes() const;

private:
  // Consecutive stretches of the file, read side by side on a large index;
  // a keyword's rows are those of each part in turn.
  std::vector<std::unique_ptr<LinkTablePart>> parts;
  int rows = 0;
};

// Reads Link.iDB afresh and returns the occurrences of keyword (exact match).
QList<Occurrence> ScanLinkFile(const QString &path, const QString &keyword);
QList<Occurrence> ScanLinkBytes(const QByteArray &bytes, const QString &keyword);
