// The progress window, the preview and its go-to-page dialog.

#include "PdfReader.h"
#include "PrintFixtures.h"
#include "TestSupport.h"
#include "engines/html/THTMLViewer.h"
#include "print/Gopage.h"
#include "print/PreviewForm.h"
#include "print/PreviewGeometry.h"
#include "print/PrintStatusForm.h"
#include "print/PrinterDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Every progress window of the test clicks "Abbrechen" once page n is reported.
void CancelAtPage(int n, bool *wasVisible = nullptr) {
  TPrnStatusForm::OnRun = [n, wasVisible](TPrnStatusForm &form) {
    QObject::connect(&form, &TPrnStatusForm::PageReported, &form, [&form, n, wasVisible](int page) {
      if (wasVisible)
        *wasVisible = form.isVisible();
      if (page == n)
        form.CancelBtn->click();
    });
  };
}

struct Preview {
  Preview(const QString &html, QPrinter &printer) {
    viewer.resize(800, 600);
    if (!html.isEmpty())
      viewer.LoadText(html);
    form = std::make_unique<TPreviewForm>(nullptr, viewer, printer, aborted);
  }
  void Show() {
    form->resize(1000, 800);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }
  THTMLViewer viewer;
  bool aborted = false;
  std::unique_ptr<TPreviewForm> form;
};

void Act(TPreviewForm &f, const QString &step) {
  if (step == QLatin1String("next"))
    f.NextPageBut->click();
  else if (step == QLatin1String("prev"))
    f.PrevPageSpeed->click();
  else if (step == QLatin1String("last"))
    f.LastPageSpeed->click();
  else if (step == QLatin1String("first"))
    f.FirstPageSpeed->click();
  else if (step == QLatin1String("100%")) {
    f.ZoomBox->setCurrentIndex(6);
    emit f.ZoomBox->activated(6);
  } else if (step == QLatin1String("left") || step == QLatin1String("right"))
    QTest::mouseClick(f.PB1, step == QLatin1String("left") ? Qt::LeftButton : Qt::RightButton, {},
                      QPoint(f.PB1->width() / 2, f.PB1->height() / 3));
  else if (step == QLatin1String("1"))
    QTest::mouseClick(f.OnePageBut, Qt::LeftButton);
  else if (step == QLatin1String("2"))
    f.TwoPageBut->click();
  else if (step == QLatin1String("width"))
    f.FitWidthBut->click();
  else
    QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

QString Enabled(const TPreviewForm &f) {
  QString s;
  for (const QToolButton *b : {f.NextPageBut, f.NextPageSpeed, f.LastPageSpeed, f.PrevPageBut, f.PrevPageSpeed,
                               f.FirstPageSpeed, f.PageNumSpeed})
    s += b->isEnabled() ? QLatin1Char('x') : QLatin1Char('-');
  return s;
}

bool AllWhite(QWidget *w) {
  const QImage img = w->grab().toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != qRgb(255, 255, 255))
        return false;
  return true;
}

} // namespace

class TestPrintWindows : public QObject {
  Q_OBJECT
private slots:
  void cleanup() { TPrnStatusForm::OnRun = nullptr; }

  void progressWindow() {
    THTMLViewer viewer;
    viewer.LoadText(NumberedLines(120));
    auto printer = PdfPrinter();
    TPrnStatusForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Vorbereitung"));
    QCOMPARE(form.StatusLabel->text(), QStringLiteral("Status"));
    QCOMPARE(form.CancelBtn->text(), QStringLiteral("Abbrechen"));
    QStringList shown;
    bool visible = true;
    connect(&form, &TPrnStatusForm::PageReported, &form, [&](int) {
      shown << form.StatusLabel->text();
      visible = visible && form.isVisible();
    });
    PaperRecording rec;
    bool cancelled = true;
    form.RunPreviewFormatting(viewer, *printer, rec, cancelled);
    QVERIFY(!cancelled);
    QVERIFY(visible); // the job ran from inside the window's modal loop
    QCOMPARE(shown.first(), QStringLiteral("Formatieren..."));
    QCOMPARE(shown.at(1), QStringLiteral("Seite 1"));
    QCOMPARE(shown.size(), rec.PageCount() + 1);
    QVERIFY(viewer.OnPageEvent == nullptr); // disconnected after the job

    // Esc stops at the next page event.
    TPrnStatusForm esc;
    connect(&esc, &TPrnStatusForm::PageReported, &esc, [&](int n) {
      if (n == 2)
        QTest::keyClick(&esc, Qt::Key_Escape);
    });
    PaperRecording partial;
    esc.RunPreviewFormatting(viewer, *printer, partial, cancelled);
    QVERIFY(cancelled);
    QVERIFY(partial.PageCount() < rec.PageCount());
  }

