// Search benchmarks against named peers, each ratio measured in the same run:
//   scan search of a three-term query     vs  rg -l -i -F (ripgrep)
//   index build                           vs  omindex (xapian-omega)
//   quick search at 100,000 pages: load, memory, click on keywords of every frequency
//                                         vs  re-reading Link.iDB per click
// usage: bench_search CORPUS [--no-index] [--no-scan] [--no-click]
//        bench_search --build-index DISC   (builds a disc's index, as --build-index does)

#include "search/IndexBuilder.h"
#include "search/IndexFiles.h"
#include "search/PageText.h"
#include "search/QuickSearch.h"
#include "search/ScanSearch.h"
#include "search/SearchCommands.h"
#include "search/uIndex.h"

#include "platform/Files.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <time.h>

namespace {

double RunPeer(const QString &program, const QStringList &args) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted(-1) || !p.waitForFinished(-1)) {
    std::printf("  %s did not run\n", qPrintable(program));
    return -1;
  }
  return t.nsecsElapsed() / 1e6;
}

// A peer under GNU time: wall ms returned, its peak (MB) and CPU time (ms, user + system) set.
double RunMeasuredPeer(const QString &program, const QStringList &args, double &peakMb, double &cpuMs) {
  QTemporaryDir dir;
  const QString report = dir.path() + QStringLiteral("/time.txt");
  const double ms = RunPeer(
      QStringLiteral("/usr/bin/time"),
      QStringList{QStringLiteral("-f"), QStringLiteral("%M %U %S"), QStringLiteral("-o"), report, program} + args);
  QFile f(report);
  f.open(QIODevice::ReadOnly);
  const QList<QByteArray> fields = f.readAll().trimmed().split('\n').last().split(' ');
  peakMb = fields.value(0).toDouble() / 1024;
  cpuMs = (fields.value(1).toDouble() + fields.value(2).toDouble()) * 1000;
  return ms;
}

// The peak resident memory from here on (MB above the current resident), see PeakSince.
double ResetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly))
    clear.write("5");
  QFile f(QStringLiteral("/proc/self/status"));
  f.open(QIODevice::ReadOnly);
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

double PeakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  f.open(QIODevice::ReadOnly);
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

