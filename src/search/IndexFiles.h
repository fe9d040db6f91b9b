#pragma once
// The three keyword index files File.iDB, Link.iDB and Keyword.iDB: 8-bit
// Windows-1252 lines ended by CR LF, fields separated by one TAB, no header.
// Relative paths inside them use backslashes on every system.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct IndexPaths {
  QString File, Keyword, Link;
  // indexFolder is RootFolder + [Index] Folder, without a trailing separator.
  static IndexPaths In(const QString &indexFolder);
  // The index counts as present only when all three files exist.
  bool Present() const;
};

// Reads the lines of an 8-bit file (CR LF or LF); throws EInOutError when the
// file cannot be opened.
QStringList ReadIndexLines(const QString &path);
QStringList SplitIndexLines(const QByteArray &bytes);

// One line of File.iDB.
struct FileEntry {
  QString Path;  // relative, with backslashes as stored
  QString Title; // may be empty
};
FileEntry SplitFileLine(const QString &line);

// One line of Link.iDB. Valid is false for lines the builder never writes
// (a missing field, a FileNumber or Count that is not a positive decimal).
struct LinkEntry {
  QString Keyword;
  int FileNumber = 0;
  QString Count; // the rest of the line, as the grid shows it
  bool Valid = false;
};
LinkEntry SplitLinkLine(const QString &line);

// A relative path of File.iDB as a native path below root.
QString DocumentPath(const QString &rootFolder, const QString &relativePath);
// A path below root as File.iDB stores it.
QString RelativeIndexPath(const QString &baseFolder, const QString &fullPath);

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

// Writes text lines with CR LF after each, Windows-1252; throws EInOutError.
void WriteIndexLines(const QString &path, const QStringList &lines);
