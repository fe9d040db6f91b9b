#include "search/IndexFiles.h"

#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

// Anything but a regular file is missing.
int IndexIoErrorCode(const QFile &f) { return !QFileInfo(f.fileName()).isFile() ? 2 : 5; }

QByteArray ReadIndexBytes(const QString &path) {
  QFile f(Files::Resolve(path));
  if (!Files::OpenRegular(f))
    throw EInOutError(IndexIoErrorCode(f), path);
  return f.readAll();
}

namespace {

template <typename F> void ForEachLine(const QByteArray &bytes, F line) {
  ForEachIndexLine(bytes.constData(), bytes.constData() + bytes.size(), line);
}

// A positive decimal without sign, as the builder writes it; 0 otherwise.
int PositiveNumber(const char *p, const char *e) {
  if (p == e || e - p > 10)
    return 0;
  qint64 v = 0;
  for (; p < e; ++p) {
    if (*p < '0' || *p > '9')
      return 0;
    v = v * 10 + (*p - '0');
  }
  return v > 0 && v <= 0x7FFFFFFF ? static_cast<int>(v) : 0;
}

} // namespace

IndexPaths IndexPaths::In(const QString &indexFolder) {
  const QString base = indexFolder + Files::PathDelim();
  return {base + QStringLiteral("File.iDB"), base + QStringLiteral("Keyword.iDB"), base + QStringLiteral("Link.iDB")};
}

bool IndexPaths::Present() const {
  return Files::FileExists(File) && Files::FileExists(Keyword) && Files::FileExists(Link);
}

QStringList ReadIndexLines(const QString &path) { return SplitIndexLines(ReadIndexBytes(path)); }

QStringList SplitIndexLines(const QByteArray &bytes) {
  QStringList lines;
  ForEachLine(bytes, [&](const char *p, const char *e) { lines << DecodeWin1252(QByteArray(p, e - p)); });
  return lines;
}

FileEntry SplitFileLine(const QString &line) {
  const int tab = line.indexOf(QLatin1Char('\t'));
  if (tab < 0)
    return {line, QString()};
  return {line.left(tab), line.mid(tab + 1)};
}

LinkEntry SplitLinkLine(const QString &line) {
  LinkEntry e;
  const int t1 = line.indexOf(QLatin1Char('\t'));
  if (t1 < 0) {
    e.Keyword = line;
    return e;
  }
  e.Keyword = line.left(t1);
  const int t2 = line.indexOf(QLatin1Char('\t'), t1 + 1);
  if (t2 < 0)
    return e;
  const QByteArray number = line.mid(t1 + 1, t2 - t1 - 1).toLatin1();
  e.FileNumber = PositiveNumber(number.constData(), number.constData() + number.size());
  e.Count = line.mid(t2 + 1);
  const QByteArray count = e.Count.toLatin1();
  e.Valid = e.FileNumber > 0 && PositiveNumber(count.constData(), count.constData() + count.size()) > 0;
  return e;
}

QString DocumentPath(const QString &rootFolder, const QString &relativePath) {
  QString rel = relativePath;
  rel.replace(QLatin1Char('\\'), Files::PathDelim());
  return rootFolder + rel;
}

QString RelativeIndexPath(const QString &baseFolder, const QString &fullPath) {
  QString rel = fullPath.mid(baseFolder.size());
  rel.replace(Files::PathDelim(), QLatin1Char('\\'));
  return rel;
}

void WriteIndexLines(const QString &path, const QStringList &lines) {
  QByteArray out;
  for (const QString &l : lines) {
    out += EncodeWin1252(l);
    out += "\r\n";
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(5, path);
  if (f.write(out) != out.size() || !f.flush())
    throw EInOutError(101, path);
  f.close();
}
