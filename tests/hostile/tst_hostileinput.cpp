// Hostile inputs: each case has a time bound, the nesting cases a memory ceiling.
#include "TestSupport.h"
#include "ZipFixture.h"

#include "UNZIP/UnzipCommand.h"
#include "engines/html/FrameSetParser.h"
#include "engines/html/HtmlDocument.h"
#include "engines/html/HtmlPlainText.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "links/PageScripts.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/ProfileString.h"
#include "search/IndexFiles.h"
#include "search/PageText.h"
#include "search/SearchCommands.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

namespace {

qint64 StatusKb(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  const QRegularExpression re(QLatin1String(field) + QStringLiteral(":\\s+(\\d+)"));
  return re.match(QString::fromLatin1(f.readAll())).captured(1).toLongLong();
}

// Runs work and gives how far the peak resident size rose above the size before, in MB.
double PeakGrowthMb(const std::function<void()> &work) {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
  clear.close();
  const qint64 before = StatusKb("VmRSS");
  work();
  const qint64 peak = StatusKb("VmHWM");
  return reset ? double(peak - before) / 1024.0 : -1;
}

} // namespace

class HostileInput : public QObject {
  Q_OBJECT
private slots:
  void nesting_data();
  void nesting();
  void notRegularFile_data();
  void notRegularFile();
  void includeFanOut();
  void nestedLayouts_data();
  void nestedLayouts();
  void denseTableGrid();
  void fullOutput_data();
  void fullOutput();
  void wrongPlaces_data();
  void wrongPlaces();
  void ioErrorNamesFile();
  void pageText_data();
  void pageText();
  void settingsText();
  void unzipFaults_data();
  void unzipFaults();
  void unzipInterrupted();
};

void HostileInput::nesting_data() {
  QTest::addColumn<QString>("tag");
  QTest::addColumn<QString>("road");
  for (const char *tag : {"span", "div", "li", "font"})
    for (const char *road : {"page view", "page text", "index text", "frame set"})
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(tag), QLatin1String(road))))
          << QString::fromLatin1(tag) << QString::fromLatin1(road);
}

// 50,000 unclosed elements: a page of 250-350 KB stays within 50 MB and 2 s on every road.
void HostileInput::nesting() {
  QFETCH(QString, tag);
  QFETCH(QString, road);
  QTemporaryDir dir;
  QString source = QStringLiteral("<html><body>");
  for (int i = 0; i < 50000; ++i)
    source += QStringLiteral("<%1>x").arg(tag);
  source += QStringLiteral("</body></html>");
  const QString page = WriteFixture(dir.path(), QStringLiteral("deep.htm"), source.toLatin1());
  QString text;
  QElapsedTimer timer;
  timer.start();
  const double growth = PeakGrowthMb([&] {
    if (road == QLatin1String("page view") || road == QLatin1String("page text")) {
      HtmlDocument doc;
      doc.LoadFile(page);
      doc.Layout(800);
      if (road == QLatin1String("page text"))
        text = doc.Text();
    } else if (road == QLatin1String("index text")) {
      PageViewTextSource source;
      QString title;
      source.Load(page, title, text);
    } else {
      const FrameDocumentInfo info = ParseFrameDocument(source);
      QVERIFY(!info.isFrameset);
    }
  });
  const qint64 ms = timer.elapsed();
  QVERIFY2(ms < 2000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
  if (growth < 0)
    QSKIP("no peak memory figure from /proc");
  QVERIFY2(growth < 50, qPrintable(QStringLiteral("%1 MB").arg(growth)));
  if (road != QLatin1String("page view") && road != QLatin1String("frame set"))
    QVERIFY(text.count(QLatin1Char('x')) >= 400); // the page still reads
}

void HostileInput::notRegularFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reader");
  for (const char *kind : {"fifo", "folder", "dangling link", "device"})
    for (const char *reader : {"unzip", "page load", "include", "settings", "scan search", "index build"})
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind), QLatin1String(reader))))
          << QString::fromLatin1(kind) << QString::fromLatin1(reader);
}

