#include "engines/html/HtmlPieces.h"

#include "engines/html/GumboBounded.h"
#include "engines/html/HtmlContainer.h"
#include "engines/html/HtmlElements.h"
#include "engines/html/HtmlGeometry.h"
#include "platform/Memory.h"
#include "platform/OrderedWork.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <set>

using namespace HtmlGeometry;

namespace {

std::atomic<int> Minimum{256 * 1024}; // bytes of source below which a page stays one piece
std::atomic<int> Bytes{24 * 1024};    // bytes of source per piece

bool IsPlainBlock(GumboTag t) {
  switch (t) {
  case GUMBO_TAG_P:
  case GUMBO_TAG_DIV:
  case GUMBO_TAG_TABLE:
  case GUMBO_TAG_H1:
  case GUMBO_TAG_H2:
  case GUMBO_TAG_H3:
  case GUMBO_TAG_H4:
  case GUMBO_TAG_H5:
  case GUMBO_TAG_H6:
  case GUMBO_TAG_UL:
  case GUMBO_TAG_OL:
  case GUMBO_TAG_DL:
  case GUMBO_TAG_PRE:
  case GUMBO_TAG_BLOCKQUOTE:
  case GUMBO_TAG_CENTER:
  case GUMBO_TAG_ADDRESS:
  case GUMBO_TAG_LI:
  case GUMBO_TAG_HR: return true;
  default: return false;
  }
}

} // namespace

qint64 SourceWeight(const char *s, int length) { return length + TagWeight * qint64(std::count(s, s + length, '<')); }

qint64 PageWeight(const QByteArray &html) {
  const QLatin1StringView bytes(html.constData(), html.size());
  for (const char *sheet : {"<style", "<link", "style="})
    if (bytes.contains(QLatin1StringView(sheet), Qt::CaseInsensitive))
      return html.size();
  return SourceWeight(html.constData(), int(html.size()));
}

int PieceMinimum() { return Minimum; }
int PieceBytes() { return Bytes; }
void SetPieceSizes(int minimumSource, int pieceSource) {
  Minimum = qMax(1, minimumSource);
  Bytes = qMax(1, pieceSource);
}

int HtmlPieceSource::BytesOf(size_t i) const {
  return (i < cuts.size() ? cuts[i] : int(source.size())) - (i == 0 ? 0 : cuts[i - 1]);
}

std::string HtmlPieceSource::PieceHtml(size_t i, HtmlPieceFrame *frame) const {
  const char *src = source.constData();
  const int from = i == 0 ? 0 : cuts[i - 1];
  const int to = i < cuts.size() ? cuts[i] : int(source.size());
  static const std::vector<HtmlOpenTag> none;
  const std::vector<HtmlOpenTag> &before = i > 0 && i - 1 < open.size() ? open[i - 1] : none;
  const std::vector<HtmlOpenTag> &after = i < cuts.size() && i < open.size() ? open[i] : none;
  const bool top = i > 0, bottom = i < cuts.size();
  std::string html;
  size_t room = size_t(to - from) + (top ? size_t(head) : 0) + 40 * (before.size() + after.size() + 1);
  for (const HtmlOpenTag &t : before)
    room += size_t(t.to - t.from);
  html.reserve(room);
  auto mark = [&](bool up, bool down) {
    html += ' ';
    html += PieceEdgesAttribute;
    html += up && down ? "=\"top bottom\"" : up ? "=\"top\"" : "=\"bottom\"";
  };
  std::vector<int> openAt(after.size(), -1); // where their start tags are in html
  // The source in [a, b), the start tags of the elements still open after
  // the piece marked where they lie in it.
  auto copy = [&](int a, int b) {
    for (size_t k = 0; k < after.size(); ++k) {
      const HtmlOpenTag &t = after[k];
      if (openAt[k] < 0 && t.from >= a && t.name <= b) {
        openAt[k] = int(html.size()) + (t.from - a);
        html.append(src + a, size_t(t.name - a));
        mark(false, true);
        a = t.name;
      }
    }
    html.append(src + a, size_t(b - a));
  };
  std::vector<int> opened;
  if ((!top && !bottom) || bodyName <= 0 || bodyName > head) {
    if (top)
      html.append(src, size_t(head));
    html.append(src + from, size_t(to - from));
  } else {
    // The BODY tag: its top edge lies in the first piece, its bottom in the last.
    html.append(src, size_t(bodyName));
    mark(top, bottom);
    if (!top) {
      copy(bodyName, to);
    } else {
      html.append(src + bodyName, size_t(head - bodyName));
      for (const HtmlOpenTag &t : before) {
        opened.push_back(int(html.size()));
        html.append(src + t.from, size_t(t.name - t.from));
        auto still = std::find_if(after.begin(), after.end(), [&](const HtmlOpenTag &a) { return a.from == t.from; });
        if (still != after.end())
          openAt[size_t(still - after.begin())] = opened.back();
        mark(true, still != after.end());
        html.append(src + t.name, size_t(t.to - t.name));
      }
      if (frame)
        frame->prefix = int(html.size());
      copy(from, to);
    }
  }
  if (frame) {
    if (!top)
      frame->prefix = 0;
    frame->opened = std::move(opened);
    frame->open = std::move(openAt);
  }
  return html;
}

