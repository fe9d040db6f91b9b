#pragma once
// The select-all text and title of a styled page without a layout, for the
// index builder. litehtml decides what shows (display, white-space, generated
// content, anonymous table boxes) while it builds the tree, before any layout;
// the text model walks that tree as it would walk the laid-out one. Big pages
// that HtmlDocument lays out in pieces are refused: their text is stacked
// from the pieces' texts.

#include "engines/html/HtmlDocument.h"

#include <QByteArray>

#include <QString>
#include <memory>

class HtmlStyledTextPrivate;
class HtmlStyleSheetCache;
struct HtmlPrePassResult;

class HtmlStyledText {
public:
  // width: the layout width whose media queries the text answers. Sources
  // on several threads may share one cache of parsed style sheets.
  HtmlStyledText(const PageViewDefaults &defaults, int width, std::shared_ptr<HtmlStyleSheetCache> cache = nullptr);
  ~HtmlStyledText();
  HtmlStyledText(const HtmlStyledText &) = delete;
  HtmlStyledText &operator=(const HtmlStyledText &) = delete;

  // Reads the file as HtmlDocument::LoadFile does (throws ELoadError when it
  // cannot be read). False when the page is to be laid out in pieces.
  bool FileText(const QString &fileName, QString &title, QString &text);
  // The same for source text already decoded; baseFile resolves addresses.
  bool PageText(const QString &source, const QString &baseFile, QString &title, QString &text);
  // The same after the pre-pass; utf8 is pre.Html as UTF-8.
  // walked: set when the page's sheets were read without litehtml.
  bool PrePassText(const HtmlPrePassResult &pre, const QByteArray &utf8, const QString &baseFile, QString &title,
                   QString &text, bool *walked = nullptr);

  std::shared_ptr<HtmlStyleSheetCache> SheetCache() const;
  static std::shared_ptr<HtmlStyleSheetCache> NewStyleSheetCache();

private:
  std::unique_ptr<HtmlStyledTextPrivate> d;
};