// A FIFO, folder, dangling link or device where a file is read: the error a
// missing file gets, or skipped by the walkers; nothing blocks.
void HostileInput::notRegularFile() {
  QFETCH(QString, kind);
  QFETCH(QString, reader);
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  WriteFixture(root, QStringLiteral("DIZERUZA/DIZERUZA.INI"), "[Index]\r\nFolder=IDX\r\n");
  WriteFixture(root, QStringLiteral("TEXTE/echt.htm"), "<html><body>Leuchtturm</body></html>");
  const QString name = reader == QLatin1String("unzip") ? QStringLiteral("X.ZIP") : QStringLiteral("X.HTM");
  const QString odd = root + QStringLiteral("TEXTE/") + name;
  const QByteArray native = QFile::encodeName(odd);
  if (kind == QLatin1String("fifo"))
    QVERIFY(::mkfifo(native.constData(), 0644) == 0);
  else if (kind == QLatin1String("folder"))
    QVERIFY(QDir().mkpath(odd));
  else
    QVERIFY(QFile::link(kind == QLatin1String("device") ? QStringLiteral("/dev/zero") : root + QStringLiteral("gone"),
                        odd));
  QElapsedTimer timer;
  timer.start();
  if (reader == QLatin1String("unzip")) {
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(RunUnzipCommand({QStringLiteral("--unzip"), odd}, out, err), 1);
    QVERIFY2(errText.contains(QStringLiteral("nicht gefunden")), qPrintable(errText));
  } else if (reader == QLatin1String("page load")) {
    HtmlDocument doc;
    QVERIFY_THROWS_EXCEPTION(LumarixError, doc.LoadFile(odd));
  } else if (reader == QLatin1String("include")) {
    QCOMPARE(IncludeText(QStringLiteral("include"), {QStringLiteral("file=") + odd}), QString());
  } else if (reader == QLatin1String("settings")) {
    QCOMPARE(ReadProfileString(QStringLiteral("Index"), QStringLiteral("Folder"), QStringLiteral("leer"), odd),
             QStringLiteral("leer"));
  } else {
    Files::SetProgramFolderOverride(root);
    if (reader == QLatin1String("scan search")) {
      QCOMPARE(RunSearchCommand({QStringLiteral("Leuchtturm")}), 0);
      QVERIFY(ReadAll(::ResultPage).contains("echt.htm"));
      QFile::remove(::ResultPage);
    } else {
      const bool built = RunBuildIndexCommand({}) == 0;
      QVERIFY(built && ReadAll(root + QStringLiteral("IDX/File.iDB")).contains("echt.htm"));
    }
    Files::SetProgramFolderOverride(QString());
  }
  QVERIFY2(timer.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
}

// A page that includes itself ten times at every level, and /dev/zero: the
// includes stop at their bound instead of freezing the view or filling memory.
void HostileInput::nestedLayouts_data() {
  QTest::addColumn<QString>("open");
  QTest::addColumn<QString>("close");
  QTest::addColumn<int>("levels");
  QTest::newRow("tables in inline blocks") << QStringLiteral("<span style=\"display:inline-block\"><table><tr><td>a")
                                           << QStringLiteral("</td></tr></table></span>") << 8;
  QTest::newRow("style sheet tables") << QStringLiteral(
                                             "<div style=\"display:table\"><div style=\"display:table-cell\">a")
                                      << QStringLiteral("</div></div>") << 16;
  QTest::newRow("floats") << QStringLiteral("<div style=\"float:left\">a") << QStringLiteral("</div>") << 22;
  // Old layouts nest a few tables: laid out as they are.
  QTest::newRow("six tables") << QStringLiteral("<table><tr><td>a") << QStringLiteral("</td><td>b</td></tr></table>")
                              << 6;
}

// Layouts that litehtml repeats at every level: a few kilobytes took minutes;
// over the layout budget they are laid out again as plain blocks.
void HostileInput::nestedLayouts() {
  QFETCH(QString, open);
  QFETCH(QString, close);
  QFETCH(int, levels);
  const QString source = QStringLiteral("<html><body>") + open.repeated(levels) +
                         QStringLiteral("<i>w</i>").repeated(300) + close.repeated(levels) +
                         QStringLiteral("</body></html>");
  QElapsedTimer timer;
  timer.start();
  HtmlDocument doc;
  doc.LoadText(source, QStringLiteral("/nonexistent/nested.htm"));
  doc.Layout(800);
  doc.Layout(300);
  QVERIFY2(timer.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
  const QString text = doc.Text();
  QCOMPARE(text.count(QLatin1Char('w')), 300);
  QCOMPARE(text.count(QLatin1Char('a')), levels);
  if (close.contains(QLatin1String("<td>b"))) // the innermost row's two cells stay side by side
    QVERIFY2(text.contains(QStringLiteral("www\tb")), qPrintable(text.right(80)));
}

// litehtml's table grid is rows times columns: a row of wide spans above
// 2,000 short rows made 18 KB of source cost 1.3 GB.
void HostileInput::denseTableGrid() {
  const QString source = QStringLiteral("<html><body><table><tr>") + QStringLiteral("<td colspan=256>a").repeated(40) +
                         QStringLiteral("<tr><td>w").repeated(2000) + QStringLiteral("</table></body></html>");
  QElapsedTimer timer;
  timer.start();
  QString text;
  const double growth = PeakGrowthMb([&] {
    HtmlDocument doc;
    doc.LoadText(source, QStringLiteral("/nonexistent/grid.htm"));
    doc.Layout(800);
    text = doc.Text();
  });
  QVERIFY2(timer.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
  QCOMPARE(text.count(QLatin1Char('w')), 2000);
  if (growth >= 0)
    QVERIFY2(growth < 50, qPrintable(QStringLiteral("%1 MB").arg(growth)));
}

void HostileInput::includeFanOut() {
  QTemporaryDir dir;
  QByteArray body = "<html><body>Kopf";
  for (int i = 0; i < 10; ++i)
    body += "<!--#include file=self.htm -->";
  body += "<!--#include file=/dev/zero --></body></html>";
  const QString page = WriteFixture(dir.path(), QStringLiteral("self.htm"), body);
  QVERIFY(Files::SetCurrentFolder(dir.path()) == 0);
  QElapsedTimer timer;
  timer.start();
  HtmlDocument doc;
  int calls = 0;
  doc.Events().OnInclude = [&](const QString &command, const QStringList &params, QString &text) {
    ++calls;
    text = IncludeText(command, params);
  };
  const double growth = PeakGrowthMb([&] {
    doc.LoadFile(page);
    doc.Layout(800);
  });
  QVERIFY2(timer.elapsed() < 20000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
  QVERIFY(calls <= 1000);
  QVERIFY(doc.Text().count(QStringLiteral("Kopf")) > 50);
  if (growth >= 0)
    QVERIFY2(growth < 400, qPrintable(QStringLiteral("%1 MB").arg(growth)));
}

void HostileInput::fullOutput_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("target"); // where the output goes: stdout, or the file named by --out
  QTest::addColumn<bool>("smallDisc"); // a file size limit stands for a full file system
  const QString page = QStringLiteral("DISC/seite.htm"), zip = QStringLiteral("DISC/a.zip");
  const QString stdOut = QStringLiteral("stdout");
  QTest::newRow("--text") << QStringList{QStringLiteral("--text"), page} << stdOut << false;
  QTest::newRow("--settings") << QStringList{QStringLiteral("--settings")} << stdOut << false;
  QTest::newRow("--search") << QStringList{QStringLiteral("--search"), QStringLiteral("Leuchtturm")} << stdOut << false;
  QTest::newRow("--unzip listing") << QStringList{QStringLiteral("--unzip"), zip} << stdOut << false;
  QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << stdOut << false;
  QTest::newRow("--text --out device") << QStringList{QStringLiteral("--text"), page, QStringLiteral("--out"),
                                                      QStringLiteral("/dev/full")}
                                       << QStringLiteral("/dev/full") << false;
  QTest::newRow("--render --out device") << QStringList{QStringLiteral("--render"), page, QStringLiteral("--out"),
                                                        QStringLiteral("/dev/full")}
                                         << QStringLiteral("/dev/full") << false;
  QTest::newRow("--text --out full disc")
      << QStringList{QStringLiteral("--text"), page, QStringLiteral("--out"), QStringLiteral("alt.txt")}
      << QStringLiteral("alt.txt") << true;
  QTest::newRow("--render --out full disc")
      << QStringList{QStringLiteral("--render"), page, QStringLiteral("--out"), QStringLiteral("alt.png")}
      << QStringLiteral("alt.png") << true;
}

// Output that cannot be written: exit 1 with the cause on stderr, and an
// existing output file left as it was, with nothing beside it.
void HostileInput::fullOutput() {
  QFETCH(QStringList, args);
  QFETCH(QString, target);
  QFETCH(bool, smallDisc);
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  QByteArray text = "<html><body><p>Leuchtturm";
  text += QByteArray(8000, 'x') + "</p></body></html>";
  WriteFixture(root, QStringLiteral("DISC/seite.htm"), text);
  QFile::copy(QStringLiteral(LUMARIX_SOURCE_DIR "/fuzz/zip/corpus/aes.zip"), root + QStringLiteral("DISC/a.zip"));
  const QByteArray old(100, 'o');
  if (smallDisc)
    WriteFixture(root, target, old);
  QProcess p;
  p.setWorkingDirectory(root);
  if (target == QLatin1String("stdout"))
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
  QStringList all = QStringList{QStringLiteral("--disc"), root + QStringLiteral("DISC")} + args;
  QElapsedTimer timer;
  timer.start();
  if (smallDisc) {
    // 4 KB at most per file, and the write fails instead of ending the process.
    all.prepend(QStringLiteral(LUMARIX_PROGRAM));
    p.start(QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"), QStringLiteral("ulimit -f 4; trap '' XFSZ; exec \"$@\""),
                        QStringLiteral("sh")} +
                all);
  } else {
    p.start(QStringLiteral(LUMARIX_PROGRAM), all);
  }
  QVERIFY(p.waitForFinished(60000));
  QVERIFY(timer.elapsed() < 60000);
  const QString err = QString::fromUtf8(p.readAllStandardError());
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  QVERIFY2(p.exitCode() == 1, qPrintable(err));
  QVERIFY2(err.contains(QStringLiteral("cannot write")) &&
               (err.contains(QStringLiteral("No space left")) || err.contains(QStringLiteral("too large"))),
           qPrintable(err));
  if (smallDisc) {
    QCOMPARE(ReadAll(root + target), old);
    QCOMPARE(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList{target});
  }
}

void HostileInput::wrongPlaces_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QByteArray>("tmpdir");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("expected"); // in stdout + stderr
  QTest::newRow("TMPDIR missing") << QStringList{QStringLiteral("--settings")} << QByteArray("/nonexistent/tmp") << 0
                                  << QStringLiteral("WorkFolder=/tmp/\n");
  QTest::newRow("--disc missing") << QStringList{QStringLiteral("--disc"), QStringLiteral("/nonexistent"),
                                                 QStringLiteral("--settings")}
                                  << QByteArray() << 2 << QStringLiteral("--disc /nonexistent: no such folder");
  QTest::newRow("--search empty") << QStringList{QStringLiteral("--search"), QString()} << QByteArray() << 2
                                  << QStringLiteral("the query is empty");
}