bool ProposePieceCuts(const QByteArray &html, HtmlPieceSource &pieces) {
  std::vector<int> &cuts = pieces.cuts;
  std::vector<bool> &cutAtTable = pieces.cutAtTable, &cutAtItem = pieces.cutAtItem;
  std::vector<std::vector<HtmlOpenTag>> &opens = pieces.open;
  int &prefixEnd = pieces.head;
  cuts.clear();
  cutAtTable.clear();
  cutAtItem.clear();
  opens.clear();
  pieces.bodyName = 0;
  const char *s = html.constData();
  const int n = int(html.size());
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  auto nameAt = [&](int at, std::string &name) {
    name.clear();
    while (at < n && name.size() < 16 &&
           ((s[at] >= 'a' && s[at] <= 'z') || (s[at] >= 'A' && s[at] <= 'Z') || (s[at] >= '0' && s[at] <= '9')))
      name += lower(s[at++]);
    // A name goes on to a blank, '/' or '>': "div-x" is no DIV, and a name
    // that none of the sets below holds keeps it from being taken for one.
    if (at < n && !name.empty() && !strchr(" \t\n\r\f/>", s[at]))
      name += '?';
    return at;
  };
  auto tagEnd = [&](int at) { // the '>' that ends a tag, outside quotes
    char quote = 0;
    for (; at < n; ++at) {
      if (quote) {
        if (s[at] == quote)
          quote = 0;
      } else if (s[at] == '"' || s[at] == '\'') {
        quote = s[at];
      } else if (s[at] == '>') {
        return at;
      }
    }
    return -1;
  };
  auto findCI = [&](int at, const char *what) {
    const int len = int(std::strlen(what));
    for (; at + len <= n; ++at) {
      int k = 0;
      while (k < len && lower(s[at + k]) == what[k])
        ++k;
      if (k == len)
        return at;
    }
    return -1;
  };
  auto findIn = [&](int at, int to, const char *what) { // within [at, to)
    const int len = int(std::strlen(what));
    for (; at + len <= to; ++at) {
      int k = 0;
      while (k < len && lower(s[at + k]) == what[k])
        ++k;
      if (k == len)
        return true;
    }
    return false;
  };
  static const std::set<std::string> stop = {"body", "html", "head",      "frameset", "frame", "style",
                                             "link", "base", "plaintext", "template", "svg",   "math"};
  static const std::set<std::string> raw = {"script",   "textarea", "xmp",     "title",
                                            "noscript", "iframe",   "noembed", "noframes"};
  static const std::set<std::string> open = {"p",        "li",      "dt",    "dd",    "tr",     "td",
                                             "th",       "tbody",   "thead", "tfoot", "option", "optgroup",
                                             "colgroup", "caption", "rt",    "rp"};
  static const std::set<std::string> empty = {"area",    "br",      "col",    "embed",  "hr",    "img", "input",
                                              "keygen",  "meta",    "param",  "source", "track", "wbr", "basefont",
                                              "bgsound", "isindex", "spacer", "image",  "nextid"};
  static const std::set<std::string> blocks = {"p",   "div",    "table",   "h1", "h2",        "h3",
                                               "h4",  "h5",     "h6",      "ul", "ol",        "dl",
                                               "pre", "center", "address", "hr", "blockquote"};
  // List items at the top level of the body are cut at as well, unless
  // something could number them: a style sheet, a style on the BODY, an item
  // with a type or value (the numbers run on across the pieces).
  bool items = true;
  // The BODY start tag.
  int at = 0;
  std::string name;
  prefixEnd = -1;
  while (at < n) {
    if (s[at] != '<') {
      ++at;
      continue;
    }
    if (at + 3 < n && s[at + 1] == '!' && s[at + 2] == '-' && s[at + 3] == '-') {
      int e = findCI(at + 4, "-->");
      if (e < 0)
        return false;
      at = e + 3;
      continue;
    }
    int e = nameAt(at + 1, name);
    if (name == "body") {
      int end = tagEnd(e);
      if (end < 0)
        return false;
      prefixEnd = end + 1;
      pieces.bodyName = e;
      if (findIn(e, end, "style"))
        items = false;
      break;
    }
    if (name == "style" || name == "link")
      items = false;
    if (raw.count(name)) {
      int close = findCI(e, ("</" + name).c_str());
      if (close < 0)
        return false;
      at = close + 2;
      continue;
    }
    ++at;
  }
  if (prefixEnd < 0)
    return false;
  // Plain boxes a piece can be laid out inside again.
  static const std::set<std::string> wrappers = {"div",  "center", "blockquote", "section", "article",
                                                 "main", "aside",  "header",     "footer",  "nav"};
  struct Open {
    std::string name;
    HtmlOpenTag tag;
    bool filled = false;  // something started in it: a piece ends with a block there, not with it open empty
    bool inline_ = false; // its content ends with text or an inline element, not with a block
  };
  std::vector<Open> stack; // elements that are still open, forgivingly
  int plain = 0;           // how many of them are wrappers
  int tagBytes = 0;        // their start tags, which each piece cut inside them repeats
  int last = prefixEnd;
  int tags = 0, tagsAtLast = 0; // start tags in the body, and up to the last cut
  at = prefixEnd;
  while (at < n) {
    if (s[at] != '<') {
      // (an end tag's '>' is passed over here too)
      if (!stack.empty() && s[at] != ' ' && s[at] != '\n' && s[at] != '\t' && s[at] != '\r' && s[at] != '>')
        stack.back().inline_ = true;
      ++at;
      continue;
    }
    if (at + 3 < n && s[at + 1] == '!' && s[at + 2] == '-' && s[at + 3] == '-') {
      int e = findCI(at + 4, "-->");
      if (e < 0)
        break;
      at = e + 3;
      continue;
    }
    if (at + 1 < n && s[at + 1] == '/') {
      int e = nameAt(at + 2, name);
      bool popped = false;
      for (size_t k = stack.size(); k-- > 0 && !popped;)
        if (stack[k].name == name) {
          for (size_t j = k; j < stack.size(); ++j) {
            plain -= int(wrappers.count(stack[j].name));
            tagBytes -= stack[j].tag.to - stack[j].tag.from;
          }
          stack.resize(k);
          popped = true;
        }
      // What now ends the element still open: a block closed, or inline content.
      if (!stack.empty() && (popped || open.count(name) || blocks.count(name)))
        stack.back().inline_ = !blocks.count(name) && !wrappers.count(name) && !open.count(name);
      at = qMax(e, at + 2);
      continue;
    }
    int e = nameAt(at + 1, name);
    if (name.empty()) {
      ++at;
      continue;
    }
    ++tags;
    if (stop.count(name))
      return false;
    int end = tagEnd(e);
    if (end < 0)
      break;
    if (raw.count(name)) {
      int close = findCI(end, ("</" + name).c_str());
      if (close < 0)
        break;
      at = close;
      continue;
    }
    if (stack.empty() && name == "li" && items) {
      if (findIn(e, end, "type") || findIn(e, end, "value")) {
        items = false;
        for (size_t k = cuts.size(); k-- > 0;)
          if (cutAtItem[k]) {
            cuts.erase(cuts.begin() + std::ptrdiff_t(k));
            cutAtTable.erase(cutAtTable.begin() + std::ptrdiff_t(k));
            cutAtItem.erase(cutAtItem.begin() + std::ptrdiff_t(k));
            opens.erase(opens.begin() + std::ptrdiff_t(k));
          }
        last = cuts.empty() ? prefixEnd : cuts.back();
        tagsAtLast = tags;
      }
    }
    // Pages of list items alone are mostly tags: those pieces are as long in
    // weight (what their trees cost) as the others are in bytes.
    const bool item = name == "li" && items && stack.empty();
    if (plain == int(stack.size()) && stack.size() <= size_t(MaxPieceDepth) && tagBytes <= MaxPieceFrameBytes &&
        (stack.empty() || (stack.back().filled && !stack.back().inline_)) && (blocks.count(name) || item) &&
        (at - last) + (item ? TagWeight * (tags - tagsAtLast) : 0) >= PieceBytes()) {
      cuts.push_back(at);
      cutAtTable.push_back(name == "table");
      cutAtItem.push_back(name == "li");
      opens.emplace_back();
      for (const Open &o : stack)
        opens.back().push_back(o.tag);
      last = at;
      tagsAtLast = tags;
    }
    const bool pushed = !open.count(name) && !empty.count(name) && s[end - 1] != '/';
    if (!stack.empty()) {
      stack.back().filled = true;
      if (!pushed) // a P or an item opens (its text follows), an image or a break is inline
        stack.back().inline_ = !blocks.count(name) && !open.count(name);
    }
    if (pushed) {
      stack.push_back({name, {at, e, end + 1}, false});
      tagBytes += end + 1 - at;
      plain += int(wrappers.count(name));
    }
    at = end + 1;
  }
  return !cuts.empty();
}

