// Page-view benchmark: time to first paint, scroll repaint and peak memory
// for generated pages, beside headless Chromium when it is installed.
// Usage: pageview_bench [FOLDER] [--only NAME] [--no-chromium] [--runs N]
//   FOLDER: pages are written there (default a temp folder); --only measures one page;
//   --runs measures each page N times and prints the median of every column.

#include "PageGenerator.h"
#include "engines/html/HtmlDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Width = 1024, Height = 768;

struct Result {
  double firstPaintMs = 0, fullPaintMs = 0, scrollMs = 0, peakMb = 0;
  // the whole process (or process tree) from its start: wall time to the
  // painted page and exit, peak resident memory (summed over the tree), and
  // the peak of the summed proportional set size (shared pages split)
  double wholeMs = 0, wholeMb = 0, wholePssMb = 0;
  double loadMs = 0, layoutMs = 0, paintMs = 0; // phases of all laid out (load includes the preview)
};

// Resident and peak resident memory from /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
  return 0;
}

// The peak is counted from here: a started process inherits the peak of the
// process that started it, and setting up the fonts has a peak of its own.
long ResetPeakKb() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly))
    f.write("5");
  return StatusKb("VmRSS:");
}

// What a running viewer has done before a page arrives: its fonts are set up.
void WarmUp() {
  HtmlDocument warm;
  warm.LoadText(QStringLiteral("<p>warm <b>up</b> <i>fonts</i></p>"));
  QImage img(100, 100, QImage::Format_RGB32);
  QPainter p(&img);
  warm.Paint(p, QRect(0, 0, 100, 100));
  warm.Render(100);
}

// A processor that has idled for a few seconds runs the next tens of
// milliseconds markedly slower (here: the typical page 30-35 ms instead of
// 23-25 ms), whatever runs. A viewer in use runs on a busy processor, and the
// figures should not depend on what the machine did a second before.
void SpinProcessorUp() {
  if (qEnvironmentVariableIsSet("PAGEVIEW_BENCH_IDLE_CPU"))
    return;
  QElapsedTimer t;
  t.start();
  volatile unsigned x = 1;
  while (t.elapsed() < 300)
    for (int i = 0; i < 10000; ++i)
      x = x * 1664525u + 1013904223u;
}

// The measurement itself, in a process of its own (see Measure).
Result MeasureHere(const QString &file) {
  SpinProcessorUp();
  WarmUp();
  // The window's backing store exists before a page is loaded.
  QImage screen(Width, Height, QImage::Format_RGB32);
  screen.fill(Qt::gray);
  long before = ResetPeakKb();
  QElapsedTimer t;
  t.start();
  HtmlDocument doc;
  doc.Defaults().DefBackground = Qt::white;
  Result r;
  // What the viewer does: a big page shows its beginning while it loads.
  doc.LoadFile(file, [&](HtmlDocument &preview) {
    preview.Layout(Width);
    QPainter p(&screen);
    preview.Paint(p, QRect(0, 0, Width, Height));
    r.firstPaintMs = t.nsecsElapsed() / 1e6;
  });
  r.loadMs = t.nsecsElapsed() / 1e6;
  doc.Layout(Width);
  r.layoutMs = t.nsecsElapsed() / 1e6 - r.loadMs;
  {
    QPainter p(&screen);
    doc.Paint(p, QRect(0, 0, Width, Height));
  }
  r.fullPaintMs = t.nsecsElapsed() / 1e6;
  if (r.firstPaintMs == 0)
    r.firstPaintMs = r.fullPaintMs;
  // A scroll step repaints the exposed band; a jump repaints the screen.
  // PAGEVIEW_BENCH_NO_SCROLL leaves the child's time to the first paint alone (for profiling it).
  const int steps = qEnvironmentVariableIsSet("PAGEVIEW_BENCH_NO_SCROLL") ? 0 : 50;
  t.restart();
  for (int i = 1; i <= steps; ++i) {
    int y = (doc.Height() - Height) * i / steps;
    QPainter p(&screen);
    doc.Paint(p, QRect(0, y, Width, Height), QPoint(0, -y));
  }
  r.scrollMs = steps ? t.nsecsElapsed() / 1e6 / steps : 0;
  r.peakMb = (StatusKb("VmHWM:") - before) / 1024.0;
  return r;
}

// Each page is measured in a freshly started process of its own, so that it has
// its own peak memory and no page faults of memory shared with a parent (a forked
// child pays a copy for every inherited page it writes to).
Result Measure(const QString &file) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), file});
  if (!child.waitForFinished(-1) || child.exitCode() != 0)
    return {};
  const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
  Result r;
  double *cols[] = {&r.firstPaintMs, &r.fullPaintMs, &r.scrollMs, &r.peakMb, &r.loadMs, &r.layoutMs};
  if (f.size() != 6)
    return {};
  for (int i = 0; i < 6; ++i)
    *cols[i] = f[i].toDouble();
  r.paintMs = r.fullPaintMs - r.loadMs - r.layoutMs;
  return r;
}

