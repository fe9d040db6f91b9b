#include "platform/SafeReplace.h"

#include "platform/Errors.h"
#include "platform/FileCopy.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WithoutWriteBits(const QFileInfo &info) {
  return !(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void SyncFolder(const QString &folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

void ReplaceFileSafely(const QString &path, const QByteArray &bytes, bool trashOld) {
  QString target = path;
  // A link stays a link: the file it points to is replaced.
  if (const QFileInfo link(path); link.isSymLink() && !link.canonicalFilePath().isEmpty())
    target = link.canonicalFilePath();
  const QFileInfo info(target);
  const bool exists = info.exists();
  if (exists && (!info.isFile() || Files::IsReadOnly(target) || WithoutWriteBits(info)))
    throw EInOutError(5);
  const QString folder = info.absolutePath();
  if (!QFileInfo(folder).isDir())
    throw EInOutError(3);

  QTemporaryFile temp(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
  if (!temp.open())
    throw EInOutError(5);
  struct stat old {};
  const mode_t mode =
      exists && ::stat(QFile::encodeName(target).constData(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
    throw EInOutError(101); // the temporary file goes with temp
  ::fchmod(temp.handle(), mode);
  temp.close();

  if (exists && trashOld)
    MoveToTrash(target); // the save goes on when there is no trash
  if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
    // The new text stays on disc under its temporary name.
    temp.setAutoRemove(false);
    throw EInOutError(5);
  }
  temp.setAutoRemove(false);
  SyncFolder(folder);
}
