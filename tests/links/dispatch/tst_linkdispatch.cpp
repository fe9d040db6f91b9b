#include "FakePageView.h"
#include "TestSupport.h"

#include "links/FolderListing.h"
#include "links/Global.h"
#include "links/LinkDispatch.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Records the current folder at every start and open, so a test sees the
// folder the program started in.
class FolderLauncher : public RecordingLauncher {
public:
  QStringList log;
  bool StartDetached(const QString &program, const QStringList &args, const QString &workFolder) override {
    log.append(QStringLiteral("start:") + program + (args.isEmpty() ? QString() : ' ' + args.join(' ')) + '@' +
               Files::CurrentFolder());
    return RecordingLauncher::StartDetached(program, args, workFolder);
  }
  bool OpenUrl(const QString &pathOrUrl) override {
    log.append(QStringLiteral("open:") + pathOrUrl + '@' + Files::CurrentFolder());
    return RecordingLauncher::OpenUrl(pathOrUrl);
  }
};

QByteArray DosProgram() {
  QByteArray exe(64, '\0');
  exe[0] = 'M';
  exe[1] = 'Z';
  exe[24] = 0x1c; // relocation table not at 64: a DOS program
  return exe;
}
} // namespace

class TestLinkDispatch : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString root, demo, startFolder;

  QString Fill(QString text) const {
    text.replace(QLatin1String("%UDEMO%"), UpperCaseAZ(demo));
    text.replace(QLatin1String("%DEMODIR%"), demo.chopped(1));
    text.replace(QLatin1String("%DEMO%"), demo);
    text.replace(QLatin1String("%ROOT%"), startFolder);
    text.replace(QLatin1String("%LISTING%"), ListingFile());
    return text;
  }

