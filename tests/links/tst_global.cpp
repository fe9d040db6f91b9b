// The shared helpers and the file opener chain, driven with a recording
// launcher and scripted prompts.
#include "TestSupport.h"
#include "links/Global.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray ExeHeader(quint16 relocationOffset) {
  QByteArray h(64, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  h[24] = char(relocationOffset & 0xFF);
  h[25] = char(relocationOffset >> 8);
  return h;
}
const QString DosQuestion =
    QString::fromUtf8("Die gewählte Datei ist ein DOS-Programm und sollte nicht direkt von der CD gestartet werden!\n\r"
                      "Soll die Datei erst auf Festplatte kopiert und dann ausgeführt werden?");
} // namespace

class TestGlobal : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString Root() const { return dir.path() + '/'; }

private slots:
  void initTestCase() {
    WriteFixture(dir.path(), "DOS.EXE", ExeHeader(0x1C));
    WriteFixture(dir.path(), "WIN.EXE", ExeHeader(0x40));
    WriteFixture(dir.path(), "dos.com", ExeHeader(0x1C));
    WriteFixture(dir.path(), "run.bat", ExeHeader(0x1C));
    WriteFixture(dir.path(), "text.exe", "not a program");
    WriteFixture(dir.path(), "short.exe", "MZ");
    WriteFixture(dir.path(), "docs/a.pdf", "%PDF");
    WriteFixture(dir.path(), "PLUGIN32/VIEWER/viewer.sh", "#!/bin/sh\n");
    WriteFixture(dir.path(), "PLUGIN32/OTHER/OTHER", "#!/bin/sh\n");
    RootFolder = Root();
    WorkFolder = Root() + "work/";
  }
  void cleanup() {
    SetCdromOverride(-1);
    PluginCount = 0;
    PluginFolders.clear();
    PluginExtensions.clear();
    PluginCaptions.clear();
  }

  void trimBlanks_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("both sides") << "  a b  "
                                << "a b";
    QTest::newRow("three spaces") << "   "
                                  << "";
    QTest::newRow("one space") << " "
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("tabs stay") << "\ta\t"
                               << "\ta\t";
  }
  void trimBlanks() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TrimBlanks(in), out);
  }

  void textHelpers() {
    QCOMPARE(RemoveAmpersands(" B&eenden "), QString("Beenden"));
    QString text = "USEDRIVE=E:", head;
    SplitOff(text, "=", head);
    QCOMPARE(head, QString("USEDRIVE"));
    QCOMPARE(text, QString("E:"));
    text = "a::b::c";
    SplitOff(text, "::", head); // only one character goes with the separator
    QCOMPARE(head, QString("a"));
    QCOMPARE(text, QString(":b::c"));
    text = "none";
    SplitOff(text, "=", head);
    QCOMPARE(head, QString("none"));
    QCOMPARE(text, QString());
    QCOMPARE(LastChar("abc"), QString("c"));
    QCOMPARE(LastChar(""), QString());
    QString path = "/a/b/";
    DropTrailingBackslash(path);
    QCOMPARE(path, QString("/a/b"));
    DropTrailingBackslash(path);
    QCOMPARE(path, QString("/a/b"));
    QString address = "a\\b/c";
    BackslashesToSlashes(address);
    QCOMPARE(address, QString("a/b/c"));
    SlashesToBackslashes(address);
    QCOMPARE(address, QString("a\\b\\c"));
    QCOMPARE(CommandNumber("reload"), 10);
    QCOMPARE(CommandNumber("OPEN"), 0);
    QCOMPARE(CommandNumber("OPENX"), -1);
  }

  void entityUpperCase_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("umlaut and blanks") << QString::fromUtf8(" Müller ") << "M&UUML;LLER";
    QTest::newRow("sharp s") << QString::fromUtf8("Größe") << "GR&OUML;&SZLIG;E";
    QTest::newRow("capital umlauts") << QString::fromUtf8("ÄÖÜ") << "&AUML;&OUML;&UUML;";
    QTest::newRow("other letters stay") << QString::fromUtf8("é") << QString::fromUtf8("é");
    QTest::newRow("blank only") << " "
                                << "";
  }
  void entityUpperCase() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(EntityUpperCase(in), out);
  }

  void hexToColor_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("blue") << "0000FF" << QColor(0, 0, 255);
    QTest::newRow("short is padded") << "FF" << QColor(0, 0, 255);
    QTest::newRow("long keeps the last six") << "00FFC0FF" << QColor(255, 192, 255);
    QTest::newRow("grey") << "C0C0C0" << QColor(192, 192, 192);
    QTest::newRow("pale red, lower case") << "ffc0c0" << QColor(255, 192, 192);
    QTest::newRow("123") << "123" << QColor(0, 1, 35);
    QTest::newRow("empty is black") << "" << QColor(0, 0, 0);
  }
  void hexToColor() {
    QFETCH(QString, in);
    QFETCH(QColor, colour);
    QCOMPARE(HexToColor(in), colour);
  }
  void hexToColorError() {
    try {
      HexToColor("12G");
      QFAIL("no error");
    } catch (const EConvertError &e) {
      QCOMPARE(e.Message(), QString::fromUtf8("'$2G' ist kein gültiger Integerwert"));
    }
  }

  void isDosProgram_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("dos");
    QTest::newRow("DOS header") << "DOS.EXE" << true;
    QTest::newRow("any letter case of the name") << "dos.exe" << true;
    QTest::newRow("Windows header (64 at offset 24)") << "WIN.EXE" << false;
    QTest::newRow(".COM") << "dos.com" << false;
    QTest::newRow(".BAT") << "run.bat" << false;
    QTest::newRow("no MZ") << "text.exe" << false;
    QTest::newRow("MZ without the word at 24") << "short.exe" << true;
    QTest::newRow("missing file counts as Windows") << "none.exe" << false;
  }
  void isDosProgram() {
    QFETCH(QString, file);
    QFETCH(bool, dos);
    QCOMPARE(IsDosProgram(Root() + file), dos);
  }

  void folderExistsRestoresTheCurrentFolder() {
    const QString before = Files::CurrentFolder();
    QVERIFY(FolderExists(Root() + "docs/"));
    QVERIFY(FolderExists(Root() + "DOCS"));
    QVERIFY(!FolderExists(Root() + "nothing"));
    QVERIFY(FolderExists("/"));
    QCOMPARE(Files::CurrentFolder(), before);
  }

  void copyFileBlocks() {
    QByteArray big(32000 * 2 + 17, 'q');
    WriteFixture(dir.path(), "big.bin", big);
    QVERIFY(CopyFileBlocks(Root() + "copy.bin", Root() + "big.bin"));
    QCOMPARE(ReadAll(Root() + "copy.bin"), big);
    QByteArray exact(32000, 'e');
    WriteFixture(dir.path(), "exact.bin", exact);
    QVERIFY(CopyFileBlocks(Root() + "copy2.bin", Root() + "exact.bin"));
    QCOMPARE(ReadAll(Root() + "copy2.bin"), exact);
    QVERIFY(!CopyFileBlocks(Root() + "copy3.bin", Root() + "none.bin"));
    QVERIFY(!CopyFileBlocks(Root() + "no/such/folder/x.bin", Root() + "big.bin"));
  }

  void dosProgramOnHardDiscStartsAtOnce() {
    TestEnvironment env;
    SetCdromOverride(0);
    OpenDocument(Root() + "DOS.EXE");
    QCOMPARE(env.launcher.starts.size(), 1);
    QCOMPARE(env.launcher.starts[0].program, Root() + "DOS.EXE");
    QVERIFY(env.prompts.shown.isEmpty());
  }

  void dosProgramOnCdromAnsweredNo() {
    TestEnvironment env;
    SetCdromOverride(1);
    env.prompts.ExpectMessage(Prompts::Answer::No);
    OpenDocument(Root() + "DOS.EXE");
    QCOMPARE(env.prompts.shown.size(), 1);
    QCOMPARE(env.prompts.shown[0].text, DosQuestion);
    QCOMPARE(env.prompts.shown[0].buttons, Prompts::Buttons::YesNo);
    QVERIFY(env.launcher.starts.isEmpty());
  }

  void dosProgramOnCdromCopiedIntoNewFolder() {
    TestEnvironment env;
    SetCdromOverride(1);
    const QString target = Root() + "copies/dos";
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    env.prompts.ExpectFolder(target);
    env.prompts.ExpectMessage(Prompts::Answer::Yes); // create it
    OpenDocument(Root() + "DOS.EXE");
    QCOMPARE(env.prompts.shown[1].title, QString::fromUtf8("Verzeichnis auswählen"));
    QCOMPARE(env.prompts.shown[1].text, WorkFolder); // offered WorkFolder
    QCOMPARE(ReadAll(target + "/DOS.EXE"), ExeHeader(0x1C));
    QCOMPARE(env.launcher.starts.size(), 1);
    QCOMPARE(env.launcher.starts[0].program, target + "/DOS.EXE");
  }

  void dosProgramCopyFolderThatCannotBeMade() {
    TestEnvironment env;
    SetCdromOverride(1);
    WriteFixture(dir.path(), "blocker", "a file where the folder should go");
    const QString target = Root() + "blocker/sub";
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    env.prompts.ExpectFolder(target);
    env.prompts.ExpectMessage(Prompts::Answer::Yes); // create it: fails
    env.prompts.ExpectMessage(Prompts::Answer::Ok);
    OpenDocument(Root() + "DOS.EXE");
    QCOMPARE(env.prompts.shown.last().text, "Verzeichnis " + target + " konnte nicht angelegt werden!");
    QVERIFY(env.launcher.starts.isEmpty());
  }

  void lowerCaseExeGoesToTheSystem() {
    TestEnvironment env;
    SetCdromOverride(1);
    WriteFixture(dir.path(), "lower/dos.exe", ExeHeader(0x1C));
    OpenDocument(Root() + "lower/dos.exe");
    QVERIFY(env.prompts.shown.isEmpty()); // no DOS question
    QCOMPARE(env.launcher.opened, QStringList{Root() + "lower/dos.exe"});
  }

  void noAssociationMessage() {
    TestEnvironment env;
    env.launcher.openResult = false;
    env.prompts.ExpectMessage();
    OpenDocument(Root() + "docs/a.pdf");
    QCOMPARE(env.prompts.shown[0].text,
             QString::fromUtf8("Keine Verknüpfung für ") + Root() + "docs/a.pdf" + QString::fromUtf8(" definiert!"));
  }

  void plugins_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("program"); // empty: handed to the system
    QTest::newRow("listed extension") << "docs/a.pdf"
                                      << "PLUGIN32/VIEWER/viewer.sh";
    QTest::newRow("substring: .DOC inside .DOCX, last match wins") << "docs/b.doc"
                                                                   << "PLUGIN32/OTHER/OTHER";
    QTest::newRow("letter case of the extension") << "docs/c.Pdf"
                                                  << "PLUGIN32/VIEWER/viewer.sh";
    QTest::newRow("no extension matches nothing") << "docs/README"
                                                  << "";
    QTest::newRow("unclaimed extension") << "docs/d.txt"
                                         << "";
  }
  void plugins() {
    QFETCH(QString, document);
    QFETCH(QString, program);
    TestEnvironment env;
    PluginCount = 3;
    PluginFolders = {"VIEWER", "WORD", "OTHER"};
    PluginExtensions = {".PDF;.FDF", ".DOCX", ".docx .rtf"};
    PluginCaptions = {"Viewer", "Word", "Other"};
    WriteFixture(dir.path(), document, "x");
    OpenDocument(Root() + document);
    if (program.isEmpty()) {
      QVERIFY(env.launcher.starts.isEmpty());
      QCOMPARE(env.launcher.opened, QStringList{Root() + document});
    } else {
      QCOMPARE(env.launcher.starts.size(), 1);
      QCOMPARE(env.launcher.starts[0].program, Root() + program);
      QCOMPARE(env.launcher.starts[0].args, QStringList{Root() + document});
    }
  }
};

QTEST_MAIN(TestGlobal)
#include "tst_global.moc"
