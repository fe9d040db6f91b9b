#include "search/SearchCommands.h"

#include "search/IndexFiles.h"
#include "search/PageText.h"
#include "search/ScanSearch.h"

#include "links/DiscSettings.h"
#include "links/Global.h"
#include "links/StartupPaths.h"
#include "platform/Errors.h"
#include "platform/Output.h"

#include <cstdio>

namespace {

void Err(const QString &text) {
  const QByteArray bytes = text.toLocal8Bit() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

bool Out(const QString &text) {
  const QByteArray bytes = text.toLocal8Bit() + '\n';
  QString reason;
  if (WriteStandardOutput(bytes, &reason))
    return true;
  Err(QStringLiteral("cannot write standard output: ") + reason);
  return false;
}

DiscSettings LoadSettings(const QStringList &startArgs) {
  ComputeStartupPaths(startArgs);
  DiscSettings settings;
  for (const DiscSettings::Problem &p : settings.Load(IniPath))
    Err(p.message);
  IndexFolder = IndexFolderFor(settings.Index.Folder);
  return settings;
}

} // namespace

int RunBuildIndexCommand(const QStringList &args) {
  const DiscSettings settings = LoadSettings(args);
  PageViewTextSource source;
  IndexBuildView view;
  int total = 0, counter = 0;
  QString last, folder;
  view.StaticAction = [&](const QString &action) {
    // the per-document steps would drown the list of documents
    if (action != last && !action.endsWith(QLatin1String("Dokument...")) &&
        action != QLatin1String("Schreibe Worte..."))
      Err(action);
    last = action;
  };
  view.ShowProgress = [&](int maximum) { total = maximum; };
  view.StaticPath = [&](const QString &path) { folder = path; };
  view.ProgressPosition = [&](int position) { counter = position; };
  view.StaticFile = [&](const QString &name) {
    Err(QStringLiteral("[%1/%2] %3").arg(counter).arg(total).arg(RelativeIndexPath(RootFolder, folder + name)));
  };
  view.Skipped = [](const QString &line) { Err(line); };
  IndexBuilder builder({RootFolder, IndexFolder, settings.Index.MinWordSize}, source, view);
  try {
    builder.Build();
  } catch (const LumarixError &e) {
    Err(e.Message());
    return 1;
  }
  return 0;
}

int RunSearchCommand(const QStringList &args) {
  if (args.isEmpty()) {
    Err(QStringLiteral("usage: lumarix --search QUERY"));
    return 2;
  }
  const QString query = args.first();
  if (query.trimmed().isEmpty()) {
    Err(QStringLiteral("lumarix --search: the query is empty"));
    return 2;
  }
  const DiscSettings settings = LoadSettings(args.mid(1));
  ScanSearchSettings s;
  s.RootFolder = RootFolder;
  s.WorkFolder = WorkFolder;
  s.body = settings.SearchEngine.body;
  s.header = settings.SearchEngine.header;
  s.begin_entry = settings.SearchEngine.begin_entry;
  s.end_entry = settings.SearchEngine.end_entry;
  s.footer = settings.SearchEngine.footer;
  s.ExcludeFolder = ExcludeFolderFor(RootFolder, settings.SearchEngine.ExcludePath);
  s.ShowPerformance = settings.DizeRUZA.ShowPerformance;
  ScanSearchHost host;
  host.ShowMessage = [](const QString &message) { Err(message); };
  ScanSearch search(s, host);
  try {
    if (!search.StartScanSearch(query))
      return 1;
  } catch (const LumarixError &e) {
    Err(e.Message());
    return 1;
  }
  return Out(search.ResultPage()) ? 0 : 1;
}
