#include "engines/html/HtmlStyledText.h"

#include "engines/html/HtmlContainer.h"
#include "engines/html/HtmlMasterCss.h"
#include "engines/html/HtmlPieces.h"
#include "engines/html/HtmlPlainText.h"
#include "engines/html/HtmlPrePass.h"
#include "engines/html/HtmlTextModel.h"
#include "engines/html/HtmlTextStyles.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

using namespace TextCss;

// litehtml 0.6 matches every selector of every sheet against every element;
// a site's sheet of a thousand rules for a page that uses a few dozen of its
// classes is most of the work. Rules that name a class or id no part of the
// page holds cannot match there and are left out of what litehtml parses.

// Parsed sheets by file, for all pages and threads of a build.
class HtmlStyleSheetCache {
public:
  TextCss::SheetCache walked; // for the walk without litehtml

  std::shared_ptr<const ParsedSheet> Get(const std::string &path, const std::string &source) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = sheets.find(path);
      if (it != sheets.end() && it->second->source == source)
        return it->second;
    }
    auto parsed = std::make_shared<const ParsedSheet>(ParseSheet(source));
    std::lock_guard<std::mutex> lock(mutex);
    if (sheets.size() >= 256)
      sheets.clear();
    sheets[path] = parsed;
    return parsed;
  }

private:
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const ParsedSheet>> sheets;
};

namespace {

// The page's container, handing litehtml each sheet without the rules that
// cannot match the page.
class FilteringContainer : public HtmlContainer {
public:
  FilteringContainer(HtmlStyleSheetCache &cache, const PageNames &names) : cache(cache), names(names) {}

  void import_css(litehtml::tstring &t, const litehtml::tstring &url, litehtml::tstring &baseurl) override {
    HtmlContainer::import_css(t, url, baseurl);
    if (t.empty() || !names.usable)
      return;
    std::shared_ptr<const ParsedSheet> sheet = cache.Get(baseurl, t);
    if (!sheet->filterable)
      return;
    std::string out;
    AppendKept(sheet->items, names, out);
    t = std::move(out);
  }

private:
  HtmlStyleSheetCache &cache;
  const PageNames &names;
};

} // namespace

class HtmlStyledTextPrivate {
public:
  PageViewDefaults defaults;
  int width;
  std::shared_ptr<litehtml::context> context;
  std::shared_ptr<HtmlStyleSheetCache> sheets;
};

HtmlStyledText::HtmlStyledText(const PageViewDefaults &defaults, int width, std::shared_ptr<HtmlStyleSheetCache> cache)
    : d(new HtmlStyledTextPrivate) {
  d->defaults = defaults;
  d->width = qMax(1, width);
  d->context = HtmlContainer::ContextFor(MasterStyleSheet(defaults));
  d->sheets = cache ? std::move(cache) : NewStyleSheetCache();
}

HtmlStyledText::~HtmlStyledText() = default;

std::shared_ptr<HtmlStyleSheetCache> HtmlStyledText::SheetCache() const { return d->sheets; }

std::shared_ptr<HtmlStyleSheetCache> HtmlStyledText::NewStyleSheetCache() {
  return std::make_shared<HtmlStyleSheetCache>();
}

bool HtmlStyledText::PageText(const QString &source, const QString &baseFile, QString &title, QString &text) {
  const HtmlPrePassResult pre = RunPrePass(source, HtmlPrePassEvents(), false);
  return PrePassText(pre, pre.Html.toUtf8(), baseFile, title, text);
}

bool HtmlStyledText::PrePassText(const HtmlPrePassResult &pre, const QByteArray &utf8, const QString &baseFile,
                                 QString &title, QString &text, bool *walked) {
  // the walk gives the text of pages laid out in pieces too, as the plain road does
  const bool read = StyledPrePassText(pre, utf8, baseFile, d->sheets->walked, d->width, title, text);
  if (walked)
    *walked = read;
  if (read)
    return true;
  if (PageWeight(utf8) >= PieceMinimum()) {
    HtmlPieceSource pieces;
    if (ProposePieceCuts(utf8, pieces))
      return false;
  }
  const PageNames names(utf8);
  FilteringContainer page(*d->sheets, names); // before doc: the tree calls its fonts back while it is freed
  page.defaults = d->defaults;
  page.fileName = baseFile.isEmpty() ? QString() : QFileInfo(baseFile).absoluteFilePath();
  page.baseHref = pre.BaseHref;
  page.baseTarget = pre.BaseTarget;
  // media queries are answered for the width the view lays out at
  page.layoutWidth = d->width;
  litehtml::document::ptr doc = litehtml::document::createFromUTF8(utf8.constData(), &page, d->context.get());
  HtmlTextModel model;
  HtmlTreeFindings found;
  if (doc)
    BuildTextModel(
        *doc, page.baseTarget, d->defaults.DefBackground, false, [](const QString &) { return -1; }, model, found);
  doc.reset();
  while (model.text.endsWith(QLatin1Char('\n')) || model.text.endsWith(QLatin1Char(' ')))
    model.text.chop(1);
  title = page.title;
  text = model.text;
  return true;
}

bool HtmlStyledText::FileText(const QString &fileName, QString &title, QString &text) {
  const QString real = Files::Resolve(fileName);
  if (!Files::FileExists(real))
    throw ELoadError(fileName);
  QFile f(real);
  if (!f.open(QIODevice::ReadOnly))
    throw ELoadError(fileName);
  return PageText(DecodePageBytes(f.readAll()), real, title, text);
}