private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    root = Files::IncludeTrailingDelim(dir.path());
    demo = root + QStringLiteral("demo/");
    startFolder = dir.path();
    for (const char *name : {"index.htm", "page.htm", "seite.html", "info.txt", "bild.gif", "archiv.zip",
                             "docs/liesmich.txt", "docs/tief/unten.txt"})
      WriteFixture(demo, QString::fromLatin1(name), "x");
    WriteFixture(demo, QStringLiteral("setup.exe"), DosProgram());
    RootFolder = root;
    WorkFolder = root + QStringLiteral("work/");
    SetCdromOverride(0);
  }

  void init() {
    CtrlHeld = false;
    LinkPath.clear();
    PluginCount = 0;
    CopyFolder = WorkFolder;
    Files::SetCurrentFolder(startFolder);
  }

  void clickDecision_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("gfx");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("actions");

    // Lower-case extension: the shell opens it, no DOS test, folder unchanged.
    QTest::newRow("FILE: keeps case") << "FILE:setup.exe" << false << false << true << "open:%DEMO%setup.exe@%ROOT%";
    QTest::newRow("file: any case") << "file:info.txt" << false << false << true << "open:%DEMO%info.txt@%ROOT%";
    // Upper-cased, so the DOS test runs; the program's folder is current.
    QTest::newRow("program") << "setup.exe" << false << false << true << "start:%DEMO%setup.exe@%DEMODIR%";
    QTest::newRow("https") << "https://example.org/a" << false << false << true << "open:https://example.org/a@%ROOT%";
    QTest::newRow("ftp") << "ftp://example.org/" << false << false << true << "open:ftp://example.org/@%ROOT%";
    QTest::newRow("www") << "www.example.org" << false << false << true << "open:http://www.example.org@%ROOT%";
    QTest::newRow("mailto") << "mailto:x@example.org" << false << false << true << "open:mailto:x@example.org@%ROOT%";
    QTest::newRow("mailto anywhere") << "info.htm?mailto:x" << false << false << true
                                     << "msg:Keine Verknüpfung für info.htm?mailto:x definiert!";
    QTest::newRow("picture shown") << "bild.gif" << false << true << false << "";
    QTest::newRow("picture opened") << "bild.gif" << false << false << true << "open:%DEMO%bild.gif@%DEMODIR%";
    QTest::newRow("page") << "page.htm" << false << false << false << "";
    QTest::newRow("page html") << "SEITE.HTML" << false << false << false << "";
    QTest::newRow("anchor") << "page.htm#part" << false << false << false << "";
    QTest::newRow("own anchor") << "#oben" << false << false << false << "";
    QTest::newRow("folder listed") << "docs/" << false << false << true << "load:%LISTING%";
    QTest::newRow("folder backslash") << "docs\\" << false << false << true << "load:%LISTING%";
    QTest::newRow("folder executed") << "docs" << false << false << true << "open:%DEMO%docs@%DEMODIR%";
    QTest::newRow("archive") << "archiv.zip" << false << false << true << "extract:%UDEMO%ARCHIV.ZIP";
    QTest::newRow("ctrl copies") << "archiv.zip" << true << false << true << "folder:%ROOT%/work";
    QTest::newRow("ctrl before FILE:") << "FILE:info.txt" << true << false << true << "folder:%ROOT%/work";
  }

  void clickDecision() {
    QFETCH(QString, url);
    QFETCH(bool, ctrl);
    QFETCH(bool, gfx);
    QFETCH(bool, handled);
    QFETCH(QString, actions);
    TestEnvironment env;
    env.prompts.OnUnexpected = [](const QString &) {}; // recorded in shown, answered with Cancel
    FolderLauncher launcher;
    SetLauncher(&launcher);
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.SetInternalGFX(gfx);
    CtrlHeld = ctrl;

    bool result = !handled;
    dispatch.HotSpotTargetClick(QString(), url, result);

    QStringList log;
    for (const QString &load : view.loads)
      log << QStringLiteral("load:") + load;
    log << launcher.log;
    for (const QString &archive : host.extractions)
      log << QStringLiteral("extract:") + archive;
    for (const ScriptedPrompts::Shown &shown : env.prompts.shown)
      log << (shown.kind == ScriptedPrompts::Kind::Folder ? QStringLiteral("folder:") : QStringLiteral("msg:")) +
                 shown.text;
    QCOMPARE(result, handled);
    QCOMPARE(log.join('|'), Fill(actions));
    QVERIFY(!CtrlHeld);
    QCOMPARE(Files::CurrentFolder(), startFolder);
  }

  void busyViewKeepsHandled() {
    TestEnvironment env;
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    view.busy = true;
    FakeHost host;
    LinkDispatch dispatch(view, host);
    for (bool incoming : {false, true}) {
      bool handled = incoming;
      dispatch.HotSpotTargetClick(QString(), QStringLiteral("setup.exe"), handled);
      QCOMPARE(handled, incoming);
    }
    QVERIFY(env.launcher.starts.isEmpty());
    QVERIFY(LinkPath.isEmpty());
  }

  void dosProgramOnCdromAsksFirst() {
    TestEnvironment env;
    SetCdromOverride(1);
    env.prompts.ExpectMessage(Prompts::Answer::No);
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    bool handled = false;
    dispatch.HotSpotTargetClick(QString(), QStringLiteral("setup.exe"), handled);
    SetCdromOverride(0);
    QVERIFY(handled);
    QCOMPARE(env.prompts.shown.size(), 1);
    QVERIFY(env.prompts.shown[0].text.startsWith(QStringLiteral("Die gewählte Datei ist ein DOS-Programm")));
    QVERIFY(env.launcher.starts.isEmpty());
    QCOMPARE(dispatch.SelectedLink(), UpperCaseAZ(demo) + QStringLiteral("SETUP.EXE"));
    QCOMPARE(dispatch.SelectedExt(), QStringLiteral(".EXE"));
  }

  void missingFolderRaisesIoError() {
    TestEnvironment env;
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    bool handled = false;
    QVERIFY_THROWS_EXCEPTION(EInOutError,
                             dispatch.HotSpotTargetClick(QString(), QStringLiteral("fehlt/prog.exe"), handled));
    QVERIFY(env.launcher.starts.isEmpty());
  }

  void statusText_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("message");
    QTest::newRow("page") << "page.htm"
                          << "HTML"
                          << "Mausklick zeigt PAGE.HTM an.";
    QTest::newRow("root slash dropped") << "/page.htm"
                                        << "HTML"
                                        << "Mausklick zeigt /PAGE.HTM an.";
    QTest::newRow("html") << "seite.html"
                          << "HTML"
                          << "Mausklick zeigt SEITE.HTML an.";
    QTest::newRow("file") << "docs/liesmich.txt"
                          << "Datei"
                          << "Mausklick öffnet DOCS/LIESMICH.TXT . Umschalt-Klick kopiert die Datei (Rechtsklick für "
                             "Optionen).";
    QTest::newRow("http") << "http://example.org"
                          << "Online-URL"
                          << "Netscape oder MS Internet-Explorer erforderlich!";
    QTest::newRow("www") << "Www.example.org"
                         << "Online-URL"
                         << "Netscape oder MS Internet-Explorer erforderlich!";
    QTest::newRow("mailto") << "mailto:x@example.org"
                            << "Online-URL"
                            << "Netscape oder MS Internet-Explorer erforderlich!";
    QTest::newRow("https is plain") << "https://example.org"
                                    << "Anzeige"
                                    << "";
    QTest::newRow("missing") << "fehlt.htm"
                             << "Anzeige"
                             << "";
    QTest::newRow("anchor") << "page.htm#teil"
                            << "Anzeige"
                            << "";
    QTest::newRow("leaving") << ""
                             << "Anzeige"
                             << "";
  }

  void statusText() {
    QFETCH(QString, url);
    QFETCH(QString, word);
    QFETCH(QString, message);
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.HotSpotTargetCovered(QString(), url);
    QCOMPARE(host.word, word);
    QCOMPARE(host.message, message);
    QCOMPARE(LinkPath.isEmpty(), url.isEmpty());
  }

  void linkPathIsFullAndUpperCased() {
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.ResolveLinkPath(QString(), QStringLiteral("docs\\tief/../liesmich.txt"));
    QCOMPARE(LinkPath, UpperCaseAZ(demo) + QStringLiteral("DOCS/LIESMICH.TXT"));
    // Without a focused viewer the frame view expands (here: the same fake).
    view.focused = false;
    dispatch.ResolveLinkPath(QString(), QStringLiteral("docs/"));
    QCOMPARE(LinkPath, UpperCaseAZ(demo) + QStringLiteral("DOCS/"));
    // An absolute path that exists stays absolute (listing pages write them).
    dispatch.ResolveLinkPath(QString(), demo + QStringLiteral("info.txt"));
    QCOMPARE(LinkPath, UpperCaseAZ(demo) + QStringLiteral("INFO.TXT"));
  }

  void contextMenuEnabling() {
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);

    dispatch.HotSpotTargetCovered(QString(), QStringLiteral("info.txt"));
    LinkMenuState state = dispatch.PopupOpened();
    QVERIFY(state.exec && state.copy && state.xcopy);
    QVERIFY(!state.external);
    QVERIFY(state.sourceEdit);
    QCOMPARE(dispatch.SelectedExt(), QStringLiteral(".TXT"));

    dispatch.HotSpotTargetCovered(QString(), QStringLiteral("seite.html"));
    state = dispatch.PopupOpened();
    QVERIFY(state.exec && state.external);

    // Empty page space: the mouse left the last link.
    dispatch.HotSpotTargetCovered(QString(), QString());
    state = dispatch.PopupOpened();
    QVERIFY(!state.exec && !state.copy && !state.xcopy && !state.external);
    QVERIFY(dispatch.SelectedLink().isEmpty());

    ResultPage = view.document;
    QCOMPARE(dispatch.PopupOpened().saveSearch, std::optional<bool>(true));
    ResultPage = root + QStringLiteral("@@TRES1.HTM");
    QCOMPARE(dispatch.PopupOpened().saveSearch, std::optional<bool>(false));
    view.focused = false;
    state = dispatch.PopupOpened();
    QVERIFY(!state.saveSearch.has_value());
    QVERIFY(!state.sourceEdit);
    ResultPage.clear();
  }

  void externalBrowser() {
    TestEnvironment env;
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.Select(demo + QStringLiteral("page.htm"));
    dispatch.External();
    QCOMPARE(env.launcher.opened, QStringList{demo + QStringLiteral("page.htm")});
    const int beeps = BeepCount();
    dispatch.Select(demo + QStringLiteral("info.txt"));
    dispatch.External();
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(env.launcher.opened.size(), 1);
  }

  void execLoadsOnlyHtm() {
    TestEnvironment env;
    env.prompts.OnUnexpected = [](const QString &) {};
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.Select(demo + QStringLiteral("page.htm"));
    dispatch.Exec();
    QCOMPARE(view.loads, QStringList{UpperCaseAZ(demo) + QStringLiteral("PAGE.HTM")});
    dispatch.Select(demo + QStringLiteral("seite.html"));
    dispatch.Exec(); // ".HTML" goes to the system
    QCOMPARE(view.loads.size(), 1);
    QCOMPARE(env.launcher.opened, QStringList{demo + QStringLiteral("seite.html")});
  }

  void copyFolderOffered_data() {
    QTest::addColumn<QString>("copyFolder");
    QTest::addColumn<QString>("offered");
    QTest::newRow("root keeps its separator") << "/"
                                              << "/";
    QTest::newRow("drive root") << "C:\\"
                                << "C:\\";
    QTest::newRow("folder trimmed") << "/tmp/ziel/"
                                    << "/tmp/ziel";
    QTest::newRow("already trimmed") << "/tmp/ziel"
                                     << "/tmp/ziel";
  }

  void copyFolderOffered() {
    QFETCH(QString, copyFolder);
    QFETCH(QString, offered);
    TestEnvironment env;
    env.prompts.ExpectFolder(std::nullopt);
    FakePageView view;
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.Select(demo + QStringLiteral("info.txt"));
    CopyFolder = copyFolder;
    dispatch.Copy();
    QCOMPARE(env.prompts.shown.size(), 1);
    QCOMPARE(env.prompts.shown[0].text, offered);
  }

  void copyFileIntoNewFolder() {
    TestEnvironment env;
    const QString target = root + QStringLiteral("ziel/neu");
    env.prompts.ExpectFolder(target);
    env.prompts.ExpectMessage(Prompts::Answer::Yes); // create it?
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    CtrlHeld = true;
    bool handled = false;
    dispatch.HotSpotTargetClick(QString(), QStringLiteral("docs/liesmich.txt"), handled);
    QVERIFY(handled);
    QCOMPARE(CopyFolder, target + '/');
    QCOMPARE(ReadAll(target + QStringLiteral("/liesmich.txt")), QByteArray("x"));

    // Again: the overwrite question; No keeps the file.
    WriteFixture(target, QStringLiteral("liesmich.txt"), "alt");
    env.prompts.ExpectFolder(target + '/');
    env.prompts.ExpectMessage(Prompts::Answer::No);
    dispatch.Copy();
    QCOMPARE(env.prompts.shown.last().kind, ScriptedPrompts::Kind::Message);
    QCOMPARE(env.prompts.shown.last().text,
             QStringLiteral("Die Datei ") + target +
                 QStringLiteral("/liesmich.txt existiert bereits.\nSoll sie ersetzt werden?"));
    QCOMPARE(ReadAll(target + QStringLiteral("/liesmich.txt")), QByteArray("alt"));
  }

  void copyFolderCopiesTheLinksFolder() {
    TestEnvironment env;
    const QString target = root + QStringLiteral("kopie");
    QDir().mkpath(target);
    env.prompts.ExpectFolder(target);
    FakePageView view;
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.Select(demo + QStringLiteral("docs/liesmich.txt"));
    dispatch.XCopy();
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/liesmich.txt")));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/tief/unten.txt")));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/docs")));
  }

  void folderThatCannotBeMade() {
    TestEnvironment env;
    const QString blocker = WriteFixture(root, QStringLiteral("datei"), "x");
    env.prompts.ExpectFolder(blocker + QStringLiteral("/unter"));
    env.prompts.ExpectMessage(Prompts::Answer::Yes); // create it? (fails: a file is in the way)
    env.prompts.ExpectMessage();
    FakePageView view;
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.Select(demo + QStringLiteral("info.txt"));
    dispatch.Copy();
    QCOMPARE(env.prompts.shown.last().text,
             QStringLiteral("Verzeichnis ") + blocker + QStringLiteral("/unter konnte nicht angelegt werden!"));
  }

  void newWindowRequest_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("argument"); // empty: nothing started
    QTest::newRow("anchor") << "page.htm#top"
                            << "%DEMO%page.htm#top";
    QTest::newRow("plain") << "page.htm"
                           << "%DEMO%page.htm";
    QTest::newRow("second hash stays") << "page.htm#a#b"
                                       << "%DEMO%page.htm#a#b";
    QTest::newRow("missing") << "fehlt.htm#top"
                             << "";
    QTest::newRow("folder") << "docs#x"
                            << "";
  }

  void newWindowRequest() {
    QFETCH(QString, url);
    QFETCH(QString, argument);
    TestEnvironment env;
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.BlankWindowRequest(QStringLiteral("neu"), url);
    if (argument.isEmpty()) {
      QVERIFY(env.launcher.starts.isEmpty());
      return;
    }
    QCOMPARE(env.launcher.starts.size(), 1);
    QCOMPARE(env.launcher.starts[0].program, QCoreApplication::applicationFilePath());
    QCOMPARE(env.launcher.starts[0].args, QStringList{Fill(argument)});
  }

  void newWindowKeepsTheDisc() {
    TestEnvironment env;
    Files::SetProgramFolderOverride(root);
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host);
    dispatch.BlankWindowRequest(QStringLiteral("neu"), QStringLiteral("page.htm#top"));
    Files::SetProgramFolderOverride(QString());
    QCOMPARE(env.launcher.starts.size(), 1);
    QCOMPARE(env.launcher.starts[0].args,
             (QStringList{QStringLiteral("--disc"), root, demo + QStringLiteral("page.htm#top")}));
  }

  void sponsorDecision() {
    TestEnvironment env;
    env.prompts.OnUnexpected = [](const QString &) {};
    FakePageView view;
    view.document = demo + QStringLiteral("index.htm");
    FakeHost host;
    LinkDispatch dispatch(view, host, LinkDispatch::Kind::Sponsor);
    // No copy modifier: Ctrl-click is a plain click.
    CtrlHeld = true;
    bool handled = false;
    dispatch.HotSpotTargetClick(QString(), QStringLiteral("archiv.zip"), handled);
    QVERIFY(handled);
    QCOMPARE(host.extractions, QStringList{UpperCaseAZ(demo) + QStringLiteral("ARCHIV.ZIP")});
    QVERIFY(env.prompts.shown.isEmpty());
    // The last step does not go through SelectedLink.
    dispatch.HotSpotTargetClick(QString(), QStringLiteral("info.txt"), handled);
    QCOMPARE(env.launcher.opened, QStringList{demo + QStringLiteral("info.txt")});
    QVERIFY(dispatch.SelectedLink().isEmpty());
    // Folders are listed in the sponsor's own view.
    dispatch.HotSpotTargetClick(QString(), QStringLiteral("docs/"), handled);
    QCOMPARE(view.loads, QStringList{ListingFile()});
    handled = true;
    dispatch.HotSpotTargetClick(QString(), QStringLiteral("page.htm"), handled);
    QVERIFY(!handled);
    CtrlHeld = false;
  }
};

QTEST_MAIN(TestLinkDispatch)
#include "tst_linkdispatch.moc"
