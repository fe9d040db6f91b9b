#pragma once
// The three keyword index files File.iDB, Link.iDB and Keyword.iDB: 8-bit
// Windows-1252 lines ended by CR LF, fields separated by one TAB, no header.
// Relative paths inside them use backslashes on every system.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstring>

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
// Calls line(begin, end) for every line of [p, end) without its CR LF or LF;
// a last line without a line end counts too.
template <typename F> void ForEachIndexLine(const char *p, const char *end, F line) {
  while (p < end) {
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
    const char *e = nl ? nl : end;
    if (e > p && e[-1] == '\r')
      --e;
    line(p, e);
    p = nl ? nl + 1 : end;
  }
}

// The whole file, regular files only; throws EInOutError as ReadIndexLines.
QByteArray ReadIndexBytes(const QString &path);
// The run-time library's error number for a file that did not open: 2 when it
// is missing (or not a regular file), 5 otherwise.
int IndexIoErrorCode(const QFile &f);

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

// Writes text lines with CR LF after each, Windows-1252; throws EInOutError.
void WriteIndexLines(const QString &path, const QStringList &lines);
