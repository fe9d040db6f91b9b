// End to end through a real print queue: cupsd (started here when it is not
// running), a cups-pdf queue added with lpadmin, the demo start page printed
// through the main window's print command, the PDF the queue wrote read back.
// Where cupsd cannot start the test says so and skips; on CI it must run.

#include "PdfReader.h"
#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"
#include "print/PaperJob.h"
#include "print/PaperOutput.h"
#include "print/PrintCommands.h"
#include "print/PrinterDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString Queue = QStringLiteral("LumarixTestPDF");

bool OnCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

// Runs a tool to its end within a time bound; its output, or nullopt.
std::optional<QString> Run(const QString &program, const QStringList &args, int msecs = 20000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The tools speak the user's language; their answers are read in English.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(msecs)) {
    p.kill();
    p.waitForFinished(2000);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return std::nullopt;
  return QString::fromUtf8(p.readAll());
}

bool SchedulerRunning() {
  const auto out = Run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, 5000);
  return out && out->contains(QStringLiteral("scheduler is running")) && !out->contains(QStringLiteral("not"));
}

// Where cups-pdf puts a job of this user: its Out folder (${HOME} is the
// user's home from the password database) and the folder of anonymous jobs.
QStringList OutFolders() {
  QString out = QStringLiteral("${HOME}/PDF"), anon = QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
  QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
  if (conf.open(QIODevice::ReadOnly)) {
    for (const QString &line : QString::fromUtf8(conf.readAll()).split(QLatin1Char('\n'))) {
      const QStringList words = line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
      if (words.size() == 2 && words[0] == QLatin1String("Out"))
        out = words[1];
      if (words.size() == 2 && words[0] == QLatin1String("AnonDirName"))
        anon = words[1];
    }
  }
  const passwd *pw = getpwuid(getuid());
  out.replace(QStringLiteral("${HOME}"), pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath());
  out.replace(QStringLiteral("${USER}"), pw ? QString::fromLocal8Bit(pw->pw_name) : QString());
  return {out, anon};
}

QString NewestPdfSince(const QDateTime &since) {
  QString found;
  QDateTime newest = since;
  for (const QString &folder : OutFolders()) {
    QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      if (it.fileInfo().lastModified() >= newest && it.fileInfo().size() > 0) {
        newest = it.fileInfo().lastModified();
        found = it.filePath();
      }
    }
  }
  return found;
}

} // namespace

class TestCupsPrint : public QObject {
  Q_OBJECT
  QProcess cupsd; // only when this test started it
  QString ppd;

