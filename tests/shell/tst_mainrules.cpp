// The main window's rules that need no window.
#include "TestSupport.h"
#include "engines/html/HeadlessCommands.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "search/ScanSearch.h"
#include "shell/MainRules.h"

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Notes the application's title with every message: reports carry it.
class TitledPrompts final : public ScriptedPrompts {
public:
  QStringList titles;
  Answer Message(Icon icon, const QString &title, const QString &text, Buttons buttons, Answer answer) override {
    titles << QCoreApplication::applicationName();
    return ScriptedPrompts::Message(icon, title, text, buttons, answer);
  }
};

// A disc that exists only as the set of its files and folders.
struct FakeDisc {
  QSet<QString> files, folders;
  MainSetupInput Input(const QSize &screen = QSize(1280, 1024)) const {
    MainSetupInput in;
    in.screen = screen;
    in.fileExists = [this](const QString &p) { return files.contains(p); };
    in.folderExists = [this](const QString &p) { return folders.contains(p); };
    return in;
  }
};

} // namespace

class TestMainRules : public QObject {
  Q_OBJECT
private slots:
  void historyCaption_data();
  void historyCaption();
  void windowSize_data();
  void windowSize();
  void indexVisibility_data();
  void indexVisibility();
  void hintShowsOnSecondTickAndGoesAfterTwentyFirst();
  void hintNotAgainForSameTitle();
  void hintStopsWhenTitleEndsOrMouseLeaves();
  void hintRestartsForNewTitleDuringTicks();

  void readsInCreationOrderUnderTheDiscsTitle();
  void toolbarIndexCountsOnlyWithIndexFolder();
  void excludedSearchFolder_data();
  void excludedSearchFolder();
  void setupOfAPlainDisc();
  void setupFollowsTheDisc();
};

void TestMainRules::historyCaption_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("caption");
  const QString f90 = QStringLiteral("/d/") + QString(87, 'a');
  QTest::newRow("short, no title") << "/d/a.htm"
                                   << ""
                                   << "/d/a.htm";
  QTest::newRow("short with title") << "/d/a.htm"
                                    << "Start"
                                    << "/d/a.htm--Start";
  QTest::newRow("90 characters, no title") << f90 << "" << f90.left(80);
  QTest::newRow("90 characters with title") << f90 << "T" << f90.left(80);
  QTest::newRow("title cut") << "/d/a.htm" << QString(100, 't') << ("/d/a.htm--" + QString(70, 't'));
}

void TestMainRules::historyCaption() {
  QFETCH(QString, file);
  QFETCH(QString, title);
  QFETCH(QString, caption);
  QCOMPARE(HistoryCaption(file, title), caption);
}

void TestMainRules::windowSize_data() {
  QTest::addColumn<int>("w");
  QTest::addColumn<int>("h");
  QTest::addColumn<int>("state");
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("resultState");
  QTest::newRow("-1 on 640x480 screen maximises") << -1 << -1 << 0 << QSize(640, 480) << QSize(640, 480) << 2;
  QTest::newRow("-1 on large screen keeps state") << -1 << -1 << 0 << QSize(1920, 1080) << QSize(640, 480) << 0;
  QTest::newRow("width set") << 800 << -1 << 1 << QSize(1920, 1080) << QSize(800, 480) << 1;
  QTest::newRow("as large as the screen") << 1024 << 768 << 0 << QSize(1024, 768) << QSize(640, 480) << 2;
  QTest::newRow("wider but not higher") << 1100 << 500 << 0 << QSize(1024, 768) << QSize(1100, 500) << 0;
  QTest::newRow("16-bit: 65535 is -1") << 65535 << 600 << 0 << QSize(1920, 1080) << QSize(640, 600) << 0;
}

void TestMainRules::windowSize() {
  QFETCH(int, w);
  QFETCH(int, h);
  QFETCH(int, state);
  QFETCH(QSize, screen);
  QFETCH(QSize, size);
  QFETCH(int, resultState);
  const WindowSizeResult r = WindowSizeRule(w, h, state, screen);
  QCOMPARE(QSize(r.width, r.height), size);
  QCOMPARE(r.state, resultState);
}

