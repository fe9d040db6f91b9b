// The main window's print commands on a frame view: the frame-set messages,
// printing only the clicked frame, the printer set-up holding for later jobs.

#include "PdfReader.h"
#include "PrintFixtures.h"
#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"
#include "print/PaperJob.h"
#include "print/PreviewForm.h"
#include "print/PrintCommands.h"
#include "print/PrintStatusForm.h"
#include "print/PrinterDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs check on the preview once it is shown modally, then closes it; the
// watch ends with its context.
void WhenPreviewShown(const std::function<void(TPreviewForm &)> &check, QObject *context = qApp) {
  QTimer::singleShot(0, context, [check, context] {
    auto *preview = qobject_cast<TPreviewForm *>(QApplication::activeModalWidget());
    if (!preview || !preview->isVisible()) {
      WhenPreviewShown(check, context); // still formatting
      return;
    }
    check(*preview);
    preview->CloseBut->click();
  });
}

} // namespace

class TestPrintCommands : public QObject {
  Q_OBJECT
  QTemporaryDir disc;
  QString frames, single;

private slots:
  void initTestCase() {
    WriteFixture(disc.path(), "LINKS.HTM", "<html><body><p>Linker Rahmen Inhalt</p></body></html>");
    WriteFixture(disc.path(), "RECHTS.HTM", "<html><body><p>Rechter Rahmen Inhalt</p></body></html>");
    frames = WriteFixture(disc.path(), "FRAMES.HTM",
                          "<html><frameset cols=\"50%,50%\"><frame name=\"links\" src=\"LINKS.HTM\">"
                          "<frame name=\"rechts\" src=\"RECHTS.HTM\"></frameset></html>");
    single = WriteFixture(disc.path(), "EINZELN.HTM", NumberedLines(40).toLatin1());
  }
  void cleanup() { SetAppPrinterDialogs(nullptr); }

  void frameSetMessagesThenClickedFrameOnly() {
    TestEnvironment env;
    ScriptedPrinterDialogs dialogs;
    SetAppPrinterDialogs(&dialogs);
    const QString pdf = disc.filePath(QStringLiteral("rahmen.pdf"));
    dialogs.OnPrint = [&](QPrinter &printer, PrintRangeChoice *range, bool toFile) {
      [&] {
        QVERIFY(!range); // printer and copies only
        QVERIFY(toFile);
      }();
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      return true;
    };
    TFrameViewer frame;
    frame.resize(800, 600);
    frame.show();
    frame.LoadPage(frames);
    QVERIFY(!frame.FocusedViewer());
    TPrintCommands commands(&frame);

    env.prompts.ExpectMessage();
    commands.mnuPrintClick(frame);
    env.prompts.ExpectMessage();
    commands.mnuFilePreviewClick(frame);
    QCOMPARE(env.prompts.Texts(),
             (QStringList{TPrintCommands::PrintFrameMessage, TPrintCommands::PreviewFrameMessage}));
    QCOMPARE(dialogs.printShown, 0);
    QVERIFY(TPrintCommands::PrintFrameMessage.endsWith(QStringLiteral("und dann erneut »Drucken«.")));
    QVERIFY(TPrintCommands::PreviewFrameMessage.contains(QStringLiteral("in der Druckvorschau ansehen möchten")));

    THTMLViewer *right = frame.ViewerOfFrame(QStringLiteral("rechts"));
    QVERIFY(right);
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(frame.FocusedViewer(), right);
    commands.mnuPrintClick(frame);
    QCOMPARE(dialogs.printShown, 1);
    if (!HavePoppler())
      QSKIP("poppler-utils are not installed");
    const QString text = PdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Rechter Rahmen Inhalt")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Linker")));
  }

  void printDialogCancelledPrintsNothing() {
    TestEnvironment env;
    ScriptedPrinterDialogs dialogs; // no answer: cancelled
    SetAppPrinterDialogs(&dialogs);
    TFrameViewer frame;
    frame.LoadPage(single);
    TPrintCommands commands(&frame);
    const QString pdf = disc.filePath(QStringLiteral("nie.pdf"));
    commands.Printer().setOutputFileName(pdf);
    commands.mnuPrintClick(frame);
    QCOMPARE(dialogs.printShown, 1);
    QVERIFY(!QFile::exists(pdf));
  }

  // The set-up's choice holds for later previews; without a queue the
  // preview formats for Qt's PDF printer.
  // "Abbrechen" while the preview formats: no preview window is shown.
  void previewCancelledWhileFormatting() {
    TestEnvironment env;
    TFrameViewer frame;
    frame.resize(800, 600);
    frame.LoadPage(single);
    TPrintCommands commands(&frame);
    bool statusShown = false, previewShown = false;
    TPrnStatusForm::OnRun = [&](TPrnStatusForm &form) {
      connect(&form, &TPrnStatusForm::PageReported, &form, [&form, &statusShown](int page) {
        statusShown = form.isVisible();
        if (page == 1)
          form.CancelBtn->click();
      });
    };
    QObject watch;
    WhenPreviewShown([&](TPreviewForm &) { previewShown = true; }, &watch);
    commands.mnuFilePreviewClick(frame);
    TPrnStatusForm::OnRun = nullptr;
    QVERIFY(statusShown);
    QVERIFY(!previewShown);
    QVERIFY(!QApplication::activeModalWidget());
  }

  void setupHoldsForPreview() {
    TestEnvironment env;
    ScriptedPrinterDialogs dialogs;
    SetAppPrinterDialogs(&dialogs);
    TFrameViewer frame;
    frame.resize(800, 600);
    frame.LoadPage(single);
    TPrintCommands commands(&frame);
    if (!AnyPrintQueue())
      QCOMPARE(commands.Printer().outputFormat(), QPrinter::PdfFormat);

    int a4Pages = 0;
    QSizeF a4;
    WhenPreviewShown([&](TPreviewForm &p) {
      a4Pages = p.PageCount();
      a4 = p.Recording().PaperSize;
    });
    commands.mnuFilePreviewClick(frame);
    QVERIFY(a4Pages > 0);

    dialogs.OnSetup = [](QPrinter &printer) {
      printer.setPageSize(QPageSize(QPageSize::A5));
      return true;
    };
    commands.Druckereinrichten1Click();
    QCOMPARE(dialogs.setupShown, 1);
    int a5Pages = 0;
    QSizeF a5;
    WhenPreviewShown([&](TPreviewForm &p) {
      a5Pages = p.PageCount();
      a5 = p.Recording().PaperSize;
      QCOMPARE(p.CurPageLabel->text(), QStringLiteral("Seite 1 von %1").arg(a5Pages));
    });
    commands.mnuFilePreviewClick(frame);
    QVERIFY(a5.width() < a4.width() && a5.height() < a4.height());
    QVERIFY(a5Pages > a4Pages);

    // The set-up cancelled changes nothing.
    dialogs.OnSetup = nullptr;
    commands.Druckereinrichten1Click();
    QCOMPARE(commands.Printer().pageLayout().pageSize().id(), QPageSize::A5);
  }
};

QTEST_MAIN(TestPrintCommands)
#include "tst_printcommands.moc"
