#include "engines/html/HtmlStyledText.h"

#include "engines/html/HtmlContainer.h"
#include "engines/html/HtmlMasterCss.h"
#include "engines/html/HtmlPieces.h"
#include "engines/html/HtmlPrePass.h"
#include "engines/html/HtmlTextModel.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// litehtml 0.6 matches every selector of every sheet against every element;
// a site's sheet of a thousand rules for a page that uses a few dozen of its
// classes is most of the work. Rules that name a class or id no part of the
// page holds cannot match there and are left out of what litehtml parses.

namespace {

inline bool NameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c >= 0x80;
}

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Every run of name bytes in the page, in lower case: a superset of its
// classes and ids. Not usable when a tag holds an entity that could
// spell a class the source does not show.
struct PageNames {
  std::unordered_set<std::string> names;
  bool usable = true;

  explicit PageNames(const QByteArray &html) {
    const char *p = html.constData();
    const qsizetype n = html.size();
    bool inTag = false, nameValue = false;
    char quote = 0;
    std::string word, last;
    for (qsizetype i = 0; i <= n; ++i) {
      const unsigned char c = i < n ? static_cast<unsigned char>(p[i]) : 0;
      if (i < n && NameByte(c)) {
        word += Lower(char(c));
        continue;
      }
      if (!word.empty()) {
        names.insert(word);
        last.swap(word);
        word.clear();
      }
      if (quote) {
        if (c == static_cast<unsigned char>(quote))
          quote = 0;
        else if (c == '&' && nameValue)
          usable = false; // only CLASS and ID values name classes and ids
      } else if (inTag) {
        if (c == '>')
          inTag = false;
        else if (c == '=')
          nameValue = last == "class" || last == "id";
        else if (c == '"' || c == '\'')
          quote = char(c);
        else if (c == '&')
          usable = false;
      } else if (c == '<') {
        inTag = true;
      }
    }
  }
  bool Has(const std::string &name) const { return names.count(name) != 0; }
};

// One rule of a sheet as litehtml splits it, with the classes and ids each of
// its comma-separated selectors needs.
struct SheetItem {
  std::string text;
  std::vector<std::vector<std::string>> needs; // empty: always kept
  // An @media block whose rules are filtered one by one: text is its head up
  // to the opening bracket.
  bool block = false;
  std::vector<SheetItem> inner;
};

struct ParsedSheet {
  std::string source;
  std::vector<SheetItem> items;
  bool filterable = false;
};

// The names one selector (without commas) needs; false when it cannot be told.
bool SelectorNeeds(const std::string &s, std::vector<std::string> &out) {
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' || c == '"' || c == '\'')
      return false;
    if (c == '[' || c == '(') {
      ++depth;
      continue;
    }
    if (c == ']' || c == ')') {
      if (--depth < 0)
        return false;
      continue;
    }
    if (depth || (c != '.' && c != '#'))
      continue;
    std::string name;
    size_t j = i + 1;
    for (; j < s.size() && NameByte(static_cast<unsigned char>(s[j])); ++j) {
      if (static_cast<unsigned char>(s[j]) >= 0x80)
        return false;
      name += Lower(s[j]);
    }
    if (j < s.size() && s[j] == '\\')
      return false;
    if (!name.empty())
      out.push_back(std::move(name));
    i = j - 1;
  }
  return depth == 0;
}

// Splits comment-free sheet text the way litehtml's parser walks it: at-rules
// up to ';' or their closing bracket, rules up to the first '}'. False where
// the walk would not be the same for the rules one by one.
bool ParseItems(const std::string &text, std::vector<SheetItem> &items) {
  const char *blanks = " \n\r\t";
  size_t pos = text.find_first_not_of(blanks);
  while (pos != std::string::npos) {
    if (text[pos] == '@') {
      size_t end = text.find_first_of("{;", pos);
      if (end != std::string::npos && text[end] == '{') {
        int level = 0;
        size_t k = end;
        for (; k < text.size(); ++k) {
          if (text[k] == '{')
            ++level;
          else if (text[k] == '}' && --level == 0)
            break;
        }
        end = k < text.size() ? k : std::string::npos;
      }
      if (end == std::string::npos)
        return false;
      SheetItem item{text.substr(pos, end - pos + 1), {}, false, {}};
      if (item.text.compare(0, 6, "@media") == 0) {
        // litehtml parses what lies between the first '{' and the last '}'
        const size_t b1 = item.text.find('{'), b2 = item.text.rfind('}');
        if (b1 != std::string::npos && b2 != std::string::npos && b2 > b1 &&
            ParseItems(item.text.substr(b1 + 1, b2 - b1 - 1), item.inner)) {
          item.text.resize(b1 + 1);
          item.block = true;
        } else {
          item.inner.clear();
        }
      }
      items.push_back(std::move(item));
      pos = text.find_first_not_of(blanks, end + 1);
      continue;
    }
    const size_t open = text.find('{', pos), close = text.find('}', pos);
    if (open == std::string::npos || close == std::string::npos || close < open)
      return false;
    SheetItem item{text.substr(pos, close - pos + 1), {}, false, {}};
    const std::string selectors = text.substr(pos, open - pos);
    bool always = false;
    size_t from = 0;
    while (!always) {
      const size_t comma = selectors.find(',', from);
      std::vector<std::string> needs;
      if (!SelectorNeeds(selectors.substr(from, comma == std::string::npos ? std::string::npos : comma - from),
                         needs) ||
          needs.empty())
        always = true;
      else
        item.needs.push_back(std::move(needs));
      if (comma == std::string::npos)
        break;
      from = comma + 1;
    }
    if (always)
      item.needs.clear();
    items.push_back(std::move(item));
    pos = text.find_first_not_of(blanks, close + 1);
  }
  return true;
}

ParsedSheet ParseSheet(const std::string &source) {
  ParsedSheet sheet;
  sheet.source = source;
  std::string text = source;
  for (size_t c = text.find("/*"); c != std::string::npos; c = text.find("/*")) {
    const size_t e = text.find("*/", c + 2);
    if (e == std::string::npos)
      return sheet; // litehtml's own handling decides
    text.erase(c, e - c + 2);
  }
  sheet.filterable = ParseItems(text, sheet.items);
  return sheet;
}

bool Keep(const SheetItem &item, const PageNames &names) {
  if (item.needs.empty())
    return true;
  for (const std::vector<std::string> &selector : item.needs) {
    bool all = true;
    for (const std::string &n : selector)
      if (!names.Has(n)) {
        all = false;
        break;
      }
    if (all)
      return true;
  }
  return false;
}

void AppendKept(const std::vector<SheetItem> &items, const PageNames &names, std::string &out) {
  for (const SheetItem &item : items) {
    if (!Keep(item, names))
      continue;
    out += item.text;
    if (item.block) {
      out += '\n';
      AppendKept(item.inner, names, out);
      out += '}';
    }
    out += '\n';
  }
}

} // namespace

// Parsed sheets by file, for all pages and threads of a build.
class HtmlStyleSheetCache {
public:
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
  const HtmlPrePassResult pre = RunPrePass(source, HtmlPrePassEvents());
  return PrePassText(pre, pre.Html.toUtf8(), baseFile, title, text);
}

bool HtmlStyledText::PrePassText(const HtmlPrePassResult &pre, const QByteArray &utf8, const QString &baseFile,
                                 QString &title, QString &text) {
  if (utf8.size() >= PieceMinimum()) {
    HtmlPieceSource pieces;
    if (ProposePieceCuts(utf8, pieces.cuts, pieces.cutAtTable, pieces.head))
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
