#pragma once
// The index builder's documents as the page view renders them: a hidden
// single-document view with images off, its title and its select-all text.

#include "search/IndexBuilder.h"

class HtmlDocument;

class PageViewTextSource : public DocumentTextSource {
public:
  PageViewTextSource();
  ~PageViewTextSource() override;
  void Load(const QString &path, QString &title, QString &text) override;
  // Each worker lays pages out in a headless document of its own.
  std::unique_ptr<DocumentTextSource> NewWorkerSource() override;

private:
  HtmlDocument *document;
};