void HostileInput::wrongPlaces() {
  QFETCH(QStringList, args);
  QFETCH(QByteArray, tmpdir);
  QFETCH(int, exitCode);
  QFETCH(QString, expected);
  QTemporaryDir dir;
  WriteFixture(dir.path(), QStringLiteral("DIZERUZA/DIZERUZA.INI"), "[Index]\r\n");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!tmpdir.isEmpty())
    env.insert(QStringLiteral("TMPDIR"), QString::fromLatin1(tmpdir));
  p.setProcessEnvironment(env);
  if (!args.contains(QStringLiteral("--disc")))
    args = QStringList{QStringLiteral("--disc"), dir.path()} + args;
  p.start(QStringLiteral(LUMARIX_PROGRAM), args);
  QVERIFY(p.waitForFinished(30000));
  const QString all = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  QVERIFY2(all.contains(expected), qPrintable(all));
  QCOMPARE(p.exitCode(), exitCode);
}

void HostileInput::ioErrorNamesFile() {
  const QString missing = QStringLiteral("/nonexistent/IDX/File.iDB");
  try {
    ReadIndexLines(missing);
    QFAIL("no error");
  } catch (const EInOutError &e) {
    QCOMPARE(e.Message(), QStringLiteral("E/A-Fehler 2: ") + missing);
  }
}

