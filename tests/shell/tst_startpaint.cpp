// The real program window under an X server: a big start page is laid out
// while the window already shows its tool bar and the page's beginning.
#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"
#include "links/Global.h"
#include "platform/Files.h"
#include "shell/Main.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>

class TestStartPaint : public QObject {
  Q_OBJECT
private slots:
  void bigStartPageLaysOutInAPaintedWindow();
};

namespace {

// Share of pixels where what the X server shows equals what the widget draws.
double SameShare(const QImage &screen, const QImage &drawn) {
  const QImage a = screen.convertToFormat(QImage::Format_RGB32), b = drawn.convertToFormat(QImage::Format_RGB32);
  const int w = qMin(a.width(), b.width()), h = qMin(a.height(), b.height());
  if (w <= 0 || h <= 0)
    return 0;
  qint64 same = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      same += a.pixel(x, y) == b.pixel(x, y);
  return double(same) / (qint64(w) * h);
}

double WhiteShare(const QImage &image) {
  const QImage a = image.convertToFormat(QImage::Format_RGB32);
  qint64 white = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      white += a.pixel(x, y) == qRgb(255, 255, 255);
  return a.isNull() ? 0 : double(white) / (qint64(a.width()) * a.height());
}

} // namespace

void TestStartPaint::bigStartPageLaysOutInAPaintedWindow() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("needs an X server: runs under xvfb-run (scripts/install-deps installs xvfb)");
  TestEnvironment env;
  TMainForm::SetAuthoringOverride(0);
  QTemporaryDir dir;
  const QString root = dir.path() + QStringLiteral("/");
  Files::SetProgramFolderOverride(root);
  const QString saved = QDir::currentPath();
  QByteArray page = "<html><head><title>Gross</title></head><body>";
  for (int i = 0; page.size() < 1024 * 1024; ++i)
    page += "<p>Absatz " + QByteArray::number(i) + " mit etwas Text, der eine Zeile f\xfcllt.</p>\n";
  page += "</body></html>";
  WriteFixture(root, QStringLiteral("DIZERUZA/DIZERUZA.HTM"), page);
  {
    TMainForm form({});
    // At the end of the load, before the window paints the laid-out page:
    // what the X server shows then was painted during the layout.
    double toolBar = -1, view = -1;
    auto processing = form.HTMLFrame->OnProcessing;
    form.HTMLFrame->OnProcessing = [&](QObject *sender, bool on) {
      if (!on && toolBar < 0) {
        QScreen *screen = form.screen();
        const QRect bar(form.ToolBar->mapTo(&form, QPoint()), form.ToolBar->size());
        toolBar = SameShare(screen->grabWindow(form.winId(), bar.x(), bar.y(), bar.width(), bar.height()).toImage(),
                            form.ToolBar->grab().toImage());
        const QRect frame(form.HTMLFrame->mapTo(&form, QPoint()), form.HTMLFrame->size());
        view =
            WhiteShare(screen->grabWindow(form.winId(), frame.x(), frame.y(), frame.width(), frame.height()).toImage());
      }
      if (processing)
        processing(sender, on);
    };
    // As the program starts: without a window manager nothing activates the window.
    form.show();
    form.activateWindow();
    QTimer::singleShot(0, &form, [&form] { form.ActivateWhenShown(); });
    QTRY_VERIFY_WITH_TIMEOUT(toolBar >= 0, 60000);
    QVERIFY2(toolBar > 0.9, qPrintable(QStringLiteral("tool bar on screen: %1 of its pixels").arg(toolBar)));
    QVERIFY2(view > 0.5, qPrintable(QStringLiteral("page view on screen: %1 white").arg(view))); // the preview
  }
  Files::SetProgramFolderOverride(QString());
  TMainForm::SetAuthoringOverride(-1);
  QDir::setCurrent(saved);
}

QTEST_MAIN(TestStartPaint)
#include "tst_startpaint.moc"