// Resident and proportional set size in KB of one process (0 once it is gone).
void ProcessKb(pid_t pid, long &rss, long &pss) {
  rss = pss = 0;
  QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return;
  for (const QByteArray &line : f.readAll().split('\n')) {
    if (line.startsWith("Rss:"))
      rss = line.mid(4).trimmed().split(' ').value(0).toLong();
    else if (line.startsWith("Pss:"))
      pss = line.mid(4).trimmed().split(' ').value(0).toLong();
  }
}

// The processes below root (by parent), root excluded.
std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all; // pid, parent
  for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const pid_t pid = name.toInt(&ok);
    if (!ok)
      continue;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')'); // the name may hold blanks
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() > 1)
      all.push_back({pid, pid_t(fields[1].toInt())});
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto &[pid, parent] : all)
      if (parent == tree[i])
        tree.push_back(pid);
  tree.erase(tree.begin());
  return tree;
}

// Runs argv below this process and samples its whole tree every few
// milliseconds until every process of it has ended; the helper is a
// subreaper, so processes that leave their parent stay in the tree.
void RunAndSampleTree(const char *const *argv, long &peakRss, long &peakPss) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t me = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], const_cast<char *const *>(argv));
    _exit(127);
  }
  peakRss = peakPss = 0;
  for (;;) {
    long rss = 0, pss = 0;
    const std::vector<pid_t> tree = Descendants(me);
    for (pid_t p : tree) {
      long r, s;
      ProcessKb(p, r, s);
      rss += r;
      pss += s;
    }
    peakRss = std::max(peakRss, rss);
    peakPss = std::max(peakPss, pss);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (tree.empty() && waitpid(-1, nullptr, WNOHANG) < 0)
      return; // no children left
    usleep(5000);
  }
}

// RunAndSampleTree in a helper process of its own (it becomes the subreaper),
// timed from here: wall milliseconds, and the peaks (resident, proportional)
// in KB. False when the helper could not be set up.
bool RunSampled(const char *const *argv, double &ms, long kb[2]) {
  int pipefd[2];
  if (pipe(pipefd) != 0)
    return false;
  QElapsedTimer t;
  t.start();
  pid_t helper = fork();
  if (helper == 0) {
    close(pipefd[0]);
    long sampled[2] = {0, 0};
    RunAndSampleTree(argv, sampled[0], sampled[1]);
    if (write(pipefd[1], sampled, sizeof sampled) != sizeof sampled)
      _exit(1);
    _exit(0);
  }
  close(pipefd[1]);
  if (read(pipefd[0], kb, 2 * sizeof(long)) != 2 * sizeof(long))
    kb[0] = kb[1] = 0;
  close(pipefd[0]);
  int status = 0;
  waitpid(helper, &status, 0);
  ms = t.nsecsElapsed() / 1e6;
  return true;
}

// Chromium: wall time of a headless screenshot from its start to its exit,
// and the peak memory of all of its processes (sampled; RUSAGE_CHILDREN would
// give the largest single process). It runs below a helper child so that the
// tree holds Chromium's processes alone.
Result Chromium(const QString &exe, const QString &file, const QString &out) {
  Result r;
  if (exe.isEmpty())
    return r;
  const QByteArray exe8 = exe.toLocal8Bit();
  const QByteArray size = QStringLiteral("--window-size=%1,%2").arg(Width).arg(Height).toLocal8Bit();
  const QByteArray shot = ("--screenshot=" + out).toLocal8Bit();
  const QByteArray url = ("file://" + QFileInfo(file).absoluteFilePath()).toLocal8Bit();
  const char *argv[] = {exe8.constData(), "--headless",     "--no-sandbox",  "--disable-gpu", "--hide-scrollbars",
                        size.constData(), shot.constData(), url.constData(), nullptr};
  long kb[2] = {0, 0};
  double ms = 0;
  if (!RunSampled(argv, ms, kb))
    return r;
  r.firstPaintMs = r.fullPaintMs = r.wholeMs = ms;
  r.wholeMb = kb[0] / 1024.0;
  r.peakMb = r.wholePssMb = kb[1] / 1024.0; // summed resident counts shared pages once per process
  return r;
}

// Ours as a whole process from its start, as Chromium is measured: this
// program started with --paint-only (no warm-up, no scrolling), sampled the
// same way.
Result OursWhole(const QString &file) {
  Result r;
  const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
  const QByteArray page = file.toLocal8Bit();
  const char *argv[] = {self.constData(), "--paint-only", page.constData(), nullptr};
  long kb[2] = {0, 0};
  double ms = 0;
  if (!RunSampled(argv, ms, kb))
    return r;
  r.wholeMs = ms;
  r.wholeMb = kb[0] / 1024.0;
  r.wholePssMb = kb[1] / 1024.0;
  return r;
}

