// Source-editor benchmark: opening the 2.9 MB page (read, decode, hand to
// the editor, colour and paint the first screen) and the repaint after a
// typed character in the middle of it. See README.md.

#include "PageGenerator.h"
#include "editor/Srcfrm.h"
#include "engines/edit/SourceTextEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int runs = 5;
  if (const int i = args.indexOf("--runs"); i >= 0 && i + 1 < args.size()) {
    runs = args[i + 1].toInt();
    args.remove(i, 2);
  }
  const bool noWrap = args.removeAll("--no-wrap") > 0;
  const bool noLexer = args.removeAll("--no-lexer") > 0;
  const bool fullRepaint = args.removeAll("--full-repaint") > 0;
  const int keyCount =
      qEnvironmentVariableIntValue("EDITOR_BENCH_KEYS") > 0 ? qEnvironmentVariableIntValue("EDITOR_BENCH_KEYS") : 40;
  QTemporaryDir temp;
  // A folder writes the pages there and measures the 2.9 MB one; a file is measured itself.
  const QString page = args.isEmpty()                    ? WriteBenchmarkPages(temp.path()).last()
                       : QFileInfo(args.first()).isDir() ? WriteBenchmarkPages(args.first()).last()
                                                         : args.first();

  std::vector<double> open, background, backgroundWorst, typingEarly, typing, typingMax;
  for (int run = 0; run < runs; ++run) {
    TSrcForm form(nullptr);
    form.resize(1280, 1024);
    if (noWrap)
      form.Memo1->setWrapMode(QsciScintilla::WrapNone);
    if (noLexer)
      form.Memo1->setLexer(nullptr);
    QElapsedTimer t;
    t.start();
    form.Open(page);                // read, decode, into the editor, shown
    form.Memo1->viewport()->grab(); // colours and paints the first screen
    open.push_back(Ms(t));

    // A character typed in the middle of the page: the key, then the repaint
    // of what it changed, as the event loop does it.
    const auto typeOne = [&] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QElapsedTimer k;
      k.start();
      QApplication::sendEvent(form.Memo1, &press);
      QApplication::sendEvent(form.Memo1, &release);
      if (fullRepaint)
        form.Memo1->viewport()->repaint();
      else
        app.processEvents(); // the panels and the repaint of what changed
      return Ms(k);
    };
    form.Memo1->setCursorPosition(20, 5);
    typingEarly.push_back(typeOne());

    // The rest of the page is wrapped while the program is idle.
    QElapsedTimer all;
    all.start();
    double busy = 0, worst = 0;
    int quiet = 0;
    while (all.elapsed() < 20000 && quiet < 2000) {
      QElapsedTimer one;
      one.start();
      app.processEvents();
      const double ms = Ms(one);
      worst = std::max(worst, ms);
      if (ms > 1) {
        busy += ms;
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    background.push_back(busy);
    backgroundWorst.push_back(worst);

    form.Memo1->GoToLine(form.Memo1->LineCount() / 2);
    form.Memo1->setCursorPosition(form.Memo1->LineCount() / 2, 5);
    app.processEvents();
    std::vector<double> keys;
    for (int i = 0; i < keyCount; ++i)
      keys.push_back(typeOne());
    typing.push_back(Median(keys));
    typingMax.push_back(*std::max_element(keys.begin(), keys.end()));
    form.hide();
  }
  std::printf("page: %s (%.1f MB)\n", qPrintable(page), QFileInfo(page).size() / 1048576.0);
  std::printf("open (load, colour, show, first paint): median %.1f ms of %d runs (min %.1f, max %.1f)\n", Median(open),
              runs, *std::min_element(open.begin(), open.end()), *std::max_element(open.begin(), open.end()));
  std::printf("typed character to repaint: median %.2f ms, worst %.2f ms; the first, at once after "
              "opening: %.2f ms\n",
              Median(typing), Median(typingMax), Median(typingEarly));
  std::printf("wrapping the rest while idle: %.0f ms in steps of at most %.1f ms\n", Median(background),
              Median(backgroundWorst));
  return 0;
}
