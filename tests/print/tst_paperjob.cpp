// Formatting for paper and printing to PDF files, read back with poppler.

#include "PdfReader.h"
#include "PrintFixtures.h"
#include "TestSupport.h"
#include "engines/html/THTMLViewer.h"
#include "print/PaperJob.h"
#include "print/PaperOutput.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QString Lines(int n) { return NumberedLines(n); }

int DarkPixels(const QImage &img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100)
        ++n;
  return n;
}

} // namespace

class TestPaperJob : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    if (!HavePoppler())
      QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed; scripts/install-deps installs them");
  }

  // The PDF has the preview's pages, with every line whole on exactly one page.
  void printedPagesMatchPreviewAndNoLineIsCut() {
    TestEnvironment env;
    QTemporaryDir dir;
    THTMLViewer viewer;
    viewer.resize(800, 600);
    viewer.LoadText(Lines(300));
    const QString pdf = dir.filePath(QStringLiteral("druck.pdf"));
    auto printer = PdfPrinter(pdf);
    PaperRecording rec;
    const int previewPages = FormatForPaper(viewer, *printer, rec);
    QVERIFY(previewPages > 3);

    QList<int> events;
    const PaperJobResult r = PrintToPaper(viewer, *printer, 1, 9999, [&](int n, bool &) { events << n; });
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.pages, previewPages);
    QCOMPARE(events.first(), 0);
    QCOMPARE(events.size(), previewPages + 1);
    QCOMPARE(PdfPageCount(pdf), previewPages);

    QString all;
    for (int page = 1; page <= previewPages; ++page)
      all += PdfText(pdf, page);
    for (int i = 1; i <= 300; ++i) {
      const QString line = QStringLiteral("Zeile %1 Ende").arg(i, 4, 10, QLatin1Char('0'));
      QVERIFY2(all.count(line) == 1, qPrintable(line));
    }
    // Nothing is left beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("druck.pdf")});
  }

  void rangeAndStopAtNextPage() {
    TestEnvironment env;
    QTemporaryDir dir;
    THTMLViewer viewer;
    viewer.LoadText(Lines(300));
    const QString pdf = dir.filePath(QStringLiteral("teil.pdf"));
    auto printer = PdfPrinter(pdf);

    PaperJobResult r = PrintToPaper(viewer, *printer, 2, 3);
    QCOMPARE(r.pages, 2);
    QCOMPARE(PdfPageCount(pdf), 2);
    QVERIFY(!PdfText(pdf, 1).contains(QStringLiteral("Zeile 0001 ")));

    // Stopped when page 3 begins: pages 1 and 2 were sent and stay.
    r = PrintToPaper(viewer, *printer, 1, 9999, [](int n, bool &stop) { stop = n == 3; });
    QVERIFY(r.stopped);
    QCOMPARE(r.pages, 2);
    QCOMPARE(PdfPageCount(pdf), 2);
    QVERIFY(PdfText(pdf, 1).contains(QStringLiteral("Zeile 0001 Ende")));

    // Stopped before anything was sent: the earlier file stays as it was.
    const QByteArray before = ReadAll(pdf);
    r = PrintToPaper(viewer, *printer, 1, 9999, [](int, bool &stop) { stop = true; });
    QCOMPARE(r.pages, 0);
    QCOMPARE(ReadAll(pdf), before);
  }

  // White text on a coloured cell, backgrounds not printed: dark on paper.
  void paleTextIsPrintedDarkWithoutBackgrounds() {
    THTMLViewer viewer;
    viewer.LoadText(QStringLiteral("<html><body><table><tr><td bgcolor=\"#000080\"><font color=\"#FFFFFF\" "
                                   "size=7>WEISS AUF BLAU</font></td></tr></table></body></html>"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A5));
    printer.setResolution(150);
    auto render = [&](bool darken) {
      PaperRecording rec;
      FormatForPaper(viewer, printer, rec);
      QImage img(rec.PaperSize.toSize(), QImage::Format_RGB32);
      img.fill(Qt::white);
      QPainter p(&img);
      PlayPage(p, rec, 0, darken);
      p.end();
      return img;
    };
    QVERIFY(!viewer.Defaults().PrintTableBackground);
    QVERIFY(DarkensPaleText(viewer));
    QCOMPARE(DarkPixels(render(false)), 0); // what the rule mends: the text vanished
    QVERIFY(DarkPixels(render(true)) > 200);

    // With backgrounds printed the cell is blue and the text stays white.
    viewer.SethtOptions(int(htOption::PrintTableBackground));
    QVERIFY(!DarkensPaleText(viewer));
    const QImage withBackground = render(false);
    QVERIFY(DarkPixels(withBackground) > 200);
  }

  // The view's panels are printed through its panel event.
  void panelsArePrinted() {
    THTMLViewer viewer;
    viewer.resize(800, 600);
    int asked = 0;
    viewer.OnPanelPrint = [&](ThvPanel *, QImage &bitmap) {
      ++asked;
      bitmap.fill(Qt::black);
    };
    viewer.LoadText(QStringLiteral("<html><body><p>Vor</p><panel name=\"Suche\" type=\"SEARCH\" width=\"300\" "
                                   "height=\"80\"></panel><p>Nach</p></body></html>"));
    QCOMPARE(viewer.Panels().size(), 1);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(150);
    PaperRecording rec;
    QCOMPARE(FormatForPaper(viewer, printer, rec), 1);
    QCOMPARE(asked, 1);
    QImage img(rec.PaperSize.toSize(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PlayPage(p, rec, 0, false);
    p.end();
    // 300 x 80 pixels at 150 / 96 dots per pixel, and a little text.
    QVERIFY2(DarkPixels(img) > 300 * 80 * 2, qPrintable(QString::number(DarkPixels(img))));
  }

  void paleColours_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("pale");
    QTest::newRow("white") << QColor(Qt::white) << true;
    QTest::newRow("near white") << QColor(0xF0, 0xF0, 0xE8) << true;
    QTest::newRow("yellow") << QColor(Qt::yellow) << true;
    QTest::newRow("black") << QColor(Qt::black) << false;
    QTest::newRow("navy") << QColor(0, 0, 0x80) << false;
    QTest::newRow("red") << QColor(Qt::red) << false;
    QTest::newRow("grey") << QColor(0x80, 0x80, 0x80) << false;
  }
  void paleColours() {
    QFETCH(QColor, colour);
    QFETCH(bool, pale);
    QCOMPARE(IsPaleOnPaper(colour), pale);
  }

  void badTargets() {
    TestEnvironment env;
    QTemporaryDir dir;
    THTMLViewer viewer;
    viewer.LoadText(Lines(10));

    // A folder nobody may write to (root may write nearly anywhere: /proc holds no files).
    const QString locked = dir.filePath(QStringLiteral("gesperrt"));
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const QString denied =
        QFileInfo(locked).isWritable() ? QStringLiteral("/proc/lumarix.pdf") : locked + QStringLiteral("/druck.pdf");
    for (const QString &target : {denied, dir.filePath(QStringLiteral("fehlt/druck.pdf"))}) {
      auto printer = PdfPrinter(target);
      const PaperJobResult r = PrintToPaper(viewer, *printer, 1, 9999);
      QCOMPARE(r.pages, 0);
      QVERIFY2(r.error.startsWith(QStringLiteral("Die Datei »")), qPrintable(r.error));
      QVERIFY(r.error.contains(QStringLiteral("kann nicht geschrieben werden")));
      QVERIFY(!QFile::exists(target));
      QCOMPARE(printer->outputFileName(), target);
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Qt's PDF printer without a file name.
    auto unnamed = PdfPrinter(QString());
    QVERIFY(PrintToPaper(viewer, *unnamed, 1, 9999).error.contains(QStringLiteral("PDF-Datei")));

    // A queue that is gone.
    QPrinter gone(QPrinter::HighResolution);
    gone.setOutputFormat(QPrinter::NativeFormat);
    gone.setPrinterName(QStringLiteral("Verschwundener_Drucker"));
    if (gone.outputFormat() == QPrinter::NativeFormat) {
      QVERIFY(!PrinterAvailable(gone));
      const PaperJobResult r = PrintToPaper(viewer, gone, 1, 9999);
      QCOMPARE(r.pages, 0);
      QVERIFY2(r.error.contains(QStringLiteral("»Verschwundener_Drucker«")), qPrintable(r.error));
    }
  }

  void emptyDocument() {
    QTemporaryDir dir;
    THTMLViewer viewer;
    const QString pdf = dir.filePath(QStringLiteral("leer.pdf"));
    auto printer = PdfPrinter(pdf);
    PaperRecording rec;
    QCOMPARE(FormatForPaper(viewer, *printer, rec), 0);
    const PaperJobResult r = PrintToPaper(viewer, *printer, 1, 9999);
    QCOMPARE(r.pages, 0);
    QVERIFY(r.error.isEmpty());
    QVERIFY(!QFile::exists(pdf));
  }
};

QTEST_MAIN(TestPaperJob)
#include "tst_paperjob.moc"