void TestMainRules::indexVisibility_data() {
  QTest::addColumn<bool>("folder");
  QTest::addColumn<bool>("three");
  QTest::addColumn<bool>("toolbarIndex");
  QTest::addColumn<bool>("button");
  QTest::addColumn<bool>("menu");
  QTest::newRow("complete") << true << true << true << true << true;
  QTest::newRow("complete, [Toolbar] Index off") << true << true << false << false << true;
  QTest::newRow("two of three") << true << false << true << false << false;
  QTest::newRow("no folder") << false << false << true << false << true;
}

void TestMainRules::indexVisibility() {
  QFETCH(bool, folder);
  QFETCH(bool, three);
  QFETCH(bool, toolbarIndex);
  QFETCH(bool, button);
  QFETCH(bool, menu);
  const IndexVisibility v = IndexVisibilityRule(folder, three, toolbarIndex);
  QCOMPARE(v.button, button);
  QCOMPARE(v.menu, menu);
}

void TestMainRules::hintShowsOnSecondTickAndGoesAfterTwentyFirst() {
  QObject viewer;
  TitleHintLogic hint;
  QVERIFY(hint.MouseMove(&viewer, QStringLiteral("Titel")));
  QVERIFY(hint.TimerOn());
  QList<int> shownAt;
  int stoppedAt = 0;
  for (int tick = 1; tick <= 30 && !stoppedAt; ++tick) {
    const TitleHintLogic::Tick t = hint.Timer(QStringLiteral("Titel"), true);
    if (t == TitleHintLogic::Tick::Show)
      shownAt << tick;
    if (t == TitleHintLogic::Tick::Stop)
      stoppedAt = tick;
  }
  QCOMPARE(shownAt, QList<int>{2});
  QCOMPARE(stoppedAt, 21);
  QVERIFY(!hint.TimerOn());
  QVERIFY(!hint.Showing());
  QCOMPARE(hint.LastText(), QStringLiteral("Titel"));
}

void TestMainRules::hintNotAgainForSameTitle() {
  QObject viewer;
  TitleHintLogic hint;
  QVERIFY(hint.MouseMove(&viewer, QStringLiteral("A")));
  for (int i = 0; i < 21; ++i)
    hint.Timer(QStringLiteral("A"), true);
  QVERIFY(!hint.TimerOn());
  QVERIFY(!hint.MouseMove(&viewer, QStringLiteral("A"))); // same element: not again
  QVERIFY(!hint.MouseMove(&viewer, QString()));           // over no title: forgotten
  QVERIFY(hint.MouseMove(&viewer, QStringLiteral("A")));  // so it shows again
  QVERIFY(!hint.MouseMove(&viewer, QStringLiteral("B"))); // timer on: moves are ignored
}

void TestMainRules::hintStopsWhenTitleEndsOrMouseLeaves() {
  QObject viewer;
  for (bool leave : {false, true}) {
    TitleHintLogic hint;
    QVERIFY(hint.MouseMove(&viewer, QStringLiteral("A")));
    hint.Timer(QStringLiteral("A"), true);
    QCOMPARE(hint.Timer(QStringLiteral("A"), true), TitleHintLogic::Tick::Show);
    const TitleHintLogic::Tick t = leave ? hint.Timer(QStringLiteral("A"), false) : hint.Timer(QString(), true);
    QCOMPARE(t, TitleHintLogic::Tick::Stop);
    QVERIFY(hint.LastText().isEmpty());
    QVERIFY(!hint.Viewer());
  }
  TitleHintLogic hint;
  {
    QObject gone;
    QVERIFY(hint.MouseMove(&gone, QStringLiteral("A")));
  }
  QCOMPARE(hint.Timer(QStringLiteral("A"), true), TitleHintLogic::Tick::Stop); // viewer destroyed
}

void TestMainRules::hintRestartsForNewTitleDuringTicks() {
  QObject viewer;
  TitleHintLogic hint;
  QVERIFY(hint.MouseMove(&viewer, QStringLiteral("A")));
  hint.Timer(QStringLiteral("A"), true);
  hint.Timer(QStringLiteral("A"), true); // showing
  QCOMPARE(hint.Timer(QStringLiteral("B"), true), TitleHintLogic::Tick::Hide);
  QCOMPARE(hint.Counter(), 0);
  QCOMPARE(hint.Timer(QStringLiteral("B"), true), TitleHintLogic::Tick::Nothing);
  QCOMPARE(hint.Timer(QStringLiteral("B"), true), TitleHintLogic::Tick::Show);
}

