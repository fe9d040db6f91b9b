#pragma once
// Where an entry may be written. Entry names come from the archive and are
// never trusted: the result always lies inside the target folder.

#include <QString>
#include <QStringList>

namespace ZipPaths {

// The entry name as a relative path below the target: "\" counts as a
// separator, drive letters, leading separators, "." and ".." components are
// dropped. withFolders false keeps the last component only. Empty when
// nothing usable is left (the entry is then refused).
QString SafeRelativePath(const QString &entryName, bool withFolders);

// destDir + relative, and true only when the cleaned result still lies below
// destDir and no folder on the way below destDir is a symbolic link (destDir
// itself may be one).
bool JoinInside(const QString &destDir, const QString &relative, QString &result);

// Wildcard match: "*" is any run of characters, compared without regard to case.
bool MatchesMask(const QString &mask, const QString &name);

} // namespace ZipPaths