// Whether a piece parses as its part of the whole page: it starts with a
// block at the top level of the body, ends with a block that is closed where
// it is written, and the parser moved, rebuilt or left open nothing that
// could tie it to a neighbour.
bool CheckPiece(const std::string &html, int prefixLen, bool first, bool last, bool nextIsTable, bool nextIsItem,
                const HtmlPieceFrame *frame) {
  GumboOutput *out = gumbo_parse_with_options(&BoundedGumboOptions(), html.data(), html.size());
  if (!out)
    return false;
  const char *base = html.data();
  GumboNode *body = nullptr;
  const GumboVector &top = out->root->v.element.children;
  for (unsigned i = 0; i < top.length; ++i) {
    auto *n = static_cast<GumboNode *>(top.data[i]);
    if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_BODY)
      body = n;
  }
  bool ok = body && !(body->parse_flags & GUMBO_INSERTION_BY_PARSER);
  constexpr unsigned Moved = GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED |
                             GUMBO_INSERTION_ADOPTION_AGENCY_MOVED | GUMBO_INSERTION_FOSTER_PARENTED;
  if (ok) {
    std::vector<GumboNode *> stack{body};
    while (!stack.empty() && ok) {
      GumboNode *n = stack.back();
      stack.pop_back();
      if (n->parse_flags & Moved)
        ok = false;
      if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE)
        continue;
      switch (n->v.element.tag) {
      case GUMBO_TAG_A:
      case GUMBO_TAG_B:
      case GUMBO_TAG_BIG:
      case GUMBO_TAG_CODE:
      case GUMBO_TAG_EM:
      case GUMBO_TAG_FONT:
      case GUMBO_TAG_I:
      case GUMBO_TAG_NOBR:
      case GUMBO_TAG_S:
      case GUMBO_TAG_SMALL:
      case GUMBO_TAG_STRIKE:
      case GUMBO_TAG_STRONG:
      case GUMBO_TAG_TT:
      case GUMBO_TAG_U:
        // A formatting element closed by something else stays active.
        if (n->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG)
          ok = false;
        break;
      default: break;
      }
      for (unsigned i = 0; i < n->v.element.children.length; ++i)
        stack.push_back(static_cast<GumboNode *>(n->v.element.children.data[i]));
    }
  }
  auto kidsOf = [](GumboNode *parent) {
    std::vector<GumboNode *> kids;
    for (unsigned i = 0; i < parent->v.element.children.length; ++i) {
      auto *n = static_cast<GumboNode *>(parent->v.element.children.data[i]);
      if (n->type != GUMBO_NODE_WHITESPACE && n->type != GUMBO_NODE_COMMENT)
        kids.push_back(n);
    }
    return kids;
  };
  // The elements the piece lies inside, as the parser made them: each the
  // first (or last) child of the one before, its start tag where it was
  // written, those open after the piece left open to its end.
  auto inside = [&](const std::vector<int> &tags, bool front) {
    GumboNode *n = body;
    for (int at : tags) {
      const std::vector<GumboNode *> kids = kidsOf(n);
      if (!ok || kids.empty() || at < 0) {
        ok = false;
        return n;
      }
      n = front ? kids.front() : kids.back();
      ok = n->type == GUMBO_NODE_ELEMENT && !(n->parse_flags & GUMBO_INSERTION_BY_PARSER) &&
           n->v.element.original_tag.data == base + at &&
           (front || !n->v.element.original_end_tag.data || n->v.element.original_end_tag.length == 0);
    }
    return n;
  };
  static const std::vector<int> none;
  GumboNode *start = ok ? inside(frame && !first ? frame->opened : none, true) : nullptr;
  GumboNode *end = ok ? inside(frame && !last ? frame->open : none, false) : nullptr;
  if (ok) {
    const std::vector<GumboNode *> kids = kidsOf(start), tail = start == end ? kids : kidsOf(end);
    auto block = [](GumboNode *n) {
      return n->type == GUMBO_NODE_ELEMENT && !(n->parse_flags & GUMBO_INSERTION_BY_PARSER) &&
             n->v.element.original_tag.data && IsPlainBlock(n->v.element.tag);
    };
    if (kids.empty() || tail.empty())
      ok = false;
    else if (!first && (!block(kids.front()) || kids.front()->v.element.original_tag.data != base + prefixLen))
      ok = false;
    else if (!last) {
      GumboNode *l = tail.back();
      const GumboElement &e = l->v.element;
      bool closedHere = e.original_end_tag.data && e.original_end_tag.length > 0 &&
                        !(l->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG);
      // A P left open ends where the next block starts, unless that is a
      // table (which old pages put inside the paragraph).
      // A list item left open ends where the next one starts.
      ok = block(l) && (closedHere || e.tag == GUMBO_TAG_HR || (e.tag == GUMBO_TAG_P && !nextIsTable) ||
                        (e.tag == GUMBO_TAG_LI && nextIsItem));
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return ok;
}

// The page title as litehtml would give it, from the head alone.
QString TitleOf(const char *head, int length) {
  QString title;
  GumboOutput *out = gumbo_parse_with_options(&BoundedGumboOptions(), head, size_t(length));
  if (!out)
    return title;
  std::vector<GumboNode *> stack{out->root};
  while (!stack.empty() && title.isNull()) {
    GumboNode *n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT)
      continue;
    if (n->v.element.tag == GUMBO_TAG_TITLE) {
      QString text = QStringLiteral("");
      for (unsigned m = 0; m < n->v.element.children.length; ++m) {
        auto *x = static_cast<GumboNode *>(n->v.element.children.data[m]);
        if (x->type == GUMBO_NODE_TEXT || x->type == GUMBO_NODE_WHITESPACE)
          text += QString::fromUtf8(x->v.text.text);
      }
      title = text.simplified();
      break;
    }
    for (unsigned i = n->v.element.children.length; i-- > 0;)
      stack.push_back(static_cast<GumboNode *>(n->v.element.children.data[i]));
  }
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return title;
}

