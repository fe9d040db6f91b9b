#include "Output.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The system's cause of the failure (errno is cleared before each output),
// else Qt's text for it.
QString SystemReason(int error, const QString &qtText) {
  if (error || qtText.isEmpty())
    return QString::fromLocal8Bit(std::strerror(error ? error : EIO));
  return qtText;
}

} // namespace

bool WriteOutputFile(const QString &path, const std::function<bool(QIODevice &)> &write, QString *reason) {
  const QFileInfo info(path);
  if (info.exists() && !info.isFile() && !info.isDir()) {
    // Renaming over a device would replace it with a plain file.
    QFile device(path);
    errno = 0;
    const bool ok = device.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && write(device) && device.flush();
    if (!ok)
      *reason = SystemReason(errno, device.errorString());
    return ok;
  }
  QSaveFile file(path);
  errno = 0;
  // Unbuffered: a short write shows at once instead of vanishing in the final flush.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    *reason = SystemReason(errno, file.errorString());
    return false;
  }
  if (!write(file)) {
    *reason = SystemReason(errno, file.errorString());
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *reason = SystemReason(errno, file.errorString());
    return false;
  }
  return true;
}

bool FinishStandardOutput(QString *reason) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return true;
  *reason = SystemReason(errno, QString());
  return false;
}

bool WriteStandardOutput(const QByteArray &bytes, QString *reason) {
  errno = 0;
  if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())) {
    *reason = SystemReason(errno, QString());
    std::clearerr(stdout);
    return false;
  }
  return FinishStandardOutput(reason);
}