void HostileInput::pageText_data() {
  QTest::addColumn<QByteArray>("bytes");
  const QByteArray utf16le("\xFF\xFE<\0p\0>\0G\0r\0\xFC\0\xDF\0"
                           "e\0",
                           18);
  const QByteArray utf16be("\xFE\xFF\0<\0p\0>\0G\0r\0\xFC\0\xDF\0"
                           "e",
                           18);
  QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF<p>Gr\xC3\xBC\xC3\x9F"
                                            "e");
  QTest::newRow("UTF-16LE mark") << utf16le;
  QTest::newRow("UTF-16BE mark") << utf16be;
  QTest::newRow("NUL byte") << QByteArray("<p>Gr\xFC\0\xDF"
                                          "e",
                                          9);
}

// Byte-order marks decide the encoding; a NUL byte does not end the text.
void HostileInput::pageText() {
  QFETCH(QByteArray, bytes);
  QTemporaryDir dir;
  HtmlDocument doc;
  doc.LoadFile(WriteFixture(dir.path(), QStringLiteral("p.htm"), bytes));
  doc.Layout(800);
  QCOMPARE(doc.Text().trimmed(), QStringLiteral("Gr\u00FC\u00DF"
                                                "e"));
  QString title, text;
  QVERIFY(PlainFileText(dir.path() + QStringLiteral("/p.htm"), title, text));
  QCOMPARE(text.trimmed(), QStringLiteral("Gr\u00FC\u00DF"
                                          "e"));
}