namespace {

// The first and last top-level block of a piece's body.
struct Edge {
  int top = 0, bottom = 0; // border edges
  int marginTop = 0, marginBottom = 0;
  bool found = false;
  bool item = false; // a list item, whose margins litehtml does not collapse with its neighbours'
};

// One piece, laid out and recorded; its tree is gone.
struct Piece {
  HtmlContainer page{true};
  Edge firstBlock, lastBlock;
  bool safe = true; // no floats or positioned boxes that could reach a neighbour

  Piece(const HtmlContainer &whole) {
    page.defaults = whole.defaults;
    page.fileName = whole.fileName;
    page.baseHref = whole.baseHref;
    page.baseTarget = whole.baseTarget;
    page.printing = whole.printing;
    page.viewportHeight = whole.viewportHeight;
  }

  // Lays the piece out, records it and lets its tree go (on a worker thread).
  void Build(std::string &&html, int width, litehtml::context *context, size_t opened, size_t open, bool top,
             bool bottom) {
    litehtml::document::ptr doc;
    {
      // Media queries are answered while the piece is parsed: for the width it is laid out at.
      page.layoutWidth = width;
      PieceEdgesScope edges;
      doc = litehtml::document::createFromUTF8(html.c_str(), &page, context);
    }
    html = std::string(); // the tree holds what it needs
    page.LayOut(*doc, width);
    page.Record(doc.get());
    FindEdges(*doc, opened, open, top, bottom);
    // Empty blocks at a cut would let margins collapse through them.
    safe = !page.found.floats && firstBlock.found && lastBlock.found;
    doc.reset(); // while the container, which its fonts call back, still exists
    // What only recording needed goes; the rest waits in memory to be stacked.
    page.model.runAt = {};
    page.model.runAt.shrink_to_fit();
    page.found.imgBoxes = {};
    page.found.listMarks = {};
    page.list.cmds.shrink_to_fit();
    page.list.texts.shrink_to_fit();
    page.list.shapes.shrink_to_fit();
  }

