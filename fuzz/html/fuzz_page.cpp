// libFuzzer target over the page view's document path: pre-pass, litehtml
// layout (whole or in pieces), painting from the display list, the text model
// and hit tests. First the quick tree is held to the parser's tree on the
// input's bytes, its decoded text and both pre-passes' output (FUZZ_TREE_ONLY=1
// stops there, for many more executions of that check).

#include "engines/html/HtmlDocument.h"
#include "engines/html/HtmlPrePass.h"
#include "engines/html/HtmlQuickTree.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_LOGGING_RULES", "*=false", 1);
  // Never destroyed: Qt must not tear down after the fuzzer has exited.
  new QGuiApplication(*argc, *argv);
  return 0;
}

namespace {

// Aborts where the quick tree takes a page and builds another tree than the
// parser.
void HoldQuickTreeToParser(const QByteArray &page) {
  const size_t length = std::strlen(page.constData()); // the text roads stop at a NUL
  std::string where;
  if (CheckQuickTree(page.constData(), length, &where) == QuickTreeCheck::Differs) {
    std::fprintf(stderr, "quick tree differs from the parser's: %s\nin the page:\n%s\n", where.c_str(),
                 page.constData());
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  static const bool treeOnly = std::getenv("FUZZ_TREE_ONLY") != nullptr;
  HoldQuickTreeToParser(bytes);
  const QString source = DecodePageBytes(bytes);
  {
    HoldQuickTreeToParser(source.toUtf8());
    HoldQuickTreeToParser(RunPrePass(source, HtmlPrePassEvents(), false).Html.toUtf8());
    HtmlPrePassResult pre;
    QByteArray html;
    if (RunPrePassUtf8(bytes, pre, html)) // the index road's pre-pass over bytes
      HoldQuickTreeToParser(html);
  }
  if (treeOnly)
    return 0;
  // Every other input is laid out in tiny pieces, as a big page would be.
  if (size > 0 && (data[0] & 1))
    HtmlDocument::SetPieceSize(1, 1 + data[0] / 2);
  else
    HtmlDocument::SetPieceSize(256 * 1024, 48 * 1024);
  HtmlDocument doc;
  int includes = 0;
  doc.Events().OnInclude = [&](const QString &command, const QStringList &params, QString &text) {
    if (command.size() == 1)
      text = QStringLiteral("<b>inc</b><!--#x-->"); // includes inside includes
    else if (command.compare(QLatin1String("include"), Qt::CaseInsensitive) == 0 && !params.isEmpty())
      // The page itself a few times, then ten more includes each: the
      // bounds on includes per page are reached without a huge page.
      text = ++includes <= 4 ? source.left(512)
                             : QStringLiteral("<i>i</i>") + QStringLiteral("<!--#include f=x -->").repeated(10);
  };
  doc.LoadText(source, QStringLiteral("/nonexistent/page.htm"));
  doc.Layout(640);
  QImage img(640, 480, QImage::Format_RGB32);
  {
    QPainter p(&img);
    doc.Paint(p, QRect(0, 0, 640, 480));
    int y = doc.Height() / 2;
    doc.Paint(p, QRect(0, y, 640, 480), QPoint(0, -y));
  }
  const QString text = doc.Text();
  doc.SetSelection(1, int(text.size()) / 2);
  (void)doc.SelectedText();
  (void)doc.SourcePosition(int(text.size()) / 3);
  (void)doc.HitTest(QPoint(20, 20));
  (void)doc.LinkAt(QPoint(30, 10));
  (void)doc.Find(QStringLiteral("a"), false, 0);
  (void)doc.PageBreaks(300);
  doc.Layout(200); // relayout at another width
  return 0;
}
