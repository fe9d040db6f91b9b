#pragma once
// The index builder's documents as the page view renders them: a hidden
// single-document view with images off, its title and its select-all text.

#include "search/IndexBuilder.h"

#include <array>

class HtmlDocument;
class HtmlStyledText;
class HtmlStyleSheetCache;

class PageViewTextSource : public DocumentTextSource {
public:
  PageViewTextSource();
  // A worker's source, sharing the style sheets parsed by its siblings.
  explicit PageViewTextSource(std::shared_ptr<HtmlStyleSheetCache> sheets);
  ~PageViewTextSource() override;
  void Load(const QString &path, QString &title, QString &text) override;
  // Each worker lays pages out in a headless document of its own.
  std::unique_ptr<DocumentTextSource> NewWorkerSource() override;
  // The roads without a layout take nearly every page: a parsed tree and the
  // text, not a laid-out tree.
  qint64 WorkingMemory(qint64 pageBytes) const override;
  // Pages taken so far by each road, in all sources: plain, styled without
  // litehtml, styled by litehtml without a layout, laid out.
  static std::array<int, 4> Roads();

private:
  HtmlDocument *document;
  HtmlStyledText *styled;
};
