#include "TestSupport.h"

#include "links/Global.h"
#include "links/Plugins.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

class TestPlugins : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  void WriteList(const QByteArray &bytes) { WriteFixture(dir.path(), QStringLiteral("PLUGIN32/PLUGIN32.TXT"), bytes); }
  static QStringList VisibleCaptions(QMenu &menu) {
    QStringList captions;
    for (QAction *a : menu.actions())
      if (a->isVisible())
        captions << a->text() + '#' + a->data().toString();
    return captions;
  }

private slots:
  void init() {
    RootFolder = Files::IncludeTrailingDelim(dir.path());
    QFile::remove(dir.path() + QStringLiteral("/PLUGIN32/PLUGIN32.TXT"));
    PluginFolders.clear();
    PluginCaptions.clear();
    PluginExtensions.clear();
    PluginCount = 0;
  }

  void listFileRules() {
    WriteList(" Kommentar|nicht|.XYZ\r\n"
              "\r\n"
              "VIEWER|PDF anzeigen|.pdf;.Fdf\r\n"
              "TOOLS|Werkzeuge\r\n"
              "Nur ein Titel\r\n"
              "A|B|.c|.d\n"
              "NEU|PDF neu|.PDF");
    ReadPluginList(PluginListFile());
    QCOMPARE(PluginCount, 5);
    QCOMPARE(PluginFolders, (QStringList{"VIEWER", "TOOLS", "", "A", "NEU"}));
    QCOMPARE(PluginCaptions, (QStringList{"PDF anzeigen", "Werkzeuge", "Nur ein Titel", "B", "PDF neu"}));
    QCOMPARE(PluginExtensions, (QStringList{".PDF;.FDF", "", "", ".C|.D", ".PDF"}));
  }

  void menuEntries() {
    WriteList(" Kommentar\r\n\r\nVIEWER|PDF anzeigen|.PDF;.FDF\r\nTOOLS|Werkzeuge\r\n");
    QMenu tool1(QStringLiteral("&PlugIns"));
    SetUpPluginMenu(&tool1);
    QVERIFY(tool1.menuAction()->isVisible());
    QCOMPARE(PluginCount, 2);
    QCOMPARE(VisibleCaptions(tool1), (QStringList{"PDF anzeigen#0", "Werkzeuge#1"}));
    // The template entry stays hidden at the top.
    QAction *first = tool1.actions().first();
    QCOMPARE(first->text(), QStringLiteral("leer"));
    QVERIFY(!first->isVisible());
  }

  void hiddenWithoutListFile() {
    QMenu tool1(QStringLiteral("&PlugIns"));
    SetUpPluginMenu(&tool1);
    QVERIFY(!tool1.menuAction()->isVisible());
    QCOMPARE(PluginCount, 0);
  }

  void startFromMenu() {
    TestEnvironment env;
    WriteList("Viewer|Anzeigen|.PDF\r\nWERKZEUG|Werkzeug\r\nFEHLT|Fehlt\r\n");
    // Found without regard to case, with or without an extension.
    const QString viewer = WriteFixture(dir.path(), QStringLiteral("PLUGIN32/viewer/VIEWER"), "#!/bin/sh\n");
    WriteFixture(dir.path(), QStringLiteral("PLUGIN32/Werkzeug/liesmich.txt"), "x");
    WriteFixture(dir.path(), QStringLiteral("PLUGIN32/Werkzeug/werkzeug.txt"), "x");
    const QString tool = WriteFixture(dir.path(), QStringLiteral("PLUGIN32/Werkzeug/werkzeug.sh"), "#!/bin/sh\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);
    QMenu tool1;
    SetUpPluginMenu(&tool1);
    tool1.actions()[1]->trigger();
    tool1.actions()[2]->trigger();
    tool1.actions()[3]->trigger(); // not there: nothing, and nothing said
    QCOMPARE(env.launcher.starts.size(), 2);
    QCOMPARE(env.launcher.starts[0].program, viewer);
    QVERIFY(env.launcher.starts[0].args.isEmpty());
    QCOMPARE(env.launcher.starts[1].program, tool);
  }

  void linksOpenWithTheLastClaimingPlugin() {
    TestEnvironment env;
    WriteList("ALT|Alt|.PDF\r\nHTML|Seiten|.HTML\r\nNEU|Neu|.pdf;.fdf\r\n");
    WriteFixture(dir.path(), QStringLiteral("PLUGIN32/ALT/ALT"), "x");
    const QString neu = WriteFixture(dir.path(), QStringLiteral("PLUGIN32/NEU/NEU"), "x");
    const QString html = WriteFixture(dir.path(), QStringLiteral("PLUGIN32/HTML/HTML"), "x");
    const QString doc = WriteFixture(dir.path(), QStringLiteral("docs/a.pdf"), "x");
    ReadPluginList(PluginListFile());
    OpenDocument(doc);
    OpenDocument(dir.path() + QStringLiteral("/docs/seite.htm")); // ".HTML" holds ".HTM"
    QCOMPARE(env.launcher.starts.size(), 2);
    QCOMPARE(env.launcher.starts[0].program, neu);
    QCOMPARE(env.launcher.starts[0].args, QStringList{doc});
    QCOMPARE(env.launcher.starts[1].program, html);
    // Links arrive upper-cased; the plug-in gets the file as it is on disc.
    OpenDocument(UpperCaseAZ(doc));
    QCOMPARE(env.launcher.starts[2].args, QStringList{doc});
  }

  void unreadableListFile() {
    QDir().mkpath(dir.path() + QStringLiteral("/PLUGIN32/PLUGIN32.TXT")); // a folder: cannot be read
    QVERIFY_THROWS_EXCEPTION(EInOutError, ReadPluginList(PluginListFile()));
    QDir().rmdir(dir.path() + QStringLiteral("/PLUGIN32/PLUGIN32.TXT"));
  }
};

QTEST_MAIN(TestPlugins)
#include "tst_plugins.moc"
