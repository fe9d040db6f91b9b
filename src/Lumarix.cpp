// Program start: the application object with the general error report, Qt's
// German translations, our "--" options, then the windows.
#include "UNZIP/UnzipCommand.h"
#include "editor/CheckLinksCommand.h"
#include "engines/html/HeadlessCommands.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "links/StartupPaths.h"
#include "platform/ConsolePrompts.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Output.h"
#include "platform/ProgramLocale.h"
#include "platform/Prompts.h"
#include "platform/ReportingApplication.h"
#include "platform/SystemInfo.h"
#include "search/SearchCommands.h"
#include "shell/MainRules.h"
#include "shell/ProgramStart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <functional>
#include <new>
#include <unistd.h>

namespace {

void Print(FILE *stream, const QString &text) {
  const QByteArray bytes = text.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, bytes.size(), stream);
}

// 0 when everything written to standard output arrived, else 1 with the cause.
int OutputFinished() {
  QString reason;
  if (FinishStandardOutput(&reason))
    return 0;
  Print(stderr, QStringLiteral("lumarix: cannot write standard output: ") + reason);
  return 1;
}

const char *HelpText = "Usage: lumarix [--disc DIR] [USEDRIVE=DIR | PAGE.HTM[#anchor]]\n"
                       "\n"
                       "Starts the disc in the program's folder (or in DIR) and shows its start page.\n"
                       "\n"
                       "Options:\n"
                       "  --disc DIR           act as if the program file lay in DIR\n"
                       "  --settings           print every setting of the disc as the program reads it\n"
                       "  --render FILE [--width N] [--top Y] [--height N] --out FILE.png\n"
                       "                       paint a page into a PNG picture\n"
                       "  --text FILE          print a page's text (UTF-8)\n"
                       "  --build-index        build the disc's keyword index\n"
                       "  --search QUERY       search every page of the disc; prints the result page's path\n"
                       "  --check-links [--all-tags] PAGE|DIR\n"
                       "                       test the links of a page, or of every page below DIR;\n"
                       "                       prints PAGE<TAB>ADDRESS per faulty link (exit 1 if any)\n"
                       "  --unzip ARCHIVE [--to DIR] [--password PW]\n"
                       "                       list an archive, or extract it into DIR\n"
                       "  --version            print the program's version\n"
                       "  --help               print this text\n";

// --settings: every key as converted, then the derived paths.
int PrintSettings(const QStringList &args) {
  ComputeStartupPaths(args);
  DiscSettings settings;
  const QList<DiscSettings::Problem> problems = settings.Load(IniPath);
  for (const DiscSettings::Problem &p : problems)
    Print(stderr, p.message);
  for (const DiscSettings::Key &key : DiscSettings::Keys())
    Print(stdout, QStringLiteral("[%1] %2=%3").arg(key.section, key.key, key.show(settings)));
  const StartArgument start = StartPageArgument(args);
  Print(stdout, QStringLiteral("RootFolder=") + RootFolder);
  Print(stdout, QStringLiteral("IniPath=") + IniPath);
  Print(stdout, QStringLiteral("WorkFolder=") + WorkFolder);
  Print(stdout, QStringLiteral("StartPage=") + (start.page.isEmpty() ? DefaultStartPage() : start.page));
  Print(stdout, QStringLiteral("HelpPage=") + DefaultHelpPage());
  Print(stdout, QStringLiteral("IndexFolder=") + IndexFolderFor(settings.Index.Folder));
  Print(stdout, QStringLiteral("Authoring=") + (IsAuthoringMode() ? QStringLiteral("YES") : QStringLiteral("NO")));
  if (OutputFinished() != 0)
    return 1;
  return problems.isEmpty() ? 0 : 1;
}

// The main view's defaults with what the main window takes from the disc's settings.
PageViewDefaults MainViewDefaultsFromSettings(const QStringList &args) {
  PageViewDefaults d = MainViewDefaults();
  if (!Files::ProgramFolderOverridden())
    return d;
  ComputeStartupPaths(args);
  DiscSettings settings;
  for (const DiscSettings::Problem &p : settings.Load(IniPath))
    Print(stderr, p.message);
  return MainViewWithSettings(d, settings);
}

struct HeadlessCommand {
  const char *option;
  std::function<int(const QStringList &)> run; // gets the arguments after the option
};