  // The first and the last block of the piece: in the innermost of the
  // elements it lies inside at its start and at its end (opened and open
  // deep below the body), whose padding holds the block's margin where the
  // piece is continued (top, bottom).
  void FindEdges(litehtml::document &doc, size_t opened, size_t open, bool top, bool bottom) {
    litehtml::element::ptr body;
    if (auto root = doc.root())
      for (size_t i = 0; i < root->get_children_count() && !body; ++i)
        if (U(root->get_child(int(i))->get_tagName()) == QLatin1String("body"))
          body = root->get_child(int(i));
    if (!body)
      return;
    auto block = [](const litehtml::element::ptr &c) {
      const litehtml::style_display d = c->get_display();
      return *c->get_tagName() &&
             (d == litehtml::display_block || d == litehtml::display_table || d == litehtml::display_list_item);
    };
    auto inside = [&](size_t depth, bool front) {
      litehtml::element::ptr n = body;
      for (size_t k = 0; k < depth && n; ++k) {
        litehtml::element::ptr next;
        const int count = int(n->get_children_count());
        for (int j = 0; j < count && !next; ++j) {
          auto c = n->get_child(front ? j : count - 1 - j);
          if (*c->get_tagName() && !c->is_comment())
            next = c;
        }
        n = next;
      }
      return n;
    };
    // Hostile pages give absurd geometry: every term is kept in range.
    auto edge = [](const litehtml::element::ptr &c) {
      const litehtml::position p = c->get_placement();
      return Edge{Coord(p.y) - Extent(c->padding_top()) - Extent(c->border_top()),
                  Coord(p.y) + Extent(p.height) + Extent(c->padding_bottom()) + Extent(c->border_bottom()),
                  Coord(c->margin_top()),
                  Coord(c->margin_bottom()),
                  p.height > 0,
                  c->get_display() == litehtml::display_list_item};
    };
    const litehtml::element::ptr start = inside(opened, true), end = inside(open, false);
    if (!start || !end)
      return;
    for (int i = 0, count = int(start->get_children_count()); i < count; ++i)
      if (auto c = start->get_child(i); block(c)) {
        firstBlock = edge(c);
        if (top)
          firstBlock.marginTop = Coord(firstBlock.marginTop + Extent(start->padding_top()));
        break;
      }
    for (int i = int(end->get_children_count()); i-- > 0;)
      if (auto c = end->get_child(i); block(c)) {
        lastBlock = edge(c);
        if (bottom)
          lastBlock.marginBottom = Coord(lastBlock.marginBottom + Extent(end->padding_bottom()));
        break;
      }
  }
};

// The pieces laid out and checked on the pool's workers, stacked in order on
// the calling thread.
class PieceLayout {
public:
  PieceLayout(const HtmlPieceSource &src, const std::shared_ptr<litehtml::context> &context, int width,
              HtmlContainer &whole)
      : src(src), context(context), width(width), whole(whole), n(src.Count()), done(n), checked(n, 0), taken(n, 0) {
    size_t largest = 0;
    for (size_t i = 0; i < n; ++i) {
      const int from = i == 0 ? 0 : src.cuts[i - 1];
      weight.push_back(size_t(SourceWeight(src.source.constData() + from, src.BytesOf(i))));
      largest = qMax(largest, weight.back());
    }
    // Beside a long table (laid out first, stacked first) the pieces laid out
    // ahead only wait: a few suffice, the rest follow at once after it.
    budget =
        largest + (largest > LongPiece * size_t(PieceBytes()) ? BudgetBesideLong : BudgetPieces) * size_t(PieceBytes());
  }

