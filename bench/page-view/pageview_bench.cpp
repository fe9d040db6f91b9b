// Page-view benchmark: time to first paint, scroll repaint and peak memory
// for generated pages, beside headless Chromium when it is installed.
// Usage: pageview_bench [FOLDER]   (pages are written there, default a temp folder)

#include "PageGenerator.h"
#include "engines/html/HtmlDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Width = 1024, Height = 768;

struct Result {
  double firstPaintMs = 0, fullPaintMs = 0, scrollMs = 0, peakMb = 0;
};

long PeakKb() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Runs in a child process so that each page has its own peak memory.
Result Measure(const QString &file) {
  int pipefd[2];
  if (pipe(pipefd) != 0)
    return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    long before = PeakKb();
    QElapsedTimer t;
    t.start();
    HtmlDocument doc;
    doc.Defaults().DefBackground = Qt::white;
    QImage screen(Width, Height, QImage::Format_RGB32);
    Result r;
    // What the viewer does: a big page shows its beginning while it loads.
    doc.LoadFile(file, [&](HtmlDocument &preview) {
      preview.Layout(Width);
      QPainter p(&screen);
      preview.Paint(p, QRect(0, 0, Width, Height));
      r.firstPaintMs = t.nsecsElapsed() / 1e6;
    });
    doc.Layout(Width);
    {
      QPainter p(&screen);
      doc.Paint(p, QRect(0, 0, Width, Height));
    }
    r.fullPaintMs = t.nsecsElapsed() / 1e6;
    if (r.firstPaintMs == 0)
      r.firstPaintMs = r.fullPaintMs;
    // A scroll step repaints the exposed band; a jump repaints the screen.
    const int steps = 50;
    t.restart();
    for (int i = 1; i <= steps; ++i) {
      int y = (doc.Height() - Height) * i / steps;
      QPainter p(&screen);
      doc.Paint(p, QRect(0, y, Width, Height), QPoint(0, -y));
    }
    r.scrollMs = t.nsecsElapsed() / 1e6 / steps;
    r.peakMb = (PeakKb() - before) / 1024.0;
    if (write(pipefd[1], &r, sizeof r) != sizeof r)
      _exit(1);
    _exit(0);
  }
  close(pipefd[1]);
  Result r;
  if (read(pipefd[0], &r, sizeof r) != sizeof r)
    r = {};
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

// Chromium: wall time of a headless screenshot and the child's peak memory.
Result Chromium(const QString &exe, const QString &file, const QString &out) {
  Result r;
  if (exe.isEmpty())
    return r;
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(exe, {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                QStringLiteral("--window-size=%1,%2").arg(Width).arg(Height), "--screenshot=" + out,
                "file://" + QFileInfo(file).absoluteFilePath()});
  p.waitForFinished(120000);
  r.firstPaintMs = t.nsecsElapsed() / 1e6;
  struct rusage u {};
  getrusage(RUSAGE_CHILDREN, &u);
  r.peakMb = u.ru_maxrss / 1024.0;
  return r;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  {
    // A running viewer has its fonts set up already.
    HtmlDocument warm;
    warm.LoadText(QStringLiteral("<p>warm <b>up</b> <i>fonts</i></p>"));
    QImage img(100, 100, QImage::Format_RGB32);
    QPainter p(&img);
    warm.Paint(p, QRect(0, 0, 100, 100));
    warm.Render(100);
  }
  QTemporaryDir tmp;
  QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
  const QStringList pages = WriteBenchmarkPages(folder);
  const QString chromium = QStandardPaths::findExecutable("chromium");
  std::printf("%-12s %9s %14s %13s %11s %10s | %14s %10s | %9s\n", "page", "size KB", "first paint ms", "all laid out",
              "scroll ms", "peak MB", "chromium ms", "peak MB", "ratio");
  for (const QString &page : pages) {
    Result ours = Measure(page);
    Result ref = Chromium(chromium, page, folder + "/chromium.png");
    std::printf("%-12s %9lld %14.1f %13.1f %11.2f %10.1f | %14.1f %10.1f | %9s\n",
                qPrintable(QFileInfo(page).baseName()), QFileInfo(page).size() / 1024, ours.firstPaintMs,
                ours.fullPaintMs, ours.scrollMs, ours.peakMb, ref.firstPaintMs, ref.peakMb,
                ref.firstPaintMs > 0 ? qPrintable(QString::number(ours.firstPaintMs / ref.firstPaintMs, 'f', 2)) : "-");
  }
  std::printf("targets: typical first paint <= 30 ms, huge no slower than chromium, scroll <= 16 ms, "
              "huge peak <= 150 MB\n");
  return 0;
}