QList<HeadlessCommand> HeadlessCommands() {
  return {
      {"--settings", PrintSettings},
      {"--render", [](const QStringList &a) { return RunRenderCommand(a, MainViewDefaultsFromSettings({})); }},
      {"--text", [](const QStringList &a) { return RunTextCommand(a, MainViewDefaultsFromSettings({})); }},
      {"--build-index", RunBuildIndexCommand},
      {"--search", RunSearchCommand},
      {"--check-links", RunCheckLinksCommand},
      {"--unzip", [](const QStringList &a) { return RunUnzipCommand(QStringList{QStringLiteral("--unzip")} + a); }},
  };
}

int DiscNeedsFolder() {
  Print(stderr, QStringLiteral("lumarix: --disc needs a folder: --disc DIR (see --help)"));
  return 2;
}

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv) {
  // Our own "--" options are taken out before the program's argument rules see the rest.
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args << QString::fromLocal8Bit(argv[i]);
  QString disc;
  const HeadlessCommand *headless = nullptr;
  QStringList headlessArgs;
  const QList<HeadlessCommand> commands = HeadlessCommands();
  QStringList rest;
  for (int i = 0; i < args.size(); ++i) {
    const QString &a = args[i];
    if (a == QLatin1String("--disc")) {
      if (i + 1 == args.size())
        return DiscNeedsFolder();
      disc = args[++i];
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      std::fputs(HelpText, stdout);
      return OutputFinished();
    } else if (a == QLatin1String("--version")) {
      Print(stdout, QStringLiteral("Lumarix ") + ProgramVersion().FileVersion());
      return OutputFinished();
    } else if (!headless && a.startsWith(QLatin1String("--"))) {
      for (const HeadlessCommand &c : commands)
        if (a == QLatin1String(c.option))
          headless = &c;
      if (!headless) {
        Print(stderr, QStringLiteral("lumarix: unknown option %1 (see --help)").arg(a));
        return 2;
      }
      headlessArgs = args.mid(i + 1);
      // --disc may also follow the command
      for (int j = 0; j < headlessArgs.size(); ++j)
        if (headlessArgs[j] == QLatin1String("--disc")) {
          if (j + 1 == headlessArgs.size())
            return DiscNeedsFolder();
          disc = headlessArgs[j + 1];
          headlessArgs.remove(j, 2);
          break;
        }
      break;
    } else {
      rest << a;
    }
  }

  if (!disc.isEmpty() && !QFileInfo(disc).isDir()) {
    Print(stderr, QStringLiteral("lumarix: --disc %1: no such folder").arg(disc));
    return 2;
  }

  // Without a session (scripts, CI) Qt would warn on every start; give it the
  // private folder it falls back to anyway.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QByteArray runtime = Files::TempFolder().toLocal8Bit() + "runtime-" + QByteArray::number(::getuid());
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QFile::setPermissions(QString::fromLocal8Bit(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime);
  }
  if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!headless && !HasDisplay()) {
    Print(stderr, QStringLiteral("lumarix: no display found (DISPLAY is not set); the author commands run without "
                                 "one, see --help"));
    return 2;
  }

  ProgramLocaleScope locale;
  ReportingApplication app(argc, argv);
  locale.ApplicationCreated();
  QApplication::setApplicationName(QStringLiteral("Lumarix"));
  QApplication::setApplicationVersion(ProgramVersion().FileVersion());
  if (!disc.isEmpty())
    Files::SetProgramFolderOverride(disc);
  RegisterBundledFonts();

  // Standard dialogs speak German, as the program's own texts do.
  QTranslator qtTranslator;
  if (qtTranslator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);

  if (headless) {
    // A dialog would wait unseen on the offscreen platform: the commands ask on the terminal.
    ConsolePrompts console;
    SetAppPrompts(&console);
    try {
      return headless->run(headless == &commands[0] ? rest + headlessArgs : headlessArgs);
    } catch (const LumarixError &e) {
      Print(stderr, e.Message());
      return 1;
    } catch (const std::bad_alloc &) {
      // as the window's general error report does: a message, not an abort
      Print(stderr, QStringLiteral("lumarix: not enough memory"));
      return 1;
    } catch (const std::exception &e) {
      Print(stderr, QString::fromLocal8Bit(e.what()));
      return 1;
    }
  }
  return RunProgramWindows(rest);
}