  void previewStates_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("label");
    // next, next speed, last, prev, prev speed, first, choose page
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("twoPages");
    QTest::addColumn<QString>("zoom"); // empty: not checked
    QTest::newRow("empty document") << 0 << QStringList{} << "Seite 1 von 0"
                                    << "-------" << true << "";
    QTest::newRow("one page") << 5 << QStringList{} << "Seite 1 von 1"
                              << "-------" << true << "";
    QTest::newRow("many at start") << 120 << QStringList{} << "Seite 1 von 5"
                                   << "xxx---x" << true << "";
    QTest::newRow("next") << 120 << QStringList{"next"} << "Seite 2 von 5"
                          << "xxxxxxx" << true << "";
    QTest::newRow("last") << 120 << QStringList{"last"} << "Seite 5 von 5"
                          << "---xxxx" << true << "";
    QTest::newRow("last, previous") << 120 << QStringList{"last", "prev"} << "Seite 4 von 5"
                                    << "xxxxxxx" << true << "";
    QTest::newRow("next, first") << 120 << QStringList{"next", "first"} << "Seite 1 von 5"
                                 << "xxx---x" << true << "";
    QTest::newRow("100% with 2 down") << 120 << QStringList{"100%"} << "Seite 1 von 5"
                                      << "xxx---x" << false << "100%";
    QTest::newRow("click at 100%") << 120 << QStringList{"100%", "left"} << "Seite 1 von 5"
                                   << "xxx---x" << false << "150%";
    QTest::newRow("click, right click") << 120 << QStringList{"100%", "left", "right"} << "Seite 1 von 5"
                                        << "xxx---x" << false << "100%";
    QTest::newRow("page width") << 120 << QStringList{"width"} << "Seite 1 von 5"
                                << "xxx---x" << false << "";
    QTest::newRow("2 after 100%") << 120 << QStringList{"100%", "2"} << "Seite 1 von 5"
                                  << "xxx---x" << true << "";
    QTest::newRow("1") << 120 << QStringList{"1"} << "Seite 1 von 5"
                       << "xxx---x" << false << "";
  }
  void previewStates() {
    QFETCH(int, lines);
    QFETCH(QStringList, steps);
    QFETCH(QString, label);
    QFETCH(QString, enabled);
    QFETCH(bool, twoPages);
    QFETCH(QString, zoom);
    auto printer = PdfPrinter();
    Preview p(lines ? NumberedLines(lines) : QString(), *printer);
    QVERIFY(!p.aborted);
    p.Show();
    TPreviewForm &f = *p.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Druckvorschau"));
    QCOMPARE(f.ZoomBox->currentText(), QStringLiteral("Ganze Seite"));
    QCOMPARE(f.UnitsBox->currentText(), QStringLiteral("Zentimeter"));
    QVERIFY(f.FitPageBut->isChecked() && f.ZoomCursorBut->isChecked() && !f.GridBut->isChecked());
    for (const QString &step : steps)
      Act(f, step);
    QCOMPARE(f.CurPageLabel->text(), label);
    QCOMPARE(Enabled(f), enabled);
    QCOMPARE(f.TwoPageBut->isChecked(), twoPages);
    QCOMPARE(f.OnePageBut->isChecked(), !twoPages);
    QCOMPARE(f.PagePanel2->isVisible(), twoPages);
    if (!zoom.isEmpty())
      QCOMPARE(f.ZoomLabel->text(), zoom);
    QCOMPARE(f.FitPageBut->isChecked(), f.ZoomBox->currentIndex() == ZoomWholePage);
    QCOMPARE(f.FitWidthBut->isChecked(), f.ZoomBox->currentIndex() == ZoomPageWidth);
    // A page area without a page stays blank white.
    if (f.CurrentPage() + 1 >= f.PageCount() && twoPages)
      QVERIFY(AllWhite(f.PB2));
    if (f.PageCount() == 0)
      QVERIFY(AllWhite(f.PB1));
    else
      QVERIFY(!AllWhite(f.PB1));
  }

  void zoomLayout() {
    auto printer = PdfPrinter();
    Preview p(NumberedLines(60), *printer);
    p.Show();
    TPreviewForm &f = *p.form;
    const PreviewPaper paper = f.Paper();
    const QSize client = f.ScrollBox1->viewport()->size();
    // Whole page: the page's height is the room less 20 pixels.
    QVERIFY(qAbs(f.PagePanel->height() - (client.height() - 20)) <= 1);
    Act(f, QStringLiteral("100%"));
    const int ppi = f.logicalDpiY();
    QCOMPARE(f.PagePanel->width(), int(ppi * 1.0 * paper.size.width() / paper.dpiX));
    const float fx = float(f.PB1->width() / 2) / float(f.PB1->width());
    Act(f, QStringLiteral("left"));
    QCOMPARE(f.ZoomBox->currentText(), QStringLiteral("Benutzer"));
    QCOMPARE(f.PagePanel->width(), int(ppi * 1.5 * paper.size.width() / paper.dpiX));
    // Centred on the clicked point (a third down the middle).
    QCOMPARE(f.ScrollBox1->horizontalScrollBar()->value(),
             qMax(0, qMin(f.ScrollBox1->horizontalScrollBar()->maximum(),
                          int(f.PB1->width() * fx) - f.ScrollBox1->width() / 2)));
    QVERIFY(f.ScrollBox1->verticalScrollBar()->value() > 0);
    QCOMPARE(f.PB1->cursor().shape(), Qt::BitmapCursor);

    // Two whole pages wider than the room: scroll bars reach the second.
    PreviewPaper a4{QSizeF(9917, 14033), 1200, 1200};
    const double fit = PreviewZoomFor(ZoomWholePage, 1, QSize(1280, 900), 96, a4);
    QVERIFY(PlacePreviewPanels(fit, true, QSize(1280, 900), QSize(1280, 900), 96, a4).scrollBars);
    QVERIFY(!PlacePreviewPanels(fit, false, QSize(1280, 900), QSize(1280, 900), 96, a4).scrollBars);

    QCOMPARE(PreviewZoomLabel(15.0), QStringLiteral("1.500%"));
    QCOMPARE(PreviewZoomLabel(0.666), QStringLiteral("67%"));
  }

  void gridLines_data() {
    QTest::addColumn<double>("dots");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("cm");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lastLine");
    // A4 as Qt's printers give it at 1200 and 300 dpi.
    QTest::newRow("A4 width cm") << 9917.0 << 1200 << true << 21 << 9921;
    QTest::newRow("A4 height cm") << 14033.0 << 1200 << true << 30 << 14173;
    QTest::newRow("A4 width inch") << 9917.0 << 1200 << false << 8 << 9600;
    QTest::newRow("A4 height inch") << 14033.0 << 1200 << false << 12 << 14400;
    QTest::newRow("A4 300 dpi cm") << 2480.0 << 300 << true << 21 << 2480;
    // 1/2.54 inch at 127 dpi is 50 dots: no rounding; 8.5 inches goes to 8.
    QTest::newRow("half to even") << 1079.5 << 127 << false << 8 << 1016;
  }
  void gridLines() {
    QFETCH(double, dots);
    QFETCH(int, dpi);
    QFETCH(bool, cm);
    QFETCH(int, count);
    QFETCH(int, lastLine);
    const QList<int> lines = PreviewGridLines(dots, dpi, cm);
    QCOMPARE(lines.size(), count);
    QCOMPARE(lines.last(), lastLine);
  }

  // Paging, zooming and the grid replay the recording: nothing formats again.
  void replayOnlyAndGrid() {
    auto printer = PdfPrinter();
    Preview p(NumberedLines(120), *printer);
    p.Show();
    TPreviewForm &f = *p.form;
    int formatted = 0;
    p.viewer.OnPageEvent = [&](int, bool &) { ++formatted; };
    const QImage plain = f.PB1->grab().toImage();
    f.GridBut->click();
    const QImage grid = f.PB1->grab().toImage();
    QVERIFY(grid != plain);
    int silver = 0;
    for (int x = 0; x < grid.width(); ++x)
      if (grid.pixel(x, grid.height() / 2 + 3) == qRgb(0xC0, 0xC0, 0xC0))
        ++silver;
    QVERIFY2(silver >= 15, qPrintable(QString::number(silver)));
    f.UnitsBox->setCurrentIndex(0); // inches: fewer lines
    QVERIFY(f.PB1->grab().toImage() != grid);
    f.GridBut->click();
    QCOMPARE(f.PB1->grab().toImage(), plain);
    for (const char *step : {"next", "100%", "left", "right", "last", "first", "2"})
      Act(f, QLatin1String(step));
    f.PB2->grab();
    QCOMPARE(formatted, 0);
  }

  void hintsWhileShown() {
    auto printer = PdfPrinter();
    Preview p(NumberedLines(60), *printer);
    p.Show();
    TPreviewForm &f = *p.form;
    auto enter = [](QWidget *w) {
      QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QApplication::sendEvent(w, &e);
    };
    enter(f.NextPageBut);
    QCOMPARE(f.HintLabel->text(), QStringLiteral("Zur nächsten Seite gehen"));
    enter(f.PB1);
    QVERIFY(f.HintLabel->text().startsWith(QStringLiteral("Page View.")));
    f.CloseBut->click();
    QVERIFY(!f.isVisible());
    enter(f.PrintBut);
    QVERIFY(f.HintLabel->text().startsWith(QStringLiteral("Page View."))); // handler gone
  }

  void goToPage_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");
    QTest::newRow("in range") << "3"
                              << "Seite 3 von 5";
    QTest::newRow("0 becomes 1") << "0"
                                 << "Seite 1 von 5";
    QTest::newRow("above refused") << "9"
                                   << "Seite 2 von 5"; // stays at the proposal
    QTest::newRow("last") << "5"
                          << "Seite 5 von 5";
  }
  void goToPage() {
    QFETCH(QString, typed);
    QFETCH(QString, label);
    auto printer = PdfPrinter();
    Preview p(NumberedLines(120), *printer);
    p.Show();
    TPreviewForm &f = *p.form;
    Act(f, QStringLiteral("next"));
    f.RunGoPage = [&](TGoPageForm &go) {
      [&] {
        QCOMPARE(go.windowTitle(), QStringLiteral("Seite wechseln"));
        QCOMPARE(go.PageNum->value(), 2);
        QCOMPARE(go.PageNum->maximum(), 5);
      }();
      go.show();
      go.PageNum->setFocus();
      go.PageNum->selectAll();
      QTest::keyClicks(go.PageNum, typed);
      QTest::keyClick(go.PageNum, Qt::Key_Return); // Enter clicks "OK"
      return go.result();
    };
    f.PageNumSpeed->click();
    QCOMPARE(f.CurPageLabel->text(), label);
    f.RunGoPage = [](TGoPageForm &go) {
      go.CancelBtn->click();
      return go.result();
    };
    f.PageNumSpeed->click();
    QCOMPARE(f.CurPageLabel->text(), label);
  }

  void printFromPreview() {
    if (!HavePoppler())
      QSKIP("poppler-utils are not installed");
    TestEnvironment env;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("vorschau.pdf"));
    auto printer = PdfPrinter(pdf);
    Preview p(NumberedLines(120), *printer);
    p.Show();
    TPreviewForm &f = *p.form;
    ScriptedPrinterDialogs dialogs;
    SetAppPrinterDialogs(&dialogs);
    QList<PrintRangeChoice> offered;
    bool chooseRange = true;
    dialogs.OnPrint = [&](QPrinter &, PrintRangeChoice *range, bool) {
      offered << *range;
      range->chosen = chooseRange;
      if (chooseRange) {
        range->fromPage = 2;
        range->toPage = 3;
      }
      return true;
    };
    f.PrintBut->click();
    QCOMPARE(PdfPageCount(pdf), 2);
    QVERIFY(PdfText(pdf, 1).contains(QStringLiteral("Zeile 0030 Ende")));
    chooseRange = false;
    f.PrintBut->click();
    QCOMPARE(PdfPageCount(pdf), f.PageCount());
    QVERIFY(PdfText(pdf, 1).contains(QStringLiteral("Zeile 0001 Ende")));
    QCOMPARE(offered.size(), 2);
    QCOMPARE(offered[0].fromPage, 1);
    QCOMPARE(offered[0].maxPage, 5);
    QCOMPARE(offered[0].toPage, 5);
    QCOMPARE(offered[1].fromPage, 2); // as last left in the dialog

    // Cancelled while printing: the pages sent stay.
    bool visible = false;
    CancelAtPage(2, &visible);
    f.PrintBut->click();
    QVERIFY(visible);
    QCOMPARE(PdfPageCount(pdf), 2);

    // Cancelled in the dialog: nothing printed.
    const QByteArray before = ReadAll(pdf);
    dialogs.OnPrint = nullptr;
    f.PrintBut->click();
    QCOMPARE(ReadAll(pdf), before);
    SetAppPrinterDialogs(nullptr);
  }

  void cancelWhileFormatting() {
    auto printer = PdfPrinter();
    bool visible = false;
    CancelAtPage(2, &visible);
    Preview p(NumberedLines(200), *printer);
    QVERIFY(visible);
    QVERIFY(p.aborted);
  }

  void tallPage() {
    auto printer = PdfPrinter();
    Preview p(QStringLiteral("<html><body><p>Anfang</p><div style=\"height:1000000px\"></div><p>Ende</p></body>"
                             "</html>"),
              *printer);
    p.Show();
    TPreviewForm &f = *p.form;
    QVERIFY2(f.PageCount() > 500 && f.PageCount() <= 10000, qPrintable(QString::number(f.PageCount())));
    QCOMPARE(f.CurPageLabel->text(), QStringLiteral("Seite 1 von %1").arg(f.PageCount()));
    Act(f, QStringLiteral("last"));
    QVERIFY(!AllWhite(f.PB1));
  }
};

QTEST_MAIN(TestPrintWindows)
#include "tst_printwindows.moc"
