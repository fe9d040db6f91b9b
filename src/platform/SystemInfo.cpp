#include "SystemInfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace {
int &Beeps() {
  static int count = 0;
  return count;
}
std::optional<QString> &BrowserOverride() {
  static std::optional<QString> program;
  return program;
}
} // namespace

// Counted from the monotonic clock's origin (system start on Linux), not from
// program start: result pages are named after it, and two runs of the command
// line must not get the same name.
uint32_t TickCount() {
  QElapsedTimer now;
  now.start();
  return static_cast<uint32_t>(now.msecsSinceReference());
}

void Beep() {
  ++Beeps();
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    QApplication::beep();
}
int BeepCount() { return Beeps(); }

QString VersionInfo::FileVersion() const {
  return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

VersionInfo ProgramVersion() { return {LUMARIX_VERSION_MAJOR, LUMARIX_VERSION_MINOR, LUMARIX_VERSION_PATCH, 0}; }

void SetDefaultBrowserOverride(const QString *program) {
  BrowserOverride() = program ? std::optional<QString>(*program) : std::nullopt;
}

QString DefaultBrowser() {
  if (BrowserOverride())
    return *BrowserOverride();
  // The desktop's choice first, then the usual names.
  QProcess query;
  query.start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
  if (query.waitForFinished(2000) && query.exitCode() == 0) {
    QString desktop = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    if (desktop.endsWith(QStringLiteral(".desktop"))) {
      desktop.chop(8);
      const QString exe = QStandardPaths::findExecutable(desktop);
      if (!exe.isEmpty())
        return exe;
    }
  }
  for (const char *name : {"x-www-browser", "sensible-browser", "firefox", "chromium", "google-chrome"}) {
    const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!exe.isEmpty())
      return exe;
  }
  return {};
}