  bool Run() {
    const int threads = OrderedWorkCore::Threads(qBound(1, QThread::idealThreadCount(), 8), 2 * n, 8);
    freed.assign(size_t(qMax(threads, 0)), 0);
    const std::vector<Task> tasks = Tasks();
    whole.fonts.clear();
    whole.images.clear();
    whole.imageIndex.clear();
    // What the page's last layout (or the last page) freed is not kept
    // resident beside the trees to come.
    ReturnFreedMemory();
    {
      // Pieces laid out ahead of the one being stacked wait in memory: bounded.
      OrderedWork<Task> pool(
          threads, size_t(threads) * 6, [this](int worker, size_t, Task &t) { Do(t, worker); },
          [this](int worker, bool ready) { return Idle(worker, ready); });
      pool.Add(tasks.begin(), tasks.end());
      for (const Task &t : tasks) {
        Expect(t.piece);
        if (!pool.Take()) {
          try {
            Do(t, -1);
          } catch (...) { // the whole page will report it
            failed = true;
          }
        }
        if (failed) {
          pool.Cancel();
          break;
        }
        ++taken[t.piece];
        Stack();
      }
      // Workers waiting for room let go before the pool joins them.
      Close();
    }
    // The trees were freed on threads of their own, whose arenas keep what
    // they freed resident: given back before the squeeze copies the page.
    ReturnFreedMemory();
    if (!failed) {
      whole.list.Squeeze();
      whole.model.Squeeze();
    }
    if (failed)
      return false;
    whole.list.MakeBands(whole.model.runs);
    whole.list.recorded = true;
    return true;
  }

private:
  struct Task {
    size_t piece = 0;
    bool check = false; // check its parse, else lay it out
  };

