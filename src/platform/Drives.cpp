#include "Drives.h"

#include "Files.h"

#include <QStorageInfo>

namespace {
int &CdromOverride() {
  static int forced = -1;
  return forced;
}
} // namespace

void SetCdromOverride(int forced) { CdromOverride() = forced; }

bool IsCdromDrive(const QString &path) {
  if (CdromOverride() >= 0)
    return CdromOverride() == 1;
  if (path.isEmpty())
    return false;
  QString existing = Files::Resolve(path);
  // Walk up to a folder that exists; the drive is that of the nearest one.
  QFileInfo fi(existing);
  while (!fi.exists() && fi.absolutePath() != fi.absoluteFilePath())
    fi = QFileInfo(fi.absolutePath());
  const QStorageInfo storage(fi.absoluteFilePath());
  if (!storage.isValid())
    return false;
  const QByteArray type = storage.fileSystemType().toLower();
  return type == "iso9660" || type == "udf" || storage.device().startsWith("/dev/sr");
}
