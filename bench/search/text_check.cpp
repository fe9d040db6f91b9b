// The index builder's text roads against the page view laid out: for every
// page of each folder, the title and select-all text the builder's source
// gives must be the ones of a full layout at the builder's width, and the
// three index files built from either must be the same bytes.
// usage: text_check DIR...   (exit 1 on any difference)

#include "search/IndexBuilder.h"
#include "search/IndexFiles.h"
#include "search/PageText.h"

#include "engines/html/HtmlDocument.h"
#include "platform/Files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

constexpr int Width = 640; // as the builder's view lays out

struct Findings {
  std::mutex mutex;
  int pages = 0;
  QStringList differing;
};

// Gives the full layout's text, and holds the builder's own source to it.
class CheckingSource : public DocumentTextSource {
public:
  explicit CheckingSource(Findings &f) : found(f) { document.Defaults().ViewImages = false; }
  void Load(const QString &path, QString &title, QString &text) override {
    document.LoadFile(path);
    document.Layout(Width);
    title = document.Title();
    text = document.Text();
    document.Clear();
    QString fastTitle, fastText;
    fast.Load(path, fastTitle, fastText);
    std::lock_guard<std::mutex> lock(found.mutex);
    ++found.pages;
    if (fastTitle != title || fastText != text) {
      found.differing << path;
      if (found.differing.size() <= 5) {
        qsizetype at = 0;
        while (at < text.size() && at < fastText.size() && text[at] == fastText[at])
          ++at;
        std::printf("  DIFFERENT %s (title %s), first at %lld:\n    layout: %s\n    fast  : %s\n", qPrintable(path),
                    fastTitle == title ? "same" : "different", at,
                    qPrintable(text.mid(qMax<qsizetype>(0, at - 40), 80).toHtmlEscaped()),
                    qPrintable(fastText.mid(qMax<qsizetype>(0, at - 40), 80).toHtmlEscaped()));
      }
    }
  }
  std::unique_ptr<DocumentTextSource> NewWorkerSource() override { return std::make_unique<CheckingSource>(found); }

private:
  Findings &found;
  HtmlDocument document;
  PageViewTextSource fast;
};

QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

double Build(const QString &root, const QString &index, DocumentTextSource &source) {
  IndexBuildSettings settings{Files::IncludeTrailingDelim(root), index, 4};
  IndexBuilder builder(settings, source);
  QElapsedTimer t;
  t.start();
  builder.Build();
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  bool same = true;
  for (int i = 1; i < argc; ++i) {
    const QString root = QString::fromLocal8Bit(argv[i]);
    QTemporaryDir out;
    Findings found;
    CheckingSource checking(found);
    const double layoutMs = Build(root, out.path() + QStringLiteral("/layout"), checking);
    const std::array<int, 4> start = PageViewTextSource::Roads();
    PageViewTextSource fast;
    const double fastMs = Build(root, out.path() + QStringLiteral("/fast"), fast);
    const IndexPaths a = IndexPaths::In(out.path() + QStringLiteral("/layout")),
                     b = IndexPaths::In(out.path() + QStringLiteral("/fast"));
    const std::array<int, 4> &before = start;
    const std::array<int, 4> now = PageViewTextSource::Roads();
    std::printf("  roads of the build without layout: %d plain, %d styled without litehtml, %d styled by litehtml, %d "
                "laid out\n",
                now[0] - before[0], now[1] - before[1], now[2] - before[2], now[3] - before[3]);
    const bool files = ReadAll(a.File) == ReadAll(b.File) && ReadAll(a.Link) == ReadAll(b.Link) &&
                       ReadAll(a.Keyword) == ReadAll(b.Keyword);
    std::printf("%s: %d pages, %lld with another text or title; index files %s (build with the check %.0f ms, "
                "without layout %.0f ms)\n",
                argv[i], found.pages, qsizetype(found.differing.size()), files ? "identical" : "DIFFERENT", layoutMs,
                fastMs);
    same = same && files && found.differing.isEmpty() && found.pages > 0;
  }
  return same ? 0 : 1;
}
