// Search benchmarks against named peers, each ratio measured in the same run:
//   scan search of a three-term query     vs  rg -l -i -F (ripgrep)
//   index build                           vs  omindex (xapian-omega)
//   quick-search keyword click, 1M rows   vs  re-reading Link.iDB per click
// usage: bench_search CORPUS [--no-index] [--no-scan] [--no-click]
//        bench_search --build-index DISC   (builds a disc's index, as --build-index does)

#include "search/IndexBuilder.h"
#include "search/IndexFiles.h"
#include "search/PageText.h"
#include "search/QuickSearch.h"
#include "search/ScanSearch.h"
#include "search/SearchCommands.h"

#include "platform/Files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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
    t.start();
    builder.Build();
    ours << t.nsecsElapsed() / 1e6;
    mainCpu << ThreadCpuMs() - main0;
    allCpu << double(std::clock() - all0) * 1e3 / CLOCKS_PER_SEC;
    peers << RunPeer(QStringLiteral("omindex"), {QStringLiteral("--db"), out.path() + QStringLiteral("/xapian"),
                                                 QStringLiteral("--url"), QStringLiteral("/"), corpus});
    ratios << peers.last() / ours.last();
    std::printf("  round %d: %8.1f ms (CPU: walk thread %.0f ms, all threads %.0f ms)   omindex %8.1f ms   %.2fx\n",
                round + 1, ours.last(), mainCpu.last(), allCpu.last(), peers.last(), ratios.last());
  }
  std::printf("index build   : %8.1f ms   omindex    : %8.1f ms   omindex/ours %.2fx (goal >= 5x), medians of %d\n",
              Median(ours), Median(peers), Median(ratios), rounds);
}

void Click() {
  // 1M Link.iDB rows: 50,000 keywords in 20,000 documents.
  QTemporaryDir dir;
  const IndexPaths paths = IndexPaths::In(dir.path());
  QByteArray files, links, keywords;
  for (int n = 1; n <= 20000; ++n)
    files += "TEIL\\S" + QByteArray::number(n) + ".HTM\tSeite " + QByteArray::number(n) + "\r\n";
  QList<QByteArray> words;
  for (int k = 0; k < 50000; ++k)
    words << "Wort" + QByteArray::number(k * 7919 % 50000);
  for (const QByteArray &w : words)
    keywords += w + "\r\n";
  for (int doc = 1; doc <= 20000; ++doc)
    for (int j = 0; j < 50; ++j)
      links += words[(doc * 31 + j * 997) % words.size()] + '\t' + QByteArray::number(doc) + '\t' +
               QByteArray::number(1 + (doc + j) % 9) + "\r\n";
  for (auto [path, bytes] : {std::pair{paths.File, files}, {paths.Link, links}, {paths.Keyword, keywords}}) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  }
  QuickSearchIndex index;
  QElapsedTimer load;
  load.start();
  index.Load(paths);
  const double loadMs = load.nsecsElapsed() / 1e6;
  const QStringList fileTable = ReadIndexLines(paths.File);
  const int clicks = 20;
  double ours = 0, reread = 0;
  for (int c = 0; c < clicks; ++c) {
    const QString keyword = QString::fromLatin1(words[c * 2311 % words.size()]);
    QElapsedTimer t;
    t.start();
    const QList<QuickSearchRow> rows = index.Results(keyword);
    ours += t.nsecsElapsed() / 1e6;
    t.restart();
    QList<QuickSearchRow> again;
    for (const Occurrence &o : ScanLinkFile(paths.Link, keyword)) {
      if (o.FileNumber - 1 >= fileTable.size())
        continue;
      const FileEntry f = SplitFileLine(fileTable[o.FileNumber - 1]);
      again.append({f.Path, f.Title, o.Count});
    }
    QuickSearchIndex::SortByCount(again);
    reread += t.nsecsElapsed() / 1e6;
    if (rows.size() != again.size())
      std::printf("  results differ for %s\n", qPrintable(keyword));
  }
  std::printf("keyword click : %8.3f ms   re-reading : %8.3f ms   %.0fx faster (goal <= 5 ms, >= 50x); "
              "loading the index once: %.0f ms\n",
              ours / clicks, reread / clicks, reread / ours, loadMs);
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 2 && args[0] == QLatin1String("--build-index")) {
    Files::SetProgramFolderOverride(QFileInfo(args[1]).absoluteFilePath());
    return RunBuildIndexCommand({});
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
