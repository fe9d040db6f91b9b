// Print-preview benchmark. Usage: print_bench [FOLDER] [--runs N] [--no-chromium]
//   Formats the 2.9 MB bench page for the preview (A4, 1200 dpi) and compares
//   the time with headless Chromium's --print-to-pdf of the same page, and the
//   peak memory with the page view's own for that page (each measured in a
//   fresh process); then times page turns, zoom steps and grid toggles of the
//   preview of a 200-page document (replay of the recorded pages).

#include "PageGenerator.h"
#include "engines/html/THTMLViewer.h"
#include "print/PaperJob.h"
#include "print/PaperOutput.h"
#include "print/PreviewForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long StatusKb(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
  return 0;
}

// A started process inherits its starter's peak: counted from here.
long ResetPeakKb() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly))
    f.write("5");
  return StatusKb("VmRSS:");
}

void SpinProcessorUp() {
  QElapsedTimer t;
  t.start();
  volatile unsigned x = 1;
  while (t.elapsed() < 300)
    for (int i = 0; i < 10000; ++i)
      x = x * 1664525u + 1013904223u;
}

std::unique_ptr<QPrinter> A4() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setPageSize(QPageSize(QPageSize::A4));
  return printer;
}

// In a child: the page shown in a viewer; with preview, then formatted for it.
// Prints: load ms, format ms, pages, peak MB (growth from before the load).
int MeasureHere(const QString &file, bool preview) {
  SpinProcessorUp();
  auto printer = A4();
  THTMLViewer viewer;
  viewer.resize(1024, 768);
  viewer.LoadText(QStringLiteral("<p>warm <b>up</b></p>"));
  const long before = ResetPeakKb();
  QElapsedTimer t;
  t.start();
  viewer.LoadPage(file);
  const double loadMs = t.nsecsElapsed() / 1e6;
  double formatMs = 0;
  int pages = 0;
  if (preview) {
    PaperRecording rec;
    t.restart();
    pages = FormatForPaper(viewer, *printer, rec, [](int, bool &) {});
    formatMs = t.nsecsElapsed() / 1e6;
  }
  std::printf("%f %f %d %f\n", loadMs, formatMs, pages, (StatusKb("VmHWM:") - before) / 1024.0);
  return 0;
}

struct Child {
  double loadMs = 0, formatMs = 0, peakMb = 0;
  int pages = 0;
};

Child Measure(const QString &file, bool preview) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {preview ? QStringLiteral("--measure-preview") : QStringLiteral("--measure-view"), file});
  Child c;
  if (!child.waitForFinished(-1) || child.exitCode() != 0)
    return c;
  const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
  if (f.size() == 4) {
    c.loadMs = f[0].toDouble();
    c.formatMs = f[1].toDouble();
    c.pages = f[2].toInt();
    c.peakMb = f[3].toDouble();
  }
  return c;
}

// Wall time of headless Chromium printing the page to a PDF (its start included).
double Chromium(const QString &exe, const QString &file, const QString &out) {
  if (exe.isEmpty())
    return 0;
  QFile::remove(out);
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer t;
  t.start();
  p.start(exe, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                QStringLiteral("--no-pdf-header-footer"), QStringLiteral("--print-to-pdf=") + out,
                QStringLiteral("file://") + QFileInfo(file).absoluteFilePath()});
  if (!p.waitForFinished(300000) || !QFile::exists(out))
    return 0;
  return t.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Over 200 pages of text, tables, colours and lists.
QString ManyPages() {
  QString html = QStringLiteral("<html><body>");
  for (int i = 1; i <= 380; ++i) {
    html += QStringLiteral("<h2>Kapitel %1</h2><p>").arg(i);
    for (int w = 0; w < 60; ++w)
      html += QStringLiteral("Wort%1 <b>fett</b> <font color=\"#800000\">farbig</font> ").arg(w);
    html += QStringLiteral("</p><table border=1>");
    for (int r = 0; r < 8; ++r)
      html += QStringLiteral("<tr><td bgcolor=\"#E0E0FF\">Zelle %1</td><td>%2</td><td>Text</td></tr>").arg(r).arg(i);
    html += QStringLiteral("</table><ul><li>eins</li><li>zwei</li><li>drei</li></ul>");
  }
  return html + QStringLiteral("</body></html>");
}

