// The seams to the system: case-insensitive lookup, the settings-file reader,
// the code page, number conversion, process starts, the system opener, copies
// and the folder chooser.
#include "TestSupport.h"
#include "platform/Codec.h"
#include "platform/ConsolePrompts.h"
#include "platform/Errors.h"
#include "platform/FileCopy.h"
#include "platform/Files.h"
#include "platform/KeywordCollator.h"
#include "platform/Memory.h"
#include "platform/Processes.h"
#include "platform/ProfileString.h"
#include "platform/ReportingApplication.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Lets an error through its event handler, as a faulty command would.
class Throwing : public QObject {
public:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::User)
      throw EInOutError(5);
    return QObject::event(e);
  }
};
} // namespace

class TestPlatform : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString Root() const { return dir.path() + '/'; }

private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    WriteFixture(dir.path(), "tools/setup.exe", "x");
    WriteFixture(dir.path(), "Data/Readme.TXT", "a");
    WriteFixture(dir.path(), "data/readme.txt", "b");
    WriteFixture(dir.path(), "Mixed/exact.htm", "c");
    WriteFixture(dir.path(), "Mixed/EXACT.htm", "d");
  }

  void resolve_data() {
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upper-cased into lower-case tree") << "TOOLS/SETUP.EXE"
                                                      << "tools/setup.exe";
    QTest::newRow("exact match wins") << "Mixed/EXACT.htm"
                                      << "Mixed/EXACT.htm";
    QTest::newRow("exact match wins, other case") << "Mixed/exact.htm"
                                                  << "Mixed/exact.htm";
    QTest::newRow("several matches: first in sorted order") << "DATA/README.TXT"
                                                            << "Data/Readme.TXT";
    QTest::newRow("missing component gives the path asked for") << "TOOLS/NOPE/SETUP.EXE"
                                                                << "TOOLS/NOPE/SETUP.EXE";
    QTest::newRow("folder with trailing separator") << "TOOLS/"
                                                    << "tools/";
  }
  void resolve() {
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    QCOMPARE(Files::Resolve(Root() + asked), Root() + expected);
    // Remembering the folders changes no answer, the first time or the next.
    Files::ResolveCache cache;
    QCOMPARE(Files::Resolve(Root() + asked), Root() + expected);
    QCOMPARE(Files::Resolve(Root() + asked), Root() + expected);
  }

  void relativeResolveAgainstCurrentFolder() {
    const QString before = Files::CurrentFolder();
    QCOMPARE(Files::SetCurrentFolder(dir.path()), 0);
    QCOMPARE(Files::Resolve("TOOLS/Setup.EXE"), QString("tools/setup.exe"));
    QVERIFY(Files::FileExists("tools/SETUP.exe"));
    QVERIFY(Files::FolderExists("TOOLS"));
    QVERIFY(!Files::FileExists("TOOLS"));
    QCOMPARE(Files::SetCurrentFolder(before), 0);
    QVERIFY(Files::SetCurrentFolder(Root() + "nothing-here") != 0);
  }

  void profileString_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("names without regard to case") << QByteArray("[dizeruza]\r\nTOOLBAR=yes\r\n") << "DizeRUZA"
                                                  << "Toolbar"
                                                  << "yes";
    QTest::newRow("blanks around the value go") << QByteArray("[A]\nk=  YES  \n") << "A"
                                                << "k"
                                                << "YES";
    QTest::newRow("blanks around the key go") << QByteArray("[A]\n  k  =v\n") << "A"
                                              << "k"
                                              << "v";
    QTest::newRow("value after the first =") << QByteArray("[A]\nk=a=b\n") << "A"
                                             << "k"
                                             << "a=b";
    QTest::newRow("present but empty is not the default") << QByteArray("[A]\nk=\n") << "A"
                                                          << "k"
                                                          << "";
    QTest::newRow("missing key gives the default") << QByteArray("[A]\nx=1\n") << "A"
                                                   << "k"
                                                   << "DEF";
    QTest::newRow("missing section gives the default") << QByteArray("[B]\nk=1\n") << "A"
                                                       << "k"
                                                       << "DEF";
    QTest::newRow("key of another section is not taken") << QByteArray("[B]\nk=1\n[A]\n") << "A"
                                                         << "k"
                                                         << "DEF";
    QTest::newRow("Windows-1252") << QByteArray("[A]\nk=Gr\xf6\xdf"
                                                "e \x80\n")
                                  << "A"
                                  << "k" << QString::fromUtf8("Größe €");
    QTest::newRow("300 characters are cut to 254") << QByteArray("[A]\nk=") + QByteArray(300, 'x') + "\n"
                                                   << "A"
                                                   << "k" << QString(254, 'x');
  }
  void profileString() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString path = WriteFixture(dir.path(), "profile.ini", ini);
    QCOMPARE(ReadProfileString(section, key, "DEF", path), expected);
  }

  void profileStringWithoutFile() { QCOMPARE(ReadProfileString("A", "k", "DEF", Root() + "none.ini"), QString("DEF")); }

  void codec() {
    const QByteArray bytes("\x80 \xe4\xf6\xfc\xdf \x93x\x94");
    const QString text = DecodeWin1252(bytes);
    QCOMPARE(text, QString::fromUtf8("€ äöüß “x”"));
    QCOMPARE(EncodeWin1252(text), bytes);
    const QString greek = QString::fromUtf8("a\u03A9b");
    QCOMPARE(EncodeWin1252(greek), QByteArray("a?b"));
    QCOMPARE(EncodeWin1252(greek, Unmappable::HtmlReference), QByteArray("a&#937;b"));
  }

  void strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "640" << 640 << true;
    QTest::newRow("negative") << "-1" << -1 << true;
    QTest::newRow("plus") << "+7" << 7 << true;
    QTest::newRow("hex pair") << "$C0" << 192 << true;
    QTest::newRow("hex pair lower case") << "$ff" << 255 << true;
    QTest::newRow("empty") << "" << 0 << false;
    QTest::newRow("letters") << "12a" << 0 << false;
    QTest::newRow("blank inside") << "1 2" << 0 << false;
    QTest::newRow("not hex") << "$G1" << 0 << false;
    QTest::newRow("too large") << "99999999999" << 0 << false;
  }
  void strToInt() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(bool, ok);
    if (ok) {
      QCOMPARE(StrToInt(text), value);
    } else {
      try {
        StrToInt(text);
        QFAIL("no conversion error");
      } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), QString::fromUtf8("'%1' ist kein gültiger Integerwert").arg(text));
      }
    }
  }

  void startProgramNeverUsesAShell() {
    TestEnvironment env;
    const QString prog = WriteFixture(dir.path(), "bin/tool; rm -rf x", "#!/bin/sh\n");
    QVERIFY(StartProgram(Root() + "BIN/TOOL; RM -RF X", {"a b", "$HOME"}));
    QCOMPARE(env.launcher.starts.size(), 1);
    QCOMPARE(env.launcher.starts[0].program, prog);
    QCOMPARE(env.launcher.starts[0].args, QStringList({"a b", "$HOME"}));
    QVERIFY(!StartProgram(Root() + "bin/missing"));
    QCOMPARE(env.launcher.starts.size(), 1);
  }

  void openWithSystem_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("handedOn");
    QTest::newRow("https") << "https://example.org/a" << true;
    QTest::newRow("http any case") << "HTTP://example.org" << true;
    QTest::newRow("ftp") << "ftp://example.org/f" << true;
    QTest::newRow("mailto") << "mailto:info@example.org" << true;
    QTest::newRow("existing file, other case") << "TOOLS/SETUP.EXE" << true;
    QTest::newRow("missing file") << "tools/none.pdf" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("other scheme") << "smb://host/share" << false;
  }
  void openWithSystem() {
    QFETCH(QString, target);
    QFETCH(bool, handedOn);
    TestEnvironment env;
    const QString asked = target.contains(':') ? target : Root() + target;
    const int result = OpenWithSystem(asked);
    QCOMPARE(result > 32, handedOn);
    QCOMPARE(env.launcher.opened.size(), handedOn ? 1 : 0);
    env.launcher.openResult = false;
    if (handedOn)
      QVERIFY(OpenWithSystem(asked) < 32);
  }

  void copyTreeAndOverwriteQuestion() {
    TestEnvironment env;
    WriteFixture(dir.path(), "src/a.txt", "new a");
    WriteFixture(dir.path(), "src/sub/b.txt", "new b");
    WriteFixture(dir.path(), "dst/src/a.txt", "old a");
    WriteFixture(dir.path(), "dst/src/sub/b.txt", "old b");
    env.prompts.ExpectMessage(Prompts::Answer::No);  // a.txt stays
    env.prompts.ExpectMessage(Prompts::Answer::Yes); // b.txt is replaced
    QCOMPARE(CopyWithProgress(Root() + "src", Root() + "dst"), CopyResult::Done);
    QCOMPARE(ReadAll(Root() + "dst/src/a.txt"), QByteArray("old a"));
    QCOMPARE(ReadAll(Root() + "dst/src/sub/b.txt"), QByteArray("new b"));
    QVERIFY(env.prompts.shown[0].text.contains("a.txt"));
    // "folder/*.*" copies the folder's contents, into a target that has to be made.
    QCOMPARE(CopyWithProgress(Root() + "src/*.*", Root() + "fresh/deep"), CopyResult::Done);
    QCOMPARE(ReadAll(Root() + "fresh/deep/sub/b.txt"), QByteArray("new b"));
    QVERIFY(QDir(Root() + "fresh/deep").entryList(QStringList() << "*.lumarix-part", QDir::Files).isEmpty());
    QString error;
    QCOMPARE(CopyWithProgress(Root() + "src/none.txt", Root() + "dst", &error), CopyResult::Failed);
    QVERIFY(!error.isEmpty());
  }

  void generalErrorReportShowsTheMessageAndGoesOn() {
    TestEnvironment env;
    env.prompts.ExpectMessage();
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target);
    QCOMPARE(env.prompts.shown.size(), 1);
    QCOMPARE(env.prompts.shown[0].icon, Prompts::Icon::Error);
    QCOMPARE(env.prompts.shown[0].text, QString("E/A-Fehler 5"));
    env.prompts.ExpectMessage();
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target); // still reporting: the program went on
    QCOMPARE(env.prompts.shown.size(), 2);
  }

  void readOnlyMeansNotWritable() {
    const QString file = WriteFixture(dir.path(), "ro/lumarix", "x");
    QVERIFY(!Files::IsReadOnly(file));
    QFile::setPermissions(file, QFile::ReadOwner);
    if (::geteuid() != 0) // root may write anything
      QVERIFY(Files::IsReadOnly(file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  }

  void collatorIsCaseSensitiveInLocaleOrder() {
    KeywordCollator collator;
    QStringList words = {"Zebra", "apfel", QString::fromUtf8("Äpfel"), "Apfel", "birne"};
    std::sort(words.begin(), words.end(), collator);
    QCOMPARE(words.first().left(1).toLower(), QString("a"));
    QVERIFY(words.indexOf("Zebra") == words.size() - 1); // not code-point order, where Z < a
    QVERIFY(collator.Compare("Apfel", "apfel") != 0);
    QVERIFY(words.indexOf(QString::fromUtf8("Äpfel")) < words.indexOf("birne"));
  }

  void chooseFolderCreatesOnConfirm() {
    TestEnvironment env;
    const QString wanted = Root() + "made/by/dialog";
    env.prompts.ExpectFolder(wanted);
    env.prompts.ExpectMessage(Prompts::Answer::No);
    QVERIFY(!AppPrompts().ChooseFolder("Verzeichnis auswählen", Root()));
    QVERIFY(!QFileInfo::exists(wanted));
    env.prompts.ExpectFolder(wanted);
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    QCOMPARE(AppPrompts().ChooseFolder("Verzeichnis auswählen", Root()), std::optional<QString>(wanted));
    QVERIFY(QFileInfo(wanted).isDir());
    QCOMPARE(env.prompts.shown[1].text,
             QString::fromUtf8("Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?"));
    env.prompts.ExpectFolder(std::nullopt);
    QVERIFY(!AppPrompts().ChooseFolder("Verzeichnis auswählen", Root()));
  }

  // The command line's questions: typed answers on a terminal; without one the
  // answer that changes nothing, so a script never hangs or overwrites.
  void consoleQuestions_data() {
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expected");
    using A = Prompts::Answer;
    using B = Prompts::Buttons;
    QTest::newRow("unattended yes/no") << false << QByteArray("ja\n") << int(B::YesNo) << int(A::No);
    QTest::newRow("unattended ok/cancel") << false << QByteArray() << int(B::OkCancel) << int(A::Cancel);
    QTest::newRow("unattended abort") << false << QByteArray() << int(B::AbortRetryIgnore) << int(A::Abort);
    QTest::newRow("plain message") << false << QByteArray() << int(B::Ok) << int(A::Ok);
    QTest::newRow("typed j") << true << QByteArray("j\n") << int(B::YesNoCancel) << int(A::Yes);
    QTest::newRow("typed Nein") << true << QByteArray("Nein\n") << int(B::YesNo) << int(A::No);
    QTest::newRow("enter takes the default") << true << QByteArray("\n") << int(B::YesNo) << int(A::Yes);
    QTest::newRow("asks again") << true << QByteArray("vielleicht\nn\n") << int(B::YesNo) << int(A::No);
    QTest::newRow("end of input") << true << QByteArray() << int(B::YesNoCancel) << int(A::Cancel);
  }
  void consoleQuestions() {
    QFETCH(bool, interactive);
    QFETCH(QByteArray, typed);
    QFETCH(int, buttons);
    QFETCH(int, expected);
    QBuffer in(&typed), out;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    ConsolePrompts console(&in, &out, interactive);
    auto answer = console.Message(Prompts::Icon::Question, "File Exists Alert", "Replace existing file a.txt?",
                                  Prompts::Buttons(buttons), Prompts::Answer::Yes);
    QCOMPARE(int(answer), expected);
    QVERIFY(out.data().startsWith("File Exists Alert: Replace existing file a.txt?\n"));
  }

  void consoleInputsAndFolders() {
    QByteArray typed("\n/tmp/teil2\n");
    QBuffer in(&typed), out;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    ConsolePrompts console(&in, &out, true);
    QCOMPARE(console.Input("Paßworteingabe", "Für Datei: a.txt", "vorgabe", false), std::optional<QString>("vorgabe"));
    QCOMPARE(console.BrowseFolder("Ordner mit dem Archivteil a.z02 wählen", "/tmp"),
             std::optional<QString>("/tmp/teil2"));
    QCOMPARE(console.BrowseFolder("noch einer", "/tmp"), std::optional<QString>()); // end of input
    ConsolePrompts unattended(&in, &out, false);
    QCOMPARE(unattended.Input("Paßworteingabe", "Für Datei: a.txt", QString(), true), std::optional<QString>());
    QCOMPARE(unattended.BrowseFolder("Ordner wählen", "/tmp"), std::optional<QString>());
  }

  // What a big page's worker leaves behind: many small blocks freed on a thread,
  // with a few kept between them so that nothing gives the pages back by itself.
  void freedMemoryGoesBackToTheSystem() {
#if !defined(__GLIBC__)
    QSKIP("only the GNU C library keeps freed memory resident per thread");
#else
    auto residentKb = [] {
      QFile f("/proc/self/status");
      if (!f.open(QIODevice::ReadOnly))
        return 0L;
      for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
          return line.mid(6).trimmed().split(' ').value(0).toLong();
      return 0L;
    };
    std::vector<std::unique_ptr<char[]>> kept;
    long beforeReturn = 0;
    std::thread worker([&] {
      std::vector<std::unique_ptr<char[]>> blocks;
      for (int i = 0; i < 96 * 1024; ++i) {
        blocks.emplace_back(new char[1000]);
        std::memset(blocks.back().get(), 1, 1000);
      }
      for (size_t i = 0; i < blocks.size(); i += 64)
        kept.push_back(std::move(blocks[i]));
      blocks.clear();
      beforeReturn = residentKb();
    });
    worker.join();
    ReturnFreedMemory();
    const long after = residentKb();
    QVERIFY2(beforeReturn - after > 48 * 1024,
             qPrintable(QStringLiteral("%1 KB resident before, %2 KB after").arg(beforeReturn).arg(after)));
#endif
  }
};

int main(int argc, char **argv) {
  ReportingApplication app(argc, argv);
  TestPlatform test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_platform.moc"
