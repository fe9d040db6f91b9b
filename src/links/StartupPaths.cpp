#include "StartupPaths.h"

#include "Global.h"
#include "platform/Files.h"

#include <QFileInfo>

namespace {
QString DataPath(const QString &relative) {
  QString path = relative;
  path.replace('\\', Files::PathDelim());
  return RootFolder + path;
}
} // namespace

void ComputeStartupPaths(const QStringList &args) {
  RootFolder = Files::ProgramFolder();
  if (!args.isEmpty()) {
    QString rest = UpperCaseAZ(args.first());
    QString head;
    SplitOff(rest, QStringLiteral("="), head);
    if (head == QLatin1String("USEDRIVE")) {
      if (LastChar(rest) != QString(Files::PathDelim()))
        rest += Files::PathDelim();
      RootFolder = rest;
    }
  }
  WorkFolder = Files::TempFolder();
  CopyFolder = WorkFolder;
  IniPath = Files::ProgramFolder() + QStringLiteral("DIZERUZA") + Files::PathDelim() + QStringLiteral("DIZERUZA.INI");
}

StartArgument StartPageArgument(const QStringList &args) {
  if (args.isEmpty())
    return {};
  const QString argument = args.first();
  const auto accept = [](const QString &page) {
    const QString ext = UpperCaseAZ(Files::ExtractFileExt(page));
    return (ext == QLatin1String(".HTM") || ext == QLatin1String(".HTML")) && Files::FileExists(page);
  };
  if (accept(argument))
    return {argument, {}};
  // A second copy started for a new-window link gets the page with its anchor.
  const int hash = argument.lastIndexOf('#');
  if (hash > 0 && accept(argument.left(hash)))
    return {argument.left(hash), argument.mid(hash)};
  return {};
}

QString DefaultStartPage() { return DataPath(QStringLiteral("DIZERUZA\\DIZERUZA.HTM")); }
QString DefaultHelpPage() { return DataPath(QStringLiteral("DIZERUZA\\STDHTML\\HELP.HTM")); }
QString IndexFolderFor(const QString &indexFolderKey) { return DataPath(indexFolderKey); }

bool IsAuthoringMode() {
  const QString program = Files::ProgramFile();
  if (QFileInfo::exists(program))
    return !Files::IsReadOnly(program);
  QString folder = Files::ProgramFolder();
  return !Files::IsReadOnly(folder);
}