void Replay(bool backgrounds) {
  auto printer = A4();
  THTMLViewer viewer;
  viewer.resize(1024, 768);
  // The main window prints backgrounds; without them pale text is darkened on the way.
  viewer.SethtOptions(backgrounds ? int(htOption::PrintTableBackground) : 0);
  viewer.LoadText(ManyPages());
  bool aborted = false;
  TPreviewForm form(nullptr, viewer, *printer, aborted);
  form.resize(1280, 1000);
  form.show();
  QCoreApplication::processEvents();
  std::printf("replay of %d pages, backgrounds %s:\n", form.PageCount(),
              backgrounds ? "printed" : "not printed (pale text darkened)");
  auto paint = [&] {
    form.PB1->repaint();
    form.PB2->repaint();
  };
  paint();
  auto time = [&](const char *what, int n, const std::function<void(int)> &step) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
      QElapsedTimer t;
      t.start();
      step(i);
      paint();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("  %-12s median %6.2f ms, max %6.2f ms (%d steps)\n", what, Median(ms),
                *std::max_element(ms.begin(), ms.end()), n);
  };
  time("page turn", 200, [&](int) { form.NextPageBut->click(); });
  time("zoom step", 8, [&](int i) {
    form.ZoomAt(QPoint(form.PB1->width() / 2, form.PB1->height() / 3), i < 4 ? Qt::LeftButton : Qt::RightButton);
  });
  form.ZoomBox->setCurrentIndex(0);
  emit form.ZoomBox->activated(0);
  form.TwoPageBut->click();
  form.ShowPage(10);
  paint(); // the pages are replayed before the grid is timed
  time("grid toggle", 20, [&](int) { form.GridBut->click(); });
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 2 && args[0] == QLatin1String("--measure-view"))
    return MeasureHere(args[1], false);
  if (args.size() == 2 && args[0] == QLatin1String("--measure-preview"))
    return MeasureHere(args[1], true);
  QString folder;
  int runs = 3;
  bool withChromium = true;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
      runs = qMax(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--no-chromium"))
      withChromium = false;
    else
      folder = args[i];
  }
  QTemporaryDir tmp;
  if (folder.isEmpty())
    folder = tmp.path();
  QDir().mkpath(folder);
  const QString huge = WriteBenchmarkPages(folder).value(2);
  const QString chromium = withChromium ? QStandardPaths::findExecutable(QStringLiteral("chromium")) : QString();

  std::vector<double> format, load, viewPeak, previewPeak, theirs;
  int pages = 0;
  for (int i = 0; i < runs; ++i) {
    const Child view = Measure(huge, false);
    const Child preview = Measure(huge, true);
    viewPeak.push_back(view.peakMb);
    previewPeak.push_back(preview.peakMb);
    format.push_back(preview.formatMs);
    load.push_back(preview.loadMs);
    pages = preview.pages;
    theirs.push_back(Chromium(chromium, huge, folder + QStringLiteral("/chromium.pdf")));
  }
  const double ours = Median(format), chrome = Median(theirs);
  std::printf("huge 2.9 MB page, A4, medians of %d runs\n", runs);
  std::printf("  page view: load and lay out %.0f ms, peak %.1f MB\n", Median(load), Median(viewPeak));
  std::printf("  preview:   format %d pages %.0f ms, peak %.1f MB (%.2fx the page view's)\n", pages, ours,
              Median(previewPeak), Median(previewPeak) / qMax(0.1, Median(viewPeak)));
  if (chrome > 0)
    std::printf("  chromium --print-to-pdf: %.0f ms (incl. start); ratio %.2f\n", chrome, ours / chrome);
  Replay(true);
  Replay(false);
  std::printf("targets: format <= 1.0x chromium, peak <= 1.5x page view, page turn / zoom / grid <= 16 ms\n");
  return 0;
}
