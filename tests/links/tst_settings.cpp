// The settings file's conversions, the start-up paths and the --settings
// listing of the real program.
#include "TestSupport.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "links/StartupPaths.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString Ini(const QByteArray &text) { return WriteFixture(dir.path(), "DIZERUZA/DIZERUZA.INI", text); }

private slots:
  void switches_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("toolbar");
    QTest::newRow("yes in lower case") << QByteArray("Toolbar=yes") << true;
    QTest::newRow("blank before YES") << QByteArray("Toolbar= YES") << true;
    QTest::newRow("present and empty") << QByteArray("Toolbar=") << false;
    QTest::newRow("1 is no switch") << QByteArray("Toolbar=1") << false;
    QTest::newRow("missing key gives the default YES") << QByteArray("Other=1") << true;
  }
  void switches() {
    QFETCH(QByteArray, line);
    QFETCH(bool, toolbar);
    DiscSettings s;
    QVERIFY(s.Load(Ini("[DizeRUZA]\r\n" + line + "\r\n")).isEmpty());
    QCOMPARE(s.DizeRUZA.Toolbar, toolbar);
  }

  void oneSwitch() {
    DiscSettings s;
    s.Load(Ini("[DizeRUZA]\nShowPerformance=YES\n"));
    QVERIFY(!s.DizeRUZA.ShowPerformance);
    s.Load(Ini("[DizeRUZA]\nShowPerformance=1\n"));
    QVERIFY(s.DizeRUZA.ShowPerformance);
  }

  void defaultsWithoutFile() {
    DiscSettings s;
    QVERIFY(s.Load(dir.path() + "/none.ini").isEmpty());
    QCOMPARE(s.DizeRUZA.Application, QString("HTML-Browser"));
    QCOMPARE(s.DizeRUZA.Window, 2);
    QCOMPARE(s.DizeRUZA.HiLight, QColor(255, 0, 255));
    QCOMPARE(s.DizeRUZA.Seen, QColor(255, 192, 255));
    QCOMPARE(s.Sponsor.HTML, QString());
    QCOMPARE(s.SearchEngine.button.left, 122);
    QCOMPARE(s.SearchEngine.button.text, QString("Suchen"));
    QCOMPARE(s.Index.Target, QString("_parent"));
  }

  // A missing key gives its default text, which must convert to the default.
  void defaultTextsConvertToTheDefaults() {
    const DiscSettings defaults;
    DiscSettings s;
    for (const DiscSettings::Key &key : DiscSettings::Keys()) {
      key.set(s, key.defaultValue);
      QCOMPARE(key.show(s), key.show(defaults));
    }
  }

  void malformedValuesKeepTheirDefault() {
    DiscSettings s;
    const auto problems = s.Load(Ini("[DizeRUZA]\nWidth=12px\nBackground=FFC0GG\nLink=FFC0C0\n"));
    QCOMPARE(problems.size(), 2);
    QCOMPARE(problems[0].message, QString::fromUtf8("'$GG' ist kein gültiger Integerwert"));
    QCOMPARE(problems[1].message, QString::fromUtf8("'12px' ist kein gültiger Integerwert"));
    QCOMPARE(s.DizeRUZA.Width, -1);
    QCOMPARE(s.DizeRUZA.Background, QColor(255, 255, 255));
    QCOMPARE(s.DizeRUZA.Link, QColor(255, 192, 192));
  }

  void startupPaths_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("root"); // "@" stands for the program folder
    QTest::newRow("no argument") << QStringList() << "@";
    QTest::newRow("USEDRIVE upper-cases and adds the separator") << QStringList{"usedrive=/media/cd"} << "/MEDIA/CD/";
    QTest::newRow("USEDRIVE alone") << QStringList{"USEDRIVE"} << "/";
    QTest::newRow("USEDRIVE= empty") << QStringList{"USEDRIVE="} << "/";
    QTest::newRow("other argument") << QStringList{"page.htm"} << "@";
  }
  void startupPaths() {
    QFETCH(QStringList, args);
    QFETCH(QString, root);
    Files::SetProgramFolderOverride(dir.path());
    ComputeStartupPaths(args);
    const QString program = dir.path() + '/';
    QCOMPARE(RootFolder, root == "@" ? program : root);
    QCOMPARE(IniPath, program + "DIZERUZA/DIZERUZA.INI"); // never moved by USEDRIVE
    QCOMPARE(WorkFolder, Files::TempFolder());
    QCOMPARE(CopyFolder, WorkFolder);
    Files::SetProgramFolderOverride({});
  }

  void startPageArgument() {
    const QString page = WriteFixture(dir.path(), "pages/Info.HTM", "<p>");
    WriteFixture(dir.path(), "pages/doc.txt", "x");
    QCOMPARE(StartPageArgument({dir.path() + "/pages/info.htm"}).page, dir.path() + "/pages/info.htm");
    QCOMPARE(StartPageArgument({dir.path() + "/pages/doc.txt"}).page, QString());
    QCOMPARE(StartPageArgument({dir.path() + "/pages/none.htm"}).page, QString());
    const StartArgument withAnchor = StartPageArgument({page + "#top"});
    QCOMPARE(withAnchor.page, page);
    QCOMPARE(withAnchor.anchor, QString("#top"));
    Files::SetProgramFolderOverride(dir.path());
    ComputeStartupPaths({});
    QCOMPARE(IndexFolderFor("Daten\\Index"), dir.path() + "/Daten/Index");
    Files::SetProgramFolderOverride({});
  }

  void settingsCommand() {
    QTemporaryDir disc;
    WriteFixture(disc.path(), "DIZERUZA/DIZERUZA.INI",
                 "[DizeRUZA]\r\nApplication= Meine CD \r\nToolbar=no\r\nShowPerformance=YES\r\nSeen=C0C0C0\r\n"
                 "[index]\r\nfolder=Daten\\Index\r\nMinWordSize=5\r\n");
    QProcess p;
    p.start(LUMARIX_BINARY_DIR "/bin/lumarix", {"--disc", disc.path(), "--settings"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), DiscSettings::Keys().size() + 7);
    QCOMPARE(lines[0], QString("[DizeRUZA] Application=Meine CD"));
    QVERIFY(lines.contains("[DizeRUZA] Toolbar=NO"));
    QVERIFY(lines.contains("[DizeRUZA] ShowPerformance=0"));
    QVERIFY(lines.contains("[DizeRUZA] Seen=#C0C0C0"));
    QVERIFY(lines.contains("[Index] MinWordSize=5"));
    QVERIFY(lines.contains("RootFolder=" + disc.path() + "/"));
    QVERIFY(lines.contains("IndexFolder=" + disc.path() + "/Daten/Index"));
    QVERIFY(lines.contains("Authoring=YES"));

    WriteFixture(disc.path(), "DIZERUZA/DIZERUZA.INI", "[DizeRUZA]\r\nHeight=abc\r\n");
    p.start(LUMARIX_BINARY_DIR "/bin/lumarix", {"--disc", disc.path(), "--settings"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(
        QString::fromUtf8(p.readAllStandardError()).contains(QString::fromUtf8("'abc' ist kein gültiger Integerwert")));
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("[DizeRUZA] Height=-1"));
  }

  // Without its folder, --disc would otherwise pass for an unknown option or a file name.
  void discWithoutFolder_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("alone") << QStringList{"--disc"};
    QTest::newRow("after a command") << QStringList{"--settings", "--disc"};
  }
  void discWithoutFolder() {
    QFETCH(QStringList, args);
    QProcess p;
    p.start(LUMARIX_BINARY_DIR "/bin/lumarix", args);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             QString("lumarix: --disc needs a folder: --disc DIR (see --help)\n"));
    QVERIFY(p.readAllStandardOutput().isEmpty());
  }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