void TestMainRules::readsInCreationOrderUnderTheDiscsTitle() {
  TestEnvironment env;
  TitledPrompts prompts;
  SetAppPrompts(&prompts);
  QTemporaryDir dir;
  RootFolder = dir.path() + '/';
  IniPath = WriteFixture(dir.path(), "DIZERUZA/DIZERUZA.INI",
                         "[Index]\nMinWordSize=vier\n[Sponsor]\nWidth=breit\n"
                         "[DizeRUZA]\nHeight=hoch\nBackground=C0G000\nApplication=Meine CD\n");
  for (int i = 0; i < 3; ++i)
    prompts.ExpectMessage();
  DiscSettings settings;
  settings.DizeRUZA.Toolbar = false; // left from an earlier run
  QCOMPARE(ReadMainSettings(settings), PluginList::Missing);
  SetAppPrompts(&env.prompts);
  // The file's order does not matter, creation's does; the sponsor window's
  // size is read when it is shown.
  QCOMPARE(prompts.Texts(), QStringList({QStringLiteral("'$G0' ist kein gültiger Integerwert"),
                                         QStringLiteral("'hoch' ist kein gültiger Integerwert"),
                                         QStringLiteral("'vier' ist kein gültiger Integerwert")}));
  QCOMPARE(prompts.titles, QStringList(3, QStringLiteral("Meine CD")));
  QCOMPARE(settings.DizeRUZA.Background, QColor(255, 255, 255));
  QVERIFY(settings.DizeRUZA.Toolbar);

  WriteFixture(dir.path(), "PLUGIN32/PLUGIN32.TXT", "VIEWER|Betrachter|.XYZ\r\n");
  WriteFixture(dir.path(), "DIZERUZA/DIZERUZA.INI", "");
  QCOMPARE(ReadMainSettings(settings), PluginList::Read);
  QCOMPARE(PluginCaptions, QStringList{QStringLiteral("Betrachter")});
  QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("HTML-Browser"));
}

void TestMainRules::toolbarIndexCountsOnlyWithIndexFolder() {
  TestEnvironment env;
  QTemporaryDir dir;
  RootFolder = dir.path() + '/';
  IniPath = WriteFixture(dir.path(), "DIZERUZA/DIZERUZA.INI", "[Toolbar]\nIndex=NO\n[Index]\nFolder=Daten\n");
  DiscSettings settings;
  ReadMainSettings(settings);
  QVERIFY(settings.Toolbar.Index);
  QDir(dir.path()).mkdir(QStringLiteral("Daten"));
  ReadMainSettings(settings);
  QVERIFY(!settings.Toolbar.Index);
}

void TestMainRules::excludedSearchFolder_data() {
  QTest::addColumn<QString>("excludePath");
  QTest::addColumn<QString>("folder");
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("only blanks") << "   "
                               << "";
  QTest::newRow("upper-cased and trimmed") << "  priv "
                                           << "/disc/PRIV";
  QTest::newRow("one leading backslash goes") << "\\priv"
                                              << "/disc/PRIV";
  QTest::newRow("two leading backslashes: one stays") << "\\\\priv"
                                                      << "/disc//PRIV";
  QTest::newRow("inner backslashes are separators") << "Daten\\Alt"
                                                    << "/disc/DATEN/ALT";
  QTest::newRow("missing folder") << "fehlt"
                                  << "";
}

void TestMainRules::excludedSearchFolder() {
  QFETCH(QString, excludePath);
  QFETCH(QString, folder);
  const QSet<QString> folders{"/disc/PRIV", "/disc/DATEN/ALT", "/disc//PRIV"};
  const auto exists = [&folders](const QString &p) { return folders.contains(p); };
  QCOMPARE(ExcludeFolderFor(QStringLiteral("/disc/"), excludePath, exists), folder);
}