  // Two tasks per piece: lay it out, check its parse; checks keep nothing, so
  // they fill the time a slow piece leaves the others. The longest piece (a
  // long table) sets the pace: it is laid out first, the others in order.
  std::vector<Task> Tasks() const {
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    size_t longest = 0;
    for (size_t i = 1; i < n; ++i)
      if (weight[i] > weight[longest])
        longest = i;
    std::rotate(order.begin(), order.begin() + std::ptrdiff_t(longest), order.begin() + std::ptrdiff_t(longest) + 1);
    std::vector<Task> tasks;
    tasks.reserve(2 * n);
    for (size_t i : order) {
      tasks.push_back({i, false});
      tasks.push_back({i, true});
    }
    return tasks;
  }

  // One task, on a worker (a throw leaves it to the calling thread, worker -1).
  void Do(const Task &t, int worker) {
    ++started;
    if (failed)
      return;
    const size_t i = t.piece;
    HtmlPieceFrame frame;
    std::string html = src.PieceHtml(i, &frame);
    const size_t bytes = html.size();
    if (worker >= 0)
      freed[size_t(worker)] = 1;
    if (t.check) {
      const bool ok = CheckPiece(html, frame.prefix, i == 0, i + 1 == n, i + 1 < n && src.cutAtTable[i],
                                 i + 1 < n && src.cutAtItem[i], &frame);
      checked[i] = ok ? 1 : 2;
      if (!ok)
        failed = true;
      return;
    }
    if (worker >= 0)
      WaitForRoom(worker, i, weight[i]);
    auto piece = std::make_unique<Piece>(whole);
    piece->Build(std::move(html), width, context.get(), frame.opened.size(), frame.open.size(), i > 0, i + 1 < n);
    // A big tree (a long table) would stay resident in this thread's arena
    // while the next pieces are laid out in others.
    if (bytes > size_t(4) * size_t(PieceBytes())) {
      ReturnFreedMemory();
      if (worker >= 0)
        freed[size_t(worker)] = 0;
    }
    if (!piece->safe)
      failed = true;
    done[i] = std::move(piece);
  }

  // Called by a worker before it looks for a task.
  bool Idle(int worker, bool ready) {
    if (!ready && freed[size_t(worker)] && !failed && started < 2 * n) {
      // Waiting for a slow piece: what this worker freed is not kept
      // resident beside that piece's tree.
      ReturnFreedMemory();
      freed[size_t(worker)] = 0;
    }
    return false;
  }

  // A piece's tree costs some hundred times its source while it is built,
  // and what it recorded waits until the pieces before it are stacked. The
  // source of the pieces begun and not yet stacked stays within the budget:
  // beside a long table that cannot be cut, a few small pieces at a time.
  // The piece the calling thread waits for always starts: the next to stack,
  // and the one it takes next (the longest piece is taken first).
  void WaitForRoom(int worker, size_t i, size_t bytes) {
    std::unique_lock<std::mutex> lock(roomLock);
    auto fits = [&] { return closed || pending == 0 || pending + bytes <= budget || i == stackedNow || i == expected; };
    if (!fits() && freed[size_t(worker)]) {
      // What this worker freed is not kept resident while it waits.
      lock.unlock();
      ReturnFreedMemory();
      freed[size_t(worker)] = 0;
      lock.lock();
    }
    room.wait(lock, fits);
    pending += bytes;
    counted[i] = 1;
  }

