#include "Processes.h"

#include "Files.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
bool StartsWithMZ(const QString &path) {
  QFile f(path);
  if (!Files::OpenRegular(f))
    return false;
  const QByteArray head = f.read(2);
  return head == "MZ";
}
class SystemLauncher : public ProcessLauncher {
public:
  bool StartDetached(const QString &program, const QStringList &args, const QString &workFolder) override {
    if (StartsWithMZ(program)) {
      // A Windows or DOS program: only through wine, and only when it is there.
      const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
      if (wine.isEmpty())
        return false;
      return QProcess::startDetached(wine, QStringList{program} + args, workFolder);
    }
    return QProcess::startDetached(program, args, workFolder);
  }
  bool OpenUrl(const QString &pathOrUrl) override {
    const QUrl url = pathOrUrl.contains(QStringLiteral("://")) ||
                             pathOrUrl.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)
                         ? QUrl(pathOrUrl)
                         : QUrl::fromLocalFile(pathOrUrl);
    return QDesktopServices::openUrl(url);
  }
};

SystemLauncher &RealLauncher() {
  static SystemLauncher launcher;
  return launcher;
}
ProcessLauncher *&CurrentLauncher() {
  static ProcessLauncher *current = nullptr;
  return current;
}

} // namespace

ProcessLauncher &Launcher() { return CurrentLauncher() ? *CurrentLauncher() : RealLauncher(); }
void SetLauncher(ProcessLauncher *launcher) { CurrentLauncher() = launcher; }

bool StartProgram(const QString &program, const QStringList &args, const QString &workFolder) {
  const QString resolved = Files::Resolve(program);
  if (resolved.isEmpty() || !QFileInfo(resolved).isFile())
    return false;
  return Launcher().StartDetached(resolved, args, workFolder);
}

int OpenWithSystem(const QString &pathOrUrl) {
  constexpr int Success = 42, NoAssociation = 31, NotFound = 2;
  const QString lower = pathOrUrl.toLower();
  static const QStringList schemes = {QStringLiteral("http://"), QStringLiteral("https://"), QStringLiteral("ftp://"),
                                      QStringLiteral("mailto:")};
  for (const QString &scheme : schemes)
    if (lower.startsWith(scheme))
      return Launcher().OpenUrl(pathOrUrl) ? Success : NoAssociation;
  QString local = pathOrUrl;
  if (lower.startsWith(QStringLiteral("file://")))
    local = QUrl(pathOrUrl).toLocalFile();
  else if (pathOrUrl.contains(QStringLiteral("://")) || lower.startsWith(QStringLiteral("javascript:")))
    return NoAssociation; // other schemes are never handed on
  const QString resolved = Files::Resolve(local);
  if (!QFileInfo::exists(resolved))
    return NotFound;
  return Launcher().OpenUrl(Files::ExpandFileName(resolved)) ? Success : NoAssociation;
}