// --paint-only: load, lay out and paint the first screen, as a viewer started
// with the page does.
int PaintOnly(const QString &file) {
  QImage screen(Width, Height, QImage::Format_RGB32);
  HtmlDocument doc;
  doc.Defaults().DefBackground = Qt::white;
  doc.LoadFile(file);
  doc.Layout(Width);
  QPainter p(&screen);
  doc.Paint(p, QRect(0, 0, Width, Height));
  p.end();
  return 0;
}

double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

Result MedianOf(const std::vector<Result> &rs) {
  auto col = [&](double Result::*m) {
    std::vector<double> v;
    for (const Result &r : rs)
      v.push_back(r.*m);
    return Median(v);
  };
  Result m;
  m.firstPaintMs = col(&Result::firstPaintMs);
  m.fullPaintMs = col(&Result::fullPaintMs);
  m.scrollMs = col(&Result::scrollMs);
  m.peakMb = col(&Result::peakMb);
  m.loadMs = col(&Result::loadMs);
  m.layoutMs = col(&Result::layoutMs);
  m.paintMs = col(&Result::paintMs); // a median of its own: medians do not add up
  m.wholeMs = col(&Result::wholeMs);
  m.wholeMb = col(&Result::wholeMb);
  m.wholePssMb = col(&Result::wholePssMb);
  return m;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QString folder, only;
  bool withChromium = true;
  int runs = 1;
  const QStringList args = app.arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--only") && i + 1 < args.size())
      only = args[++i];
    else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
      runs = qMax(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--no-chromium"))
      withChromium = false;
    else if (args[i] == QLatin1String("--paint-only") && i + 1 < args.size())
      return PaintOnly(args[++i]);
    else if (args[i] == QLatin1String("--measure") && i + 1 < args.size()) {
      const Result r = MeasureHere(args[++i]);
      std::printf("%f %f %f %f %f %f\n", r.firstPaintMs, r.fullPaintMs, r.scrollMs, r.peakMb, r.loadMs, r.layoutMs);
      return 0;
    } else
      folder = args[i];
  }
  QTemporaryDir tmp;
  if (folder.isEmpty())
    folder = tmp.path();
  QDir().mkpath(folder);
  const QStringList pages = WriteBenchmarkPages(folder);
  const QString chromium = withChromium ? QStandardPaths::findExecutable("chromium") : QString();
  std::printf("%-12s %9s %14s %13s %11s %10s | %14s %10s | %9s\n", "page", "size KB", "first paint ms", "all laid out",
              "scroll ms", "peak MB", "chromium ms", "tree PSS", "ratio");
  for (const QString &page : pages) {
    if (!only.isEmpty() && QFileInfo(page).baseName() != only)
      continue;
    std::vector<Result> mine, theirs;
    for (int i = 0; i < runs; ++i) {
      mine.push_back(Measure(page));
      const Result whole = OursWhole(page);
      mine.back().wholeMs = whole.wholeMs;
      mine.back().wholeMb = whole.wholeMb;
      mine.back().wholePssMb = whole.wholePssMb;
      theirs.push_back(Chromium(chromium, page, folder + "/chromium.png"));
    }
    Result ours = MedianOf(mine), ref = MedianOf(theirs);
    std::printf("%-12s %9lld %14.1f %13.1f %11.2f %10.1f | %14.1f %10.1f | %9s\n",
                qPrintable(QFileInfo(page).baseName()), QFileInfo(page).size() / 1024, ours.firstPaintMs,
                ours.fullPaintMs, ours.scrollMs, ours.peakMb, ref.firstPaintMs, ref.peakMb,
                ref.firstPaintMs > 0 ? qPrintable(QString::number(ours.fullPaintMs / ref.firstPaintMs, 'f', 2)) : "-");
    std::printf("%-12s load+parse %.1f ms, layout %.1f ms, first paint %.1f ms\n", "", ours.loadMs, ours.layoutMs,
                ours.paintMs);
    std::printf("%-12s whole process from start to painted page and exit: %.0f ms, peak %.0f MB (PSS %.0f MB) | "
                "chromium, all its processes: %.0f ms, peak %.0f MB summed (PSS %.0f MB) | ratio %s\n",
                "", ours.wholeMs, ours.wholeMb, ours.wholePssMb, ref.wholeMs, ref.wholeMb, ref.wholePssMb,
                ref.wholeMs > 0 ? qPrintable(QString::number(ours.wholeMs / ref.wholeMs, 'f', 2)) : "-");
  }
  std::printf("targets: typical first paint <= 30 ms, huge all laid out no slower than chromium, scroll <= 16 ms, "
              "huge peak <= 150 MB%s\n",
              runs > 1 ? qPrintable(QStringLiteral(" (medians of %1 runs)").arg(runs)) : "");
  return 0;
}
