#include "search/PageText.h"

#include "engines/html/HtmlDocument.h"
#include "engines/html/HtmlPlainText.h"
#include "engines/html/HtmlPrePass.h"
#include "engines/html/HtmlStyledText.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <atomic>

namespace {
// The width the hidden view lays documents out at; the text does not depend
// on it beyond where lines wrap.
constexpr int LayoutWidth = 640;
std::atomic<int> roads[4];
} // namespace

std::array<int, 4> PageViewTextSource::Roads() { return {roads[0], roads[1], roads[2], roads[3]}; }

PageViewTextSource::PageViewTextSource() : PageViewTextSource(nullptr) {}

PageViewTextSource::PageViewTextSource(std::shared_ptr<HtmlStyleSheetCache> sheets) : document(new HtmlDocument) {
  document->Defaults().ViewImages = false;
  styled = new HtmlStyledText(document->Defaults(), LayoutWidth, std::move(sheets));
}

PageViewTextSource::~PageViewTextSource() {
  delete styled;
  delete document;
}

void PageViewTextSource::Load(const QString &path, QString &title, QString &text) {
  // Plain pages give the view's text without a layout, styled ones without a
  // layout from their styled tree; the big pages the view lays out in pieces
  // are laid out.
  // the walk gives paths as they stand on the disc: opened at once, and
  // looked up in another letter case only when that fails
  QString real = path;
  QFile f(real);
  if (!Files::OpenRegular(f)) {
    real = Files::Resolve(path);
    if (!Files::FileExists(real))
      throw ELoadError(path);
    f.setFileName(real);
    if (!Files::OpenRegular(f))
      throw ELoadError(path);
  }
  const QByteArray bytes = f.readAll();
  f.close();
  // UTF-8 and Latin-1 pages go to the parser as bytes, the others decoded
  HtmlPrePassResult pre;
  QByteArray utf8;
  if (!RunPrePassUtf8(bytes, pre, utf8)) {
    pre = RunPrePass(DecodePageBytes(bytes), HtmlPrePassEvents(), false);
    utf8 = pre.Html.toUtf8();
  }
  if (PlainPrePassText(pre, utf8, title, text)) {
    ++roads[0];
    return;
  }
  bool walked = false;
  if (styled->PrePassText(pre, utf8, real, title, text, &walked)) {
    ++roads[walked ? 1 : 2];
    return;
  }
  ++roads[3];
  document->LoadFile(path);
  document->Layout(LayoutWidth);
  title = document->Title();
  text = document->Text();
  document->Clear();
}

qint64 PageViewTextSource::WorkingMemory(qint64 pageBytes) const {
  // gumbo's tree and the page's QString copies: about 40 times the page
  // (cppreference, the German manuals); a page left to a layout needs more
  return (1 << 20) + pageBytes * 48;
}

std::unique_ptr<DocumentTextSource> PageViewTextSource::NewWorkerSource() {
  return std::make_unique<PageViewTextSource>(styled->SheetCache());
}