// A UTF-8 mark before the first section; a 30 MB settings file read once for all keys.
void HostileInput::settingsText() {
  QTemporaryDir dir;
  const QString marked = WriteFixture(dir.path(), QStringLiteral("bom.ini"),
                                      "\xEF\xBB\xBF[Index]\r\nFolder=Stra\xC3\x9F"
                                      "e\r\n");
  QCOMPARE(ReadProfileString(QStringLiteral("index"), QStringLiteral("FOLDER"), QString(), marked),
           QStringLiteral("Stra\u00DF"
                          "e"));
  QByteArray big = "[Index]\r\nFolder=GROSS\r\n[DizeRUZA]\r\n";
  big.reserve(31 << 20);
  for (int i = 0; big.size() < (30 << 20); ++i)
    big += "Key" + QByteArray::number(i) + "=" + QByteArray(40, 'v') + "\r\n";
  const QString ini = WriteFixture(dir.path(), QStringLiteral("big.ini"), big);
  big = QByteArray();
  QElapsedTimer timer;
  timer.start();
  DiscSettings settings;
  QVERIFY(settings.Load(ini).isEmpty());
  QVERIFY2(timer.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
  QCOMPARE(settings.Index.Folder, QStringLiteral("GROSS"));
}

void HostileInput::unzipFaults_data() {
  QTest::addColumn<QList<FixtureEntry>>("entries");
  QTest::addColumn<QString>("setup");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QStringList>("lines");   // in the listing
  QTest::addColumn<QStringList>("written"); // below the target, as found after the run
  const QList<FixtureEntry> linked{Folder("link/"), Stored("link/x", "fremd"), Stored("y", "ok")};
  QTest::newRow("symlinked folder in the target")
      << linked << QStringLiteral("link in target") << 1
      << QStringList{QStringLiteral("abgewiesen\tlink/x"), QStringLiteral("entpackt\ty\t")}
      << QStringList{QStringLiteral("link"), QStringLiteral("y")};
  QTest::newRow("symlinked folder in another letter case")
      << QList<FixtureEntry>{Stored("LINK/x", "fremd")} << QStringLiteral("link in target") << 1
      << QStringList{QStringLiteral("abgewiesen\tLINK/x")} << QStringList{QStringLiteral("link")};
  QTest::newRow("name too long mid-archive")
      << QList<FixtureEntry>{Stored("a", "1"), Stored(QByteArray(300, 'n'), "2"), Stored("c", "3")} << QString() << 1
      << QStringList{QStringLiteral("entpackt\ta\t"), QStringLiteral("nicht geschrieben\tnnn"),
                     QStringLiteral("entpackt\tc\t"), QStringLiteral("2 Dateien entpackt, 1 fehlgeschlagen"),
                     QStringLiteral("kann nicht geschrieben werden. ")}
      << QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("link")};
  // A file size limit stands for a small full file system (mounting one needs more than a test has).
  QTest::newRow("full file system")
      << QList<FixtureEntry>{Stored("klein", "1"), Deflated("gross", QByteArray(1 << 20, 'z')), Stored("auch", "2")}
      << QStringLiteral("small disc") << 1
      << QStringList{QStringLiteral("entpackt\tklein\t"), QStringLiteral("nicht geschrieben\tgross\t"),
                     QStringLiteral("entpackt\tauch\t"), QStringLiteral("gross kann nicht geschrieben werden. ")}
      << QStringList{QStringLiteral("auch"), QStringLiteral("klein"), QStringLiteral("link")};
  // The second directory entry points into the first entry's data.
  QTest::newRow("overlapping entries") << QList<FixtureEntry>{Stored("a", QByteArray(200, 'a')), Stored("b", "2")}
                                       << QStringLiteral("overlap") << 1
                                       << QStringList{QStringLiteral(
                                              "überlappen sich im Archiv; es wird nichts entpackt.")}
                                       << QStringList{QStringLiteral("link")};
  QTest::newRow("names differing only in letter case")
      << QList<FixtureEntry>{Stored("Gross.txt", "erste"), Stored("GROSS.TXT", "zweite")} << QString() << 0
      << QStringList{QStringLiteral("übersprungen\tGross.txt\t"), QStringLiteral("entpackt\tGROSS.TXT\t"),
                     QStringLiteral("Gross.txt ist durch GROSS.TXT ersetzt; die Namen unterscheiden sich nur"),
                     QStringLiteral("1 Dateien entpackt, 0 fehlgeschlagen")}
      << QStringList{QStringLiteral("Gross.txt"), QStringLiteral("link")};
  QTest::newRow("folder entry where a file stands")
      << QList<FixtureEntry>{Stored("same", "datei"), Folder("same/")} << QString() << 1
      << QStringList{QStringLiteral("entpackt\tsame\t"), QStringLiteral("nicht geschrieben\tsame/"),
                     QStringLiteral("kann nicht angelegt werden; dort steht eine Datei.")}
      << QStringList{QStringLiteral("link"), QStringLiteral("same")};
  // One WinZip AES entry (password "geheim") and a plain one, written by libzip.
  QTest::newRow("AES entry tampered") << QList<FixtureEntry>{} << QStringLiteral("aes tampered") << 1
                                      << QStringList{QStringLiteral("beschädigt\tgeheim.txt"),
                                                     QStringLiteral("entpackt\toffen.txt\t")}
                                      << QStringList{QStringLiteral("link"), QStringLiteral("offen.txt")};
  QTest::newRow("AES entry without a password")
      << QList<FixtureEntry>{} << QStringLiteral("aes no password") << 1
      << QStringList{QStringLiteral("falsches Paßwort\tgeheim.txt"), QStringLiteral("entpackt\toffen.txt\t")}
      << QStringList{QStringLiteral("link"), QStringLiteral("offen.txt")};
  QTest::newRow("target itself a link") << linked << QStringLiteral("target is a link") << 0
                                        << QStringList{QStringLiteral("entpackt\tlink/x\t")}
                                        << QStringList{QStringLiteral("link"), QStringLiteral("link/x"),
                                                       QStringLiteral("y")};
}