void TestMainRules::setupOfAPlainDisc() {
  RootFolder = QStringLiteral("/disc/");
  const FakeDisc disc;
  const DiscSettings settings;
  const MainSetup setup = MainSetupRule(settings, disc.Input());
  PageViewDefaults view = MainViewDefaults();
  QCOMPARE(setup.view.DefFontName, view.DefFontName);
  QCOMPARE(setup.view.PrintMarginLeft, 1.5);
  QCOMPARE(setup.view.DefBackground, QColor(255, 255, 255));
  QCOMPARE(setup.view.DefHotSpotColor, QColor(0, 0, 255));
  QCOMPARE(setup.view.DefOverLinkColor, QColor(255, 0, 255));
  QCOMPARE(setup.view.DefVisitedLinkColor, QColor(255, 192, 255));
  QVERIFY(setup.view.ViewImages && !setup.view.NoLinkUnderline && setup.toolbar);
  QCOMPARE(QSize(setup.window.width, setup.window.height), QSize(640, 480));
  QCOMPARE(setup.window.state, 2);
  QCOMPARE(setup.position, QPoint(320, 272)); // centred on 1280 x 1024
  QCOMPARE(setup.startPage, QStringLiteral("/disc/DIZERUZA/DIZERUZA.HTM"));
  QVERIFY(setup.startAnchor.isEmpty());
  QCOMPARE(setup.helpPage, QStringLiteral("/disc/DIZERUZA/STDHTML/HELP.HTM"));
  QVERIFY(!setup.helpShown);
  QVERIFY(setup.palette.isEmpty());
  QVERIFY(setup.excludeFolder.isEmpty());
  QVERIFY(!setup.fullScreen && !setup.bookmarks && !setup.authoring && !setup.internalGFX);
  QVERIFY(setup.buttons.open && setup.buttons.find && setup.buttons.bookmark);
  QCOMPARE(setup.indexFolder, QStringLiteral("/disc/Index"));
  QVERIFY(!setup.index.button);
  QVERIFY(setup.index.menu);
}

void TestMainRules::setupFollowsTheDisc() {
  RootFolder = QStringLiteral("/disc/");
  FakeDisc disc;
  disc.files = {"/disc/DIZERUZA/STDHTML/HELP.HTM", "/disc/DIZERUZA/PALETTE.BMP", "/disc/Daten/Link.iDB",
                "/disc/Daten/Keyword.iDB", "/disc/Daten/File.iDB"};
  disc.folders = {"/disc/Daten", "/disc/PRIV"};
  DiscSettings settings;
  settings.DizeRUZA.Background = QColor(1, 2, 3);
  settings.DizeRUZA.Graphics = false;
  settings.DizeRUZA.Underline = false;
  settings.DizeRUZA.Window = 0;
  settings.DizeRUZA.Width = 800;
  settings.DizeRUZA.ShowFullScreen = true;
  settings.Toolbar.Find = false;
  settings.Index.Folder = QStringLiteral("Daten");
  settings.SearchEngine.ExcludePath = QStringLiteral("priv");
  MainSetupInput in = disc.Input();
  in.start = {QStringLiteral("/anders/seite.htm"), QStringLiteral("#oben")};
  in.authoring = true;
  const MainSetup setup = MainSetupRule(settings, in);
  QCOMPARE(setup.view.DefBackground, QColor(1, 2, 3));
  QVERIFY(!setup.view.ViewImages);
  QVERIFY(setup.view.NoLinkUnderline);
  QCOMPARE(QSize(setup.window.width, setup.window.height), QSize(800, 480));
  QCOMPARE(setup.position, QPoint(240, 272));
  QCOMPARE(setup.window.state, 2); // full screen maximises
  QVERIFY(setup.fullScreen);
  QCOMPARE(setup.startPage, QStringLiteral("/anders/seite.htm"));
  QCOMPARE(setup.startAnchor, QStringLiteral("#oben"));
  QVERIFY(setup.helpShown);
  QCOMPARE(setup.palette, QStringLiteral("/disc/DIZERUZA/PALETTE.BMP"));
  QCOMPARE(setup.excludeFolder, QStringLiteral("/disc/PRIV"));
  QVERIFY(!setup.buttons.find && setup.buttons.open);
  QVERIFY(setup.index.button && setup.index.menu);
  QVERIFY(setup.authoring);
  // The page commands of the command line see the same view.
  QCOMPARE(MainViewWithSettings(MainViewDefaults(), settings).DefBackground, QColor(1, 2, 3));
}

QTEST_GUILESS_MAIN(TestMainRules)
#include "tst_mainrules.moc"
