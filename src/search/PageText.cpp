#include "search/PageText.h"

#include "engines/html/HtmlDocument.h"
#include "engines/html/HtmlPlainText.h"

namespace {
// The width the hidden view lays documents out at; the text does not depend
// on it beyond where lines wrap.
constexpr int LayoutWidth = 640;
} // namespace

PageViewTextSource::PageViewTextSource() : document(new HtmlDocument) { document->Defaults().ViewImages = false; }

PageViewTextSource::~PageViewTextSource() { delete document; }

void PageViewTextSource::Load(const QString &path, QString &title, QString &text) {
  // Plain pages give the view's text without a layout; the others are laid out.
  if (PlainFileText(path, title, text))
    return;
  document->LoadFile(path);
  document->Layout(LayoutWidth);
  title = document->Title();
  text = document->Text();
  document->Clear();
}

std::unique_ptr<DocumentTextSource> PageViewTextSource::NewWorkerSource() {
  return std::make_unique<PageViewTextSource>();
}