  // Called by the calling thread once it took piece i for stacking.
  void Release(size_t i) {
    {
      std::lock_guard<std::mutex> lock(roomLock);
      if (counted[i])
        pending -= weight[i];
      stackedNow = i + 1;
    }
    room.notify_all();
  }

  // Called by the calling thread before it waits for a task of piece i.
  void Expect(size_t i) {
    {
      std::lock_guard<std::mutex> lock(roomLock);
      if (expected == i)
        return;
      expected = i;
    }
    room.notify_all();
  }

  void Close() {
    {
      std::lock_guard<std::mutex> lock(roomLock);
      closed = true;
    }
    room.notify_all();
  }

  // Stacks the pieces whose two tasks are both taken, in order.
  void Stack() {
    for (; stacked < n && taken[stacked] == 2; ++stacked) {
      const size_t i = stacked;
      Release(i);
      std::unique_ptr<Piece> piece = std::move(done[i]);
      if (i > 0 && (prev.item || piece->firstBlock.item) &&
          (prev.marginBottom != 0 || piece->firstBlock.marginTop != 0)) {
        failed = true; // laid out whole: the margins at the cut are not the pieces' to join
        return;
      }
      // Sibling margins between pieces collapse as they would in one page.
      if (i > 0) {
        y = Coord(prev.bottom + qMax(prev.marginBottom, piece->firstBlock.marginTop) - piece->firstBlock.top);
        BackgroundsFrom(piece->page.list, Coord(prev.bottom + prev.marginBottom - y));
      } else {
        // The whole page's lists are made room for once, from the first piece
        // and the weight of the rest, not grown and copied piece by piece.
        size_t all = 0;
        for (size_t w : weight)
          all += w;
        whole.ReserveForPieces(piece->page, double(all) / double(qMax<size_t>(weight[0], 1)),
                               size_t(src.source.size()));
      }
      whole.AppendPiece(piece->page, y, i == 0);
      prev = piece->lastBlock;
      prev.bottom += y;
    }
  }

  // The margins at a cut lie in both pieces, inside the wrappers each is laid
  // out in: the later piece's boxes start where the earlier one's end, so that
  // what the earlier drew there (a descender below its last line) stays in
  // front as in one page. Only the wrappers' boxes reach above the first block.
  static void BackgroundsFrom(HtmlDisplayList &list, int top) {
    if (top <= 0)
      return;
    for (const HtmlDrawCommand &c : list.cmds)
      if ((c.kind == HtmlDrawCommand::Fill || c.kind == HtmlDrawCommand::Border) && c.shape >= 0 &&
          size_t(c.shape) < list.shapes.size()) {
        QRect &b = list.shapes[size_t(c.shape)].bounds;
        if (b.top() < top && b.bottom() >= top)
          b.setTop(top);
      }
  }

  const HtmlPieceSource &src;
  const std::shared_ptr<litehtml::context> &context;
  const int width;
  HtmlContainer &whole;
  const size_t n;
  // Each slot is written by the task that makes it, read once it is taken.
  std::vector<std::unique_ptr<Piece>> done;
  std::vector<char> checked; // 0 not yet, 1 fine, 2 does not stand alone
  std::vector<char> freed;   // by worker: it freed memory since it last gave it back
  std::atomic<bool> failed{false};
  std::atomic<size_t> started{0};
  // Room for pieces: bytes of source begun and not yet stacked.
  static constexpr size_t BudgetPieces = 12, BudgetBesideLong = 4, LongPiece = 8;
  std::vector<size_t> weight; // by piece: its source, a tag counted as TagWeight bytes
  size_t budget = 0;
  size_t pending = 0;
  size_t stackedNow = 0;      // the next piece to stack
  size_t expected = SIZE_MAX; // the piece whose task the calling thread takes next
  std::vector<char> counted = std::vector<char>(n, 0);
  bool closed = false;
  std::mutex roomLock;
  std::condition_variable room;
  // The calling thread's: tasks taken per piece, the stacking.
  std::vector<char> taken;
  size_t stacked = 0;
  int y = 0;
  Edge prev;
};

} // namespace

bool LayOutInPieces(const HtmlPieceSource &src, const std::shared_ptr<litehtml::context> &context, int width,
                    HtmlContainer &whole) {
  ReturnFreedMemorySooner();
  return PieceLayout(src, context, width, whole).Run();
}