double Median(QList<double> values) {
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The result page without its statistics block, which holds the time.
QByteArray WithoutStatistics(const QString &page) {
  QFile f(page);
  f.open(QIODevice::ReadOnly);
  QByteArray bytes = f.readAll();
  const qsizetype from = bytes.indexOf("<HR><P><SMALL>"), to = bytes.indexOf("</SMALL></P><HR>");
  if (from >= 0 && to > from)
    bytes.remove(from, to - from);
  return bytes;
}

void Scan(const QString &corpus) {
  const QString query = QStringLiteral("Leuchtturm AND Bernstein OR Gewitter");
  QTemporaryDir work;
  ScanSearchSettings s;
  s.RootFolder = Files::IncludeTrailingDelim(corpus);
  s.WorkFolder = work.path() + QStringLiteral("/");
  if (qEnvironmentVariableIsSet("BENCH_THREADS"))
    s.ReadAheadThreads = qEnvironmentVariableIntValue("BENCH_THREADS");
  const int rounds =
      qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS")) : 9;
  // ours and ripgrep take turns, so both meet the same load of the machine
  QList<double> ours, peers, ratios;
  QString page;
  for (int round = 0; round < rounds; ++round) {
    ScanSearch search(s);
    if (qEnvironmentVariableIsSet("BENCH_NO_EVENTS"))
      search.Walker().ProcessMessages = [] {};
    QElapsedTimer t;
    t.start();
    search.StartScanSearch(query);
    ours << t.nsecsElapsed() / 1e6;
    page = search.ResultPage();
    peers << RunPeer(QStringLiteral("rg"),
                     {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-F"), QStringLiteral("-e"),
                      QStringLiteral("Leuchtturm"), QStringLiteral("-e"), QStringLiteral("Bernstein"),
                      QStringLiteral("-e"), QStringLiteral("Gewitter"), corpus});
    ratios << ours.last() / peers.last();
  }
  std::printf("scan search   : %8.1f ms   rg -l -i -F: %8.1f ms   ratio %.2fx (goal <= 1.5x); medians of %d rounds, "
              "best %.1f / %.1f ms, ratios %.2f..%.2f\n",
              Median(ours), Median(peers), Median(ratios), rounds, *std::min_element(ours.begin(), ours.end()),
              *std::min_element(peers.begin(), peers.end()), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  // the page must be the one the walk writes when it tests every document itself
  ScanSearchSettings plain = s;
  plain.ReadAheadThreads = 0;
  ScanSearch reference(plain);
  reference.StartScanSearch(query);
  const QByteArray got = WithoutStatistics(page), expected = WithoutStatistics(reference.ResultPage());
  std::printf("  result page: %lld hits, %s the page of the walk alone\n", qsizetype(got.count("<A HREF")),
              got == expected ? "same as" : "DIFFERENT from");
}

double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Rounds of our build and omindex taking turns (BENCH_INDEX_ROUNDS, default 3),
// medians of each and of the per-round ratios.
void Index(const QString &corpus) {
  const int rounds =
      qMax(1, qEnvironmentVariableIsSet("BENCH_INDEX_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_INDEX_ROUNDS") : 3);
  QList<double> ours, peers, ratios, mainCpu, allCpu;
  for (int round = 0; round < rounds; ++round) {
    QTemporaryDir out;
    PageViewTextSource source;
    IndexBuildSettings settings{Files::IncludeTrailingDelim(corpus), out.path() + QStringLiteral("/Index"), 4};
    if (qEnvironmentVariableIsSet("BENCH_INDEX_THREADS"))
      settings.ReadAheadThreads = qEnvironmentVariableIntValue("BENCH_INDEX_THREADS");
    if (qEnvironmentVariableIsSet("BENCH_INDEX_OUT")) // keeps the files, e.g. to compare builds
      settings.IndexFolder = qEnvironmentVariable("BENCH_INDEX_OUT");
    IndexBuilder builder(settings, source);
    QElapsedTimer t;
    const double main0 = ThreadCpuMs();
    const std::clock_t all0 = std::clock();
    const double rssBefore = ResetPeak();
    t.start();
    builder.Build();
    ours << t.nsecsElapsed() / 1e6;
    const double peak = PeakMb();
    mainCpu << ThreadCpuMs() - main0;
    allCpu << double(std::clock() - all0) * 1e3 / CLOCKS_PER_SEC;
    // an Index/ folder of the disc (the three .iDB files) is not the disc's text
    double peerPeak = 0, peerCpu = 0;
    peers << RunMeasuredPeer(QStringLiteral("omindex"),
                             {QStringLiteral("--db"), out.path() + QStringLiteral("/xapian"), QStringLiteral("--url"),
                              QStringLiteral("/"), QStringLiteral("--mime-type=idb:skip"),
                              QStringLiteral("--mime-type=iDB:skip"), corpus},
                             peerPeak, peerCpu);
    ratios << peers.last() / ours.last();
    std::printf("  round %d: %8.1f ms (CPU: walk thread %.0f ms, all threads %.0f ms; process peak %.0f MB, %.0f MB "
                "above its start)   omindex %8.1f ms (CPU %.0f ms, peak %.0f MB)   %.2fx\n",
                round + 1, ours.last(), mainCpu.last(), allCpu.last(), peak, peak - rssBefore, peers.last(), peerCpu,
                peerPeak, ratios.last());
  }
  std::printf("index build   : %8.1f ms   omindex    : %8.1f ms   omindex/ours %.2fx (goal >= 5x), medians of %d\n",
              Median(ours), Median(peers), Median(ratios), rounds);
}

// Resident and peak resident memory of this process, in MB.
double ResidentMb(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  f.open(QIODevice::ReadOnly);
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

// An index of the shape a large disc gives: 100,000 documents of about 132
// distinct keywords, some in every page, the rest of Zipf frequencies (about
// 13 M Link.iDB rows); or the index in BENCH_CLICK_INDEX.
QString MakeClickIndex(const QString &folder) {
  const int documents =
      qEnvironmentVariableIsSet("BENCH_CLICK_PAGES") ? qEnvironmentVariableIntValue("BENCH_CLICK_PAGES") : 100000;
  const int vocabulary = 300000, everywhere = 40, perPage = 92;
  QDir().mkpath(folder);
  const IndexPaths paths = IndexPaths::In(folder);
  QFile files(paths.File), links(paths.Link), keywords(paths.Keyword);
  files.open(QIODevice::WriteOnly);
  links.open(QIODevice::WriteOnly);
  keywords.open(QIODevice::WriteOnly);
  QList<QByteArray> words;
  for (int k = 0; k < vocabulary; ++k)
    words << (k % 3 ? "wort" : "Wort") + QByteArray::number(k);
  // Zipf: rank r drawn with weight 1/r, by inverting the harmonic sums
  QList<double> cumulative(vocabulary);
  double sum = 0;
  for (int r = 0; r < vocabulary; ++r)
    cumulative[r] = sum += 1.0 / (r + 1);
  quint64 seed = 4711;
  const auto random = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) / double(1ull << 53);
  };
  QByteArray out;
  for (int doc = 1; doc <= documents; ++doc) {
    files.write("TEIL" + QByteArray::number(doc / 1000) + "\\KAP" + QByteArray::number(doc / 100 % 10) + "\\S" +
                QByteArray::number(doc) + ".HTM\tSeite " + QByteArray::number(doc) + " vom Wattenmeer\r\n");
    QList<int> ranks;
    for (int k = 0; k < everywhere; ++k)
      ranks << k;
    while (ranks.size() < everywhere + perPage) {
      const int r = everywhere +
                    int(std::lower_bound(cumulative.begin(), cumulative.end(), random() * sum) - cumulative.begin()) %
                        (vocabulary - everywhere);
      if (!ranks.contains(r))
        ranks << r;
    }
    for (int r : ranks)
      out += words[r] + '\t' + QByteArray::number(doc) + '\t' + QByteArray::number(1 + int(random() * random() * 40)) +
             "\r\n";
    if (out.size() > (8 << 20)) {
      links.write(out);
      out.clear();
    }
  }
  links.write(out);
  QList<QByteArray> sorted = words;
  std::sort(sorted.begin(), sorted.end());
  for (const QByteArray &w : sorted)
    keywords.write(w + "\r\n");
  return folder;
}

// The quick search at 100,000 pages: loading, memory, and a click on keywords
// of every frequency, in the table and in the window (first rows painted),
// against re-reading Link.iDB for the click.
void Click() {
  QTemporaryDir dir;
  const QString folder = qEnvironmentVariableIsSet("BENCH_CLICK_INDEX") ? qEnvironmentVariable("BENCH_CLICK_INDEX")
                                                                        : MakeClickIndex(dir.path() + "/Index");
  const IndexPaths paths = IndexPaths::In(folder);
  std::printf("keyword click : index of %.0f MB Link.iDB\n", QFileInfo(paths.Link).size() / 1e6);
  QList<QString> chosen;
  QString lateKeyword;
  {
    const double before = ResidentMb("VmRSS:");
    QElapsedTimer load;
    load.start();
    QuickSearchIndex index;
    index.Load(paths);
    const double loadMs = load.nsecsElapsed() / 1e6, loadedMb = ResidentMb("VmRSS:") - before,
                 loadPeakMb = ResidentMb("VmHWM:") - before;
    // the keywords' groups are laid out after Load returns (or at their first click)
    QElapsedTimer lookup;
    lookup.start();
    const int firstRows = index.KeywordLines().Count() ? index.Links().RowCount(index.KeywordLines().Text(0)) : 0;
    const double firstLookupMs = lookup.nsecsElapsed() / 1e6;
    index.Links().Settle();
    const double settledMs = load.nsecsElapsed() / 1e6;
    std::printf(
        "  loading: %.0f ms to a usable table (goal <= 300 ms), all groups laid out at %.0f ms; resident %.0f MB "
        "more (goal <= 100 MB): the row table %.0f MB, keyword list and document table %.0f MB; peak %.0f MB "
        "above the start (when the rows were read: %.0f MB, peak %.0f MB); the first keyword's rows (%d) at once: "
        "%.2f ms\n",
        loadMs, settledMs, ResidentMb("VmRSS:") - before, index.Links().MemoryBytes() / 1e6, index.ListBytes() / 1e6,
        ResidentMb("VmHWM:") - before, loadedMb, loadPeakMb, firstRows, firstLookupMs);
    // keywords of each frequency, from the table itself; those of every page included
    QList<QPair<int, QString>> byRows;
    int scanned = 0;
    const IndexLines &all = index.KeywordLines();
    for (int i = 0; i < all.Count(); ++i)
      if (scanned++ % 97 == 0)
        byRows.append({index.Links().RowCount(all.Text(i)), all.Text(i)});
    int most = 0;
    QString everyPage;
    for (int i = 0; i < qMin(2000, all.Count()); ++i)
      if (const int n = index.Links().RowCount(all.Text(i)); n > most)
        most = n, everyPage = all.Text(i);
    byRows.append({most, everyPage});
    // the keyword of most rows in the last eighth of the list, whose group is laid out late
    int mostLate = 0;
    for (int i = all.Count() - all.Count() / 8; i < all.Count(); ++i)
      if (const int n = index.Links().RowCount(all.Text(i)); n > mostLate)
        mostLate = n, lateKeyword = all.Text(i);
    std::sort(byRows.begin(), byRows.end(), [](auto &a, auto &b) { return a.first > b.first; });
    for (int wanted : {1000000000, 10000, 1000, 100, 10, 1})
      for (const auto &[rows, k] : byRows)
        if (rows <= wanted) {
          if (!chosen.contains(k))
            chosen << k;
          break;
        }
  }
  const double start = ResetPeak(); // the first index's peak is behind us
  IndexFormHost host;
  host.RootFolder = QFileInfo(folder).absolutePath() + QStringLiteral("/");
  host.IndexFolder = folder;
  host.ImmediateUpdate = false;
  TIndexForm form(host);
  QElapsedTimer show;
  show.start();
  form.show();
  QApplication::processEvents();
  const double shownMs = show.nsecsElapsed() / 1e6, shownMb = ResidentMb("VmRSS:") - start;
  // a click at once on the keyword of most rows, its group perhaps not laid out yet
  int firstRow = 0;
  while (firstRow < form.Keywords->rowCount() && form.Keywords->Keyword(firstRow) != chosen.value(0))
    ++firstRow;
  QElapsedTimer firstClick;
  firstClick.start();
  form.SetKeywordRow(firstRow);
  form.SelectFile->viewport()->repaint();
  const double firstClickMs = firstClick.nsecsElapsed() / 1e6;
  form.Index().Links().Settle();
  std::printf("  window shown with the index loaded: %.0f ms, %.0f MB more (%.0f MB once all groups are laid out, peak "
              "%.0f MB above the window's start); process resident %.0f MB; a click on %s at once: %.2f ms\n",
              shownMs, shownMb, ResidentMb("VmRSS:") - start, ResidentMb("VmHWM:") - start, ResidentMb("VmRSS:"),
              qPrintable(chosen.value(0)), firstClickMs);
  // BENCH_CLICK_AGAIN=N: 2N more windows, each clicked on a keyword of every page laid out late: at once (the UI thread
  // busy since the load), or after 20 ms in the event loop, as a person's first click comes after a rest
  if (const int again = qEnvironmentVariableIntValue("BENCH_CLICK_AGAIN"); again > 0) {
    int lateRow = 0;
    while (lateRow < form.Keywords->rowCount() && form.Keywords->Keyword(lateRow) != lateKeyword)
      ++lateRow;
    QList<double> clicks[2], shows;
    int notLaidOut[2] = {};
    for (int i = 0; i < 2 * again; ++i) {
      const int rest = i % 2;
      TIndexForm other(host);
      QElapsedTimer t;
      t.start();
      other.show();
      QApplication::processEvents();
      shows << t.nsecsElapsed() / 1e6;
      if (rest) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
      }
      notLaidOut[rest] += !other.Index().Links().LaidOut(lateKeyword);
      t.restart();
      other.SetKeywordRow(lateRow);
      other.SelectFile->viewport()->repaint();
      clicks[rest] << t.nsecsElapsed() / 1e6;
      other.Index().Links().Settle();
    }
    for (int rest = 0; rest < 2; ++rest) {
      std::sort(clicks[rest].begin(), clicks[rest].end());
      QStringList each;
      for (double c : clicks[rest])
        each << QString::number(c, 'f', 1);
      std::printf("  %d more windows (shown in %.0f ms, median): a click on %s %s: median %.2f ms, largest %.2f ms "
                  "(%s; %d of them before its group was laid out)\n",
                  again, Median(shows), qPrintable(lateKeyword), rest ? "20 ms after" : "at once", Median(clicks[rest]),
                  clicks[rest].last(), qPrintable(each.join(' ')), notLaidOut[rest]);
    }
  }
  QList<QPair<QString, qsizetype>> counted;
  QList<double> windowMs, tableMs, hitsMs;
  for (const QString &keyword : chosen) {
    QList<double> table, window, hits;
    qsizetype rows = 0;
    int row = 0;
    while (row < form.Keywords->rowCount() && form.Keywords->Keyword(row) != keyword)
      ++row;
    for (int round = 0; round < 5; ++round) {
      QElapsedTimer t;
      t.start();
      rows = form.Index().Results(keyword).size();
      table << t.nsecsElapsed() / 1e6;
      t.restart();
      const qsizetype hitCount = form.Index().Hits(keyword).size();
      hits << t.nsecsElapsed() / 1e6;
      if (hitCount != rows)
        std::printf("  hits and results differ for %s\n", qPrintable(keyword));
      form.SetKeywordRow(-1);
      t.restart();
      form.SetKeywordRow(row); // the click
      form.SelectFile->viewport()->repaint();
      window << t.nsecsElapsed() / 1e6;
    }
    counted.append({keyword, rows});
    windowMs << Median(window);
    tableMs << Median(table);
    hitsMs << Median(hits);
  }
  std::printf("  process resident after the clicks %.0f MB (peak %.0f MB so far)\n", ResidentMb("VmRSS:"),
              ResidentMb("VmHWM:"));
  const QStringList fileTable = ReadIndexLines(paths.File);
  for (int i = 0; i < counted.size(); ++i) {
    const auto &[keyword, rows] = counted[i];
    QList<double> reread;
    for (int round = 0; round < 2; ++round) {
      QElapsedTimer t;
      t.start();
      QList<QuickSearchRow> again;
      for (const Occurrence &o : ScanLinkFile(paths.Link, keyword)) {
        if (o.FileNumber - 1 >= fileTable.size())
          continue;
        const FileEntry f = SplitFileLine(fileTable[o.FileNumber - 1]);
        again.append({f.Path, f.Title, o.Count});
      }
      QuickSearchIndex::SortByCount(again);
      reread << t.nsecsElapsed() / 1e6;
      if (again.size() != rows)
        std::printf("  results differ for %s\n", qPrintable(keyword));
    }
    std::printf("  %-10s %6lld rows: click to first rows painted %7.2f ms (goal <= 16 ms), Hits() %6.2f ms, Results() "
                "%7.2f ms, re-reading Link.iDB %7.1f ms\n",
                qPrintable(keyword), qlonglong(rows), windowMs[i], hitsMs[i], tableMs[i], Median(reread));
  }
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 2 && args[0] == QLatin1String("--build-index")) {
    Files::SetProgramFolderOverride(QFileInfo(args[1]).absoluteFilePath());
    return RunBuildIndexCommand({});
  }
  if (args.size() == 2 && args[0] == QLatin1String("--make-click-index")) {
    MakeClickIndex(args[1]);
    return 0;
  }
  if (args.isEmpty()) {
    std::fprintf(stderr, "usage: bench_search CORPUS [--no-index] [--no-scan] [--no-click]\n");
    return 2;
  }
  const QString corpus = QFileInfo(args[0]).absoluteFilePath();
  if (!args.contains(QLatin1String("--no-scan")))
    Scan(corpus);
  if (!args.contains(QLatin1String("--no-click")))
    Click();
  if (!args.contains(QLatin1String("--no-index")))
    Index(corpus);
  return 0;
}
