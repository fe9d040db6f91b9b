#include "MainRules.h"

#include "engines/html/HeadlessCommands.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "links/Plugins.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompts.h"
#include "search/ScanSearch.h"

#include <QCoreApplication>
#include <initializer_list>

namespace {

QString DataFile(const QString &relative) {
  QString path = relative;
  path.replace('\\', Files::PathDelim());
  return RootFolder + path;
}

void ReadKey(DiscSettings &settings, const char *section, const char *key) {
  for (const DiscSettings::Key &k : DiscSettings::Keys()) {
    if (k.section == QLatin1String(section) && k.key == QLatin1String(key)) {
      try {
        k.read(settings, IniPath);
      } catch (const LumarixError &e) {
        AppPrompts().Error(e.Message());
      }
      return;
    }
  }
}

void ReadKeys(DiscSettings &settings, const char *section, std::initializer_list<const char *> keys) {
  for (const char *key : keys)
    ReadKey(settings, section, key);
}

bool AllIndexFiles(const QString &folder, const std::function<bool(const QString &)> &fileExists) {
  for (const char *file : {"Link.iDB", "Keyword.iDB", "File.iDB"})
    if (!fileExists(Files::IncludeTrailingDelim(folder) + QLatin1String(file)))
      return false;
  return true;
}

} // namespace

PageViewDefaults MainViewWithSettings(PageViewDefaults d, const DiscSettings &settings) {
  const DiscSettings::DizeRUZASection &s = settings.DizeRUZA;
  d.DefBackground = s.Background;
  d.DefHotSpotColor = s.Link;
  d.DefFontColor = s.Text;
  d.DefOverLinkColor = s.HiLight;
  d.DefVisitedLinkColor = s.Seen;
  d.ViewImages = s.Graphics;
  d.NoLinkUnderline = !s.Underline;
  return d;
}

PluginList ReadMainSettings(DiscSettings &settings) {
  settings = DiscSettings();
  ReadKey(settings, "DizeRUZA", "Application");
  QCoreApplication::setApplicationName(settings.DizeRUZA.Application);
  ReadKeys(settings, "DizeRUZA",
           {"Toolbar", "Graphics", "Underline", "ShowPerformance", "Window", "Background", "Link", "Text", "HiLight",
            "Seen"});
  // The sponsor window's other keys are read when it is shown.
  ReadKey(settings, "Sponsor", "HTML");
  ReadKeys(settings, "SearchEngine", {"header", "footer", "body", "begin_entry", "end_entry"});
  ReadKeys(settings, "DizeRUZA", {"Width", "Height"});
  ReadKey(settings, "SearchEngine", "ExcludePath");
  for (const char *part : {"caption", "text", "button"})
    for (const char *field : {"_left", "_top", "_width", "_Height", "_text"})
      ReadKey(settings, "SearchEngine", (QByteArray(part) + field).constData());
  ReadKey(settings, "Layout", "InternalGFX");
  ReadKey(settings, "Bookmark", "TargetFrame");
  ReadKeys(settings, "Index", {"Target", "ImmediateUpdate"});

  PluginList plugins = PluginList::Missing;
  if (Files::FileExists(PluginListFile())) {
    try {
      ReadPluginList(PluginListFile());
      plugins = PluginList::Read;
    } catch (const LumarixError &e) {
      AppPrompts().Error(e.Message());
      plugins = PluginList::Unreadable;
    }
  }

  ReadKeys(settings, "DizeRUZA", {"ShowFullScreen", "ShowBookmarks"});
  ReadKeys(settings, "Toolbar", {"Open", "Reload", "Previous", "Next", "Find", "Print", "Preview", "Bookmark"});
  ReadKeys(settings, "Index", {"Target", "MinWordSize", "Folder"});
  if (Files::FolderExists(IndexFolderFor(settings.Index.Folder)))
    ReadKey(settings, "Toolbar", "Index");
  return plugins;
}

void ReadSponsorSettings(DiscSettings &settings) {
  ReadKeys(
      settings, "Sponsor",
      {"Frame", "Width", "Height", "Title", "WindowPos", "MaxWidth", "Background", "Link", "Text", "HiLight", "Seen"});
}

MainSetupInput MainSetupInput::OnDisc(const QSize &screen, const QStringList &args, bool authoring) {
  return {screen, StartPageArgument(args), authoring, Files::FileExists, Files::FolderExists};
}