// Exit code, listing and what is left on disc after an extraction with faults.
void HostileInput::unzipFaults() {
  QFETCH(QList<FixtureEntry>, entries);
  QFETCH(QString, setup);
  QFETCH(int, exitCode);
  QFETCH(QStringList, lines);
  QFETCH(QStringList, written);
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  QByteArray bytes = BuildZip(entries);
  if (setup == QLatin1String("overlap")) {
    const qsizetype second = bytes.indexOf("PK\x01\x02", bytes.indexOf("PK\x01\x02") + 1);
    QVERIFY(second > 0);
    bytes[second + 42] = 10; // inside the first entry's data
    bytes[second + 43] = bytes[second + 44] = bytes[second + 45] = 0;
  }
  const QString archive = WriteFixture(root, QStringLiteral("a.zip"), bytes);
  QStringList password;
  if (setup.startsWith(QLatin1String("aes"))) {
    const QByteArray secret(3000, 'g');
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_TRUNCATE, nullptr);
    QVERIFY(za);
    zip_int64_t at = zip_file_add(za, "geheim.txt", zip_source_buffer(za, secret.constData(), 3000, 0), 0);
    zip_set_file_compression(za, zip_uint64_t(at), ZIP_CM_STORE, 0);
    QCOMPARE(zip_file_set_encryption(za, zip_uint64_t(at), ZIP_EM_AES_256, "geheim"), 0);
    zip_file_add(za, "offen.txt", zip_source_buffer(za, "offen", 5, 0), 0);
    QCOMPARE(zip_close(za), 0);
    if (setup == QLatin1String("aes tampered")) {
      QFile file(archive);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QByteArray all = file.readAll();
      const int nameLen = uint8_t(all[26]) | uint8_t(all[27]) << 8;
      const int extraLen = uint8_t(all[28]) | uint8_t(all[29]) << 8;
      all[30 + nameLen + extraLen + 18 + 100] ^= 0x55;
      file.seek(0);
      file.write(all);
      password = QStringList{QStringLiteral("--password"), QStringLiteral("geheim")};
    }
  }
  QVERIFY(QDir().mkpath(root + QStringLiteral("elsewhere")));
  QString dest = root + QStringLiteral("dest");
  if (setup == QLatin1String("target is a link")) {
    QVERIFY(QDir().mkpath(root + QStringLiteral("real")));
    QVERIFY(QFile::link(root + QStringLiteral("real"), dest));
  } else {
    QVERIFY(QDir().mkpath(dest));
    QVERIFY(QFile::link(root + QStringLiteral("elsewhere"), dest + QStringLiteral("/link")));
  }
  QString outText, errText;
  QTextStream out(&outText), err(&errText);
  QElapsedTimer timer;
  timer.start();
  struct rlimit before = {};
  ::getrlimit(RLIMIT_FSIZE, &before);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (setup == QLatin1String("small disc")) {
    struct rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  const int result = RunUnzipCommand(
      QStringList{QStringLiteral("--unzip"), archive, QStringLiteral("--to"), dest} + password, out, err);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  QCOMPARE(result, exitCode);
  QVERIFY(timer.elapsed() < 10000);
  for (const QString &line : lines)
    QVERIFY2((outText + errText).contains(line), qPrintable(outText + errText));
  QVERIFY(QDir(root + QStringLiteral("elsewhere")).isEmpty());
  QStringList found;
  QDirIterator it(dest + QLatin1Char('/'), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    found << QDir(dest).relativeFilePath(it.next());
  found.sort();
  QCOMPARE(found, written);
}

// 512 MiB of zeros, deflated piece by piece so the test never holds them.
FixtureEntry ManyZeros(const QByteArray &name) {
  FixtureEntry e;
  e.name = name;
  e.method = 8;
  e.size = 512ull << 20;
  const QByteArray zeros(1 << 20, '\0');
  z_stream z = {};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(1 << 16, '\0');
  uLong crc = crc32(0, nullptr, 0);
  for (int i = 0; i < 512; ++i) {
    crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
    z.avail_in = uInt(zeros.size());
    const int flush = i == 511 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef *>(out.data());
      z.avail_out = uInt(out.size());
      rc = deflate(&z, flush);
      e.raw.append(out.constData(), out.size() - qsizetype(z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  e.crc = uint32_t(crc);
  return e;
}

// SIGTERM in the middle of an entry: the command stops, and no partial or
// hidden file remains.
void HostileInput::unzipInterrupted() {
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  const QString archive = WriteFixture(root, QStringLiteral("a.zip"), BuildZip({ManyZeros("gross.bin")}));
  const QString dest = root + QStringLiteral("dest");
  QVERIFY(QDir().mkpath(dest));
  QProcess p;
  p.start(QStringLiteral(LUMARIX_PROGRAM), {QStringLiteral("--unzip"), archive, QStringLiteral("--to"), dest});
  QVERIFY(p.waitForStarted());
  // As soon as anything is being written, the process is told to end. The
  // file being written may have no name: it is found among the process's
  // open files.
  const QString fds = QStringLiteral("/proc/%1/fd/").arg(p.processId());
  auto writing = [&] {
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System))
      if (QFile::symLinkTarget(fds + fd).startsWith(dest + QLatin1Char('/')))
        return true;
    return false;
  };
  QTRY_VERIFY_WITH_TIMEOUT(writing() || p.state() == QProcess::NotRunning, 30000);
  if (p.state() == QProcess::NotRunning)
    QSKIP("the extraction ended before it could be interrupted");
  p.terminate();
  QVERIFY(p.waitForFinished(30000));
  QCOMPARE(p.exitStatus(), QProcess::CrashExit); // ended by the signal, after cleaning up
  QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(HostileInput)
#include "tst_hostileinput.moc"
