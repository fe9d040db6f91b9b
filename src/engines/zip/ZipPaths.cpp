#include "engines/zip/ZipPaths.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>

namespace ZipPaths {

QString SafeRelativePath(const QString &entryName, bool withFolders) {
  QString name = entryName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!parts.isEmpty() && parts.first().size() >= 2 && parts.first().at(1) == QLatin1Char(':') &&
      parts.first().at(0).isLetter()) {
    parts.first().remove(0, 2);
    if (parts.first().isEmpty())
      parts.removeFirst();
  }
  QStringList kept;
  for (const QString &part : parts) {
    if (part == QLatin1String(".") || part == QLatin1String(".."))
      continue;
    if (part.contains(QChar(0)))
      return {};
    kept.append(part);
  }
  if (kept.isEmpty())
    return {};
  if (!withFolders || name.endsWith(QLatin1Char('/'))) {
    // A folder entry has no file part; with folders it is the folder itself.
    if (name.endsWith(QLatin1Char('/')))
      return withFolders ? kept.join(QLatin1Char('/')) : QString();
    return kept.last();
  }
  return kept.join(QLatin1Char('/'));
}

bool JoinInside(const QString &destDir, const QString &relative, QString &result) {
  if (relative.isEmpty())
    return false;
  const QString base = QDir::cleanPath(destDir.isEmpty() ? QStringLiteral(".") : destDir);
  const QString joined = QDir::cleanPath(base + QLatin1Char('/') + relative);
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  if (!joined.startsWith(prefix) || joined.size() <= prefix.size())
    return false;
  // A symbolic link standing below the target would lead the entry outside
  // it. Folders are looked for whatever their letter case, as the
  // extraction finds them.
  const QStringList parts = joined.mid(prefix.size()).split(QLatin1Char('/'));
  QString folder = prefix;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    folder += parts[i];
    const QString existing = Files::Resolve(folder);
    if (QFileInfo(existing).isSymLink())
      return false;
    folder = existing + QLatin1Char('/');
  }
  // Nor may a folder entry enter one.
  const QFileInfo last(Files::Resolve(folder + parts.last()));
  if (last.isSymLink() && last.isDir())
    return false;
  result = joined;
  return true;
}

namespace {
bool Matches(const QString &mask, const QString &name) {
  // Iterative "*" matching with backtracking to the last star.
  const QString m = mask.toCaseFolded(), n = name.toCaseFolded();
  qsizetype mi = 0, ni = 0, star = -1, resume = 0;
  while (ni < n.size()) {
    if (mi < m.size() && m.at(mi) == QLatin1Char('*')) {
      star = mi++;
      resume = ni;
    } else if (mi < m.size() && m.at(mi) == n.at(ni)) {
      ++mi;
      ++ni;
    } else if (star >= 0) {
      mi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m.at(mi) == QLatin1Char('*'))
    ++mi;
  return mi == m.size();
}
} // namespace

bool MatchesMask(const QString &mask, const QString &name) {
  // As on DOS, a trailing ".*" also takes names without an extension ("*.*" is everything).
  if (Matches(mask, name))
    return true;
  return mask.endsWith(QLatin1String(".*")) && Matches(mask.chopped(2), name);
}

} // namespace ZipPaths