  void Unavailable(const QString &why) {
    if (OnCi())
      QFAIL(qPrintable(QStringLiteral("the CUPS test must run on CI: ") + why));
    QSKIP(qPrintable(QStringLiteral("CUPS end-to-end test skipped: ") + why));
  }

private slots:
  void initTestCase() {
    for (const char *tool : {"cupsd", "lpadmin", "lpstat"})
      if (QStandardPaths::findExecutable(QLatin1String(tool), {"/usr/sbin", "/usr/bin", "/sbin"}).isEmpty() &&
          QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
        Unavailable(QStringLiteral("%1 is not installed (scripts/install-deps installs cups)").arg(tool));
    for (const QString &candidate : {QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"),
                                     QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd")})
      if (ppd.isEmpty() && QFile::exists(candidate))
        ppd = candidate;
    if (ppd.isEmpty() || !QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
      Unavailable(QStringLiteral("the CUPS PDF printer is not installed (printer-driver-cups-pdf)"));
    if (!HavePoppler())
      Unavailable(QStringLiteral("poppler-utils are not installed"));

    if (!SchedulerRunning()) {
      if (geteuid() != 0)
        Unavailable(QStringLiteral("cupsd is not running and only root may start it"));
      const QString program = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin"});
      cupsd.setProcessChannelMode(QProcess::MergedChannels);
      cupsd.start(program.isEmpty() ? QStringLiteral("cupsd") : program, {QStringLiteral("-f")});
      if (!cupsd.waitForStarted(10000))
        Unavailable(QStringLiteral("cupsd could not be started: ") + cupsd.errorString());
      QTRY_VERIFY_WITH_TIMEOUT(SchedulerRunning() || cupsd.state() == QProcess::NotRunning, 20000);
      if (!SchedulerRunning())
        Unavailable(QStringLiteral("cupsd did not come up: ") + QString::fromUtf8(cupsd.readAll()));
    }
    const auto added =
        Run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), Queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                        QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), ppd,
                                        // Its PostScript keeps the text readable in the PDF.
                                        QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")});
    if (!added)
      Unavailable(QStringLiteral("lpadmin could not add the queue ") + Queue);
    QTRY_VERIFY_WITH_TIMEOUT(QPrinterInfo::availablePrinterNames().contains(Queue), 20000);
  }

  void cleanupTestCase() {
    if (SchedulerRunning())
      Run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), Queue}, 10000);
    if (cupsd.state() != QProcess::NotRunning) {
      cupsd.terminate();
      if (!cupsd.waitForFinished(10000)) {
        cupsd.kill();
        cupsd.waitForFinished(5000);
      }
    }
  }

  void demoStartPageThroughQueue() {
    TestEnvironment env; // any message box fails the test
    ScriptedPrinterDialogs dialogs;
    SetAppPrinterDialogs(&dialogs);
    dialogs.OnPrint = [](QPrinter &printer, PrintRangeChoice *, bool) {
      printer.setOutputFileName(QString());
      printer.setOutputFormat(QPrinter::NativeFormat);
      printer.setPrinterName(Queue);
      return true;
    };
    TFrameViewer frame;
    frame.resize(800, 600);
    frame.LoadPage(QStringLiteral(LUMARIX_SOURCE_DIR "/examples/demo-disc/DIZERUZA/DIZERUZA.HTM"));
    TPrintCommands commands(&frame);
    QVERIFY(AnyPrintQueue());

    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    commands.mnuPrintClick(frame);
    SetAppPrinterDialogs(nullptr);
    QCOMPARE(dialogs.printShown, 1);
    QCOMPARE(commands.Printer().printerName(), Queue);

    QString pdf;
    QTRY_VERIFY2_WITH_TIMEOUT(!(pdf = NewestPdfSince(started)).isEmpty(),
                              qPrintable(QStringLiteral("no PDF from the queue in ") + OutFolders().join(", ")), 60000);
    // cups-pdf writes the file in place: wait until poppler can read it whole.
    QTRY_VERIFY_WITH_TIMEOUT(PdfPageCount(pdf) > 0, 20000);
    const QString text = PdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Willkommen auf der Lumarix Demo-CD")), qPrintable(text));
    PaperRecording rec;
    QCOMPARE(PdfPageCount(pdf), FormatForPaper(*frame.FocusedViewer(), commands.Printer(), rec));
    QFile::remove(pdf);

    // The queue vanishes between set-up and print: a message, nothing printed.
    QVERIFY(Run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), Queue}));
    QTRY_VERIFY_WITH_TIMEOUT(!QPrinterInfo::availablePrinterNames().contains(Queue), 20000);
    ScriptedPrinterDialogs keep;
    keep.OnPrint = [](QPrinter &, PrintRangeChoice *, bool) { return true; };
    SetAppPrinterDialogs(&keep);
    env.prompts.ExpectMessage();
    const QDateTime again = QDateTime::currentDateTime();
    commands.mnuPrintClick(frame);
    SetAppPrinterDialogs(nullptr);
    QCOMPARE(env.prompts.shown.size(), 1);
    QVERIFY2(env.prompts.shown[0].text.contains(QStringLiteral("»%1«").arg(Queue)),
             qPrintable(env.prompts.shown[0].text));
    QVERIFY(NewestPdfSince(again.addSecs(1)).isEmpty());
  }
};

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