MainSetup MainSetupRule(const DiscSettings &settings, const MainSetupInput &in) {
  const DiscSettings::DizeRUZASection &d = settings.DizeRUZA;
  MainSetup setup;
  setup.view = MainViewWithSettings(MainViewDefaults(), settings);
  setup.toolbar = d.Toolbar;

  setup.window = WindowSizeRule(d.Width, d.Height, d.Window, in.screen);
  setup.position = QPoint((in.screen.width() - setup.window.width) / 2, (in.screen.height() - setup.window.height) / 2);
  setup.fullScreen = d.ShowFullScreen;
  if (setup.fullScreen)
    setup.window.state = 2;
  setup.bookmarks = d.ShowBookmarks;

  setup.excludeFolder = ExcludeFolderFor(RootFolder, settings.SearchEngine.ExcludePath, in.folderExists);
  setup.internalGFX = settings.Layout.InternalGFX;

  setup.startPage = DefaultStartPage();
  if (!in.start.page.isEmpty()) {
    setup.startPage = in.start.page;
    setup.startAnchor = in.start.anchor;
  }
  setup.helpPage = DefaultHelpPage();
  setup.helpShown = in.fileExists(setup.helpPage);
  const QString palette = DataFile(QStringLiteral("DIZERUZA\\PALETTE.BMP"));
  if (in.fileExists(palette))
    setup.palette = palette;

  const DiscSettings::ToolbarSection &t = settings.Toolbar;
  setup.buttons = {t.Open, t.Reload, t.Previous, t.Next, t.Find, t.Print, t.Preview, t.Bookmark};
  setup.indexFolder = IndexFolderFor(settings.Index.Folder);
  const bool folder = in.folderExists(setup.indexFolder);
  setup.index = IndexVisibilityRule(folder, folder && AllIndexFiles(setup.indexFolder, in.fileExists), t.Index);
  setup.authoring = in.authoring;
  return setup;
}

QString HistoryCaption(const QString &file, const QString &title) {
  QString caption = file.left(80);
  if (!title.isEmpty())
    caption = (caption + QStringLiteral("--") + title).left(80);
  return caption;
}

WindowSizeResult WindowSizeRule(int keyWidth, int keyHeight, int state, const QSize &screen, const QSize &design) {
  WindowSizeResult r{design.width(), design.height(), state};
  const qint16 w = static_cast<qint16>(keyWidth);
  const qint16 h = static_cast<qint16>(keyHeight);
  if (w != -1)
    r.width = w;
  if (h != -1)
    r.height = h;
  if (screen.width() <= r.width && screen.height() <= r.height) {
    r.width = 640;
    r.height = 480;
    r.state = 2;
  }
  return r;
}

IndexVisibility IndexVisibilityRule(bool folderExists, bool allThreeFiles, bool toolbarIndex) {
  IndexVisibility v;
  if (!folderExists)
    return v;
  v.button = allThreeFiles && toolbarIndex;
  v.menu = allThreeFiles;
  return v;
}

bool TitleHintLogic::MouseMove(QObject *from, const QString &hoverTitle) {
  if (timerOn || !from)
    return false;
  viewer = from;
  if (hoverTitle.isEmpty()) {
    lastText.clear();
    return false;
  }
  if (hoverTitle == lastText)
    return false;
  counter = 0;
  lastText = hoverTitle;
  timerOn = true;
  return true;
}

TitleHintLogic::Tick TitleHintLogic::Timer(const QString &hoverTitle, bool mouseInside) {
  if (!viewer) {
    Stop();
    return Tick::Stop;
  }
  ++counter;
  if (hoverTitle.isEmpty() || !mouseInside) {
    lastText.clear();
    Stop();
    return Tick::Stop;
  }
  if (hoverTitle != lastText) {
    counter = 0;
    lastText = hoverTitle;
    showing = false;
    return Tick::Hide;
  }
  if (counter > 20) {
    Stop();
    return Tick::Stop;
  }
  if (counter >= 2 && !showing) {
    showing = true;
    return Tick::Show;
  }
  return Tick::Nothing;
}

void TitleHintLogic::Stop() {
  timerOn = false;
  showing = false;
  viewer = nullptr;
}
