#include "engines/html/HtmlElements.h"
#include "engines/html/HtmlLayoutBudget.h"

#include "engines/html/HtmlFonts.h"
#include "engines/html/HtmlPrePass.h"

#include <box.h>
#include <el_anchor.h>
#include <el_body.h>
#include <el_break.h>
#include <el_div.h>
#include <el_font.h>
#include <el_image.h>
#include <el_para.h>
#include <el_table.h>
#include <el_td.h>
#include <el_text.h>
#include <el_tr.h>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

thread_local float paintOpacity = 1;

// What the lines laid out so far fell short of their exact heights (a
// line height of 15.6 px is laid out as 15 px lines, and every so often one
// more pixel is added), carried from block to block over the whole page as
// a browser's fractional positions are.
thread_local float lineCarry = 0;

// Draws an element's box and its contents at its opacity (per command, not as
// one layer: where its own parts overlap, they show through each other).
class OpacityScope {
public:
  explicit OpacityScope(float o) : saved(paintOpacity) { paintOpacity *= o; }
  ~OpacityScope() { paintOpacity = saved; }
  OpacityScope(const OpacityScope &) = delete;
  OpacityScope &operator=(const OpacityScope &) = delete;

private:
  float saved;
};

bool IsDigits(const std::string &v) {
  if (v.empty())
    return false;
  for (char c : v)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// Whether text holds word (in lower case), text's ASCII letters taken in lower case.
bool ContainsLower(const char *text, const char *word) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (; *text; ++text) {
    size_t k = 0;
    while (word[k] && lower(text[k]) == word[k])
      ++k;
    if (!word[k])
      return true;
  }
  return false;
}

std::string Lower(const char *v) {
  std::string s = v ? v : "";
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// "100" -> "100px", "50%" stays, anything else is dropped.
std::string Length(const char *v) {
  if (!v)
    return {};
  std::string s = Trim(v);
  if (!s.empty() && s.back() == '%') {
    std::string n = s.substr(0, s.size() - 1);
    return IsDigits(n) ? s : std::string();
  }
  if (s.size() > 2 && Lower(s.c_str()).substr(s.size() - 2) == "px")
    s = s.substr(0, s.size() - 2);
  return IsDigits(s) && s.size() < 7 ? s + "px" : std::string();
}

// Colour attribute values as old browsers read them: names, #rrggbb, rrggbb.
std::string Color(const char *v) {
  if (!v)
    return {};
  std::string s = Trim(v);
  if (s.empty() || s.size() > 40)
    return {};
  QString q = QString::fromUtf8(s.c_str());
  QColor c(q);
  if (!c.isValid() && q.size() == 6)
    c = QColor(QLatin1Char('#') + q);
  if (!c.isValid())
    return {};
  return c.name().toStdString();
}

std::string Url(const char *v) {
  if (!v)
    return {};
  std::string s = Trim(v);
  if (s.empty())
    return {};
  std::string out = "url(\"";
  for (char c : s)
    if (c != '"' && c != '\\' && c != '\n' && c != '\r')
      out += c;
  return out + "\")";
}

// One pointer per property name for the whole program, so that answers can be
// remembered by pointer on any thread. Names may be built at run time (custom
// properties), so the table stops growing at a size no page needs. Each thread
// looks its names up in a copy of its own first.
const char *InternedPropertyName(const char *name) {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Names = std::unordered_map<std::string, const char *, Hash, std::equal_to<>>;
  static thread_local Names local;
  const std::string_view key(name);
  auto it = local.find(key);
  if (it != local.end())
    return it->second;
  static std::mutex mutex;
  static auto *global = new Names; // never freed: its pointers are kept by elements of any thread
  std::lock_guard<std::mutex> lock(mutex);
  auto g = global->find(key);
  if (g == global->end()) {
    if (global->size() >= 4096)
      return nullptr;
    g = global->emplace(std::string(key), nullptr).first;
    g->second = g->first.c_str();
  }
  return local.emplace(g->first, g->second).first->second;
}

bool IsWord(const litehtml::element::ptr &e) {
  return e->get_display() == litehtml::display_inline_text && !e->is_white_space() && !e->is_break();
}

// Whether Unicode line breaking allows no break between two words.
bool Joined(const litehtml::element::ptr &a, const litehtml::element::ptr &b) {
  std::string ta, tb;
  a->get_text(ta);
  b->get_text(tb);
  const QString left = QString::fromUtf8(ta.c_str()), joined = left + QString::fromUtf8(tb.c_str());
  if (left.isEmpty() || joined.size() == left.size())
    return false;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, joined);
  finder.setPosition(int(left.size()));
  return !finder.isAtBoundary();
}

// litehtml answers an inherited property by searching the style of every
// ancestor in turn, for each element and each word, which is most of the time
// a page takes to style; drawing asks again for the colour of every word. Once
// an element's subtree is styled the styles of its ancestors are final (pseudo
// classes are never switched, so litehtml never styles anew), so the element
// remembers their answers: all of them while its subtree is styled, then only
// what is asked later.
// litehtml 0.6 collapses the margins of adjacent siblings but not those of a
// block and its first or last child (it takes the larger one for the parent
// and still offsets the child by its own), nor through empty blocks. So the
// style does it before layout: a block hands its child's margin to itself, an
// empty block hands its margin to its neighbour and is left out.
class MarginBox {
public:
  virtual ~MarginBox() = default;
  virtual litehtml::css_margins &Margins() = 0;
  virtual void SetMargin(bool top, float px) = 0;
  virtual float Px(const litehtml::css_length &l) const = 0; // -1 where the length is not fixed
  virtual bool Collapses(bool top) const = 0;                // a margin passes to the parent
  virtual bool IsEmptyBlock() const = 0;
  virtual bool PlainBlock() const = 0;    // display block, in flow
  virtual bool Thick(bool top) const = 0; // a border or padding on that side
  virtual void LeaveOut() = 0;
  virtual void DropPercentWidth() = 0;
  virtual void Flatten() = 0;
  virtual float FontPx() const = 0; // the font size before litehtml rounds it
  virtual float LinePx() const = 0; // the line height before litehtml rounds it
  virtual void DropLineBoxes() = 0;
};

thread_local bool HonourPieceEdges = false;

// The latest document on this thread that was given a style sheet while its
// elements were made (an address reused by a later one only costs that one
// the later hints).
thread_local const litehtml::document *SheetsIn = nullptr;

template <class Base> class Styled : public Base, public MarginBox {
public:
  explicit Styled(const std::shared_ptr<litehtml::document> &doc) : Base(doc) {}

  const char *get_style_property(const char *name, bool inherited, const char *def = nullptr) const override {
    if (sheetStyles)
      const_cast<Styled *>(this)->ApplySheetStyles();
    const char *own = this->m_style.get_property(name);
    const bool inherit = own && strcasecmp(own, "inherit") == 0;
    if (own && !inherit)
      return own;
    if (!own && !inherited)
      return def;
    const auto parent = this->parent();
    if (!parent)
      return own ? own : def;
    if (state == Styles::Parsing && std::strcmp(name, "line-height") == 0)
      return InheritedLineHeight(parent, def);
    const char *key = state != Styles::Unparsed && inherited ? InternedPropertyName(name) : nullptr;
    if (!key)
      return parent->get_style_property(name, inherited, def);
    for (const auto &[k, v] : fromAncestors)
      if (k == key)
        return v ? v : def;
    const char *v = parent->get_style_property(name, true, nullptr);
    fromAncestors.emplace_back(key, v);
    return v ? v : def;
  }

  // A line height in em or % is inherited as the length it came to where it
  // was given (body's 1.2em stays 15.6 px in a 26 px heading); litehtml passed
  // the text on and counted it again from each element's own font size.
  const char *InheritedLineHeight(const litehtml::element::ptr &parent, const char *def) const {
    const char *v = parent->get_style_property("line-height", true, nullptr);
    if (!v)
      return def;
    const std::string_view t(v);
    const bool relative =
        t.find('%') != std::string_view::npos ||
        (t.size() > 2 && (strncasecmp(v + t.size() - 2, "em", 2) == 0 || strncasecmp(v + t.size() - 2, "ex", 2) == 0) &&
         (t.size() < 3 || strncasecmp(v + t.size() - 3, "rem", 3) != 0));
    if (!relative)
      return v;
    // Read at once by the caller; an ancestor's answer is never relative, so
    // a nested call leaves what it wrote here.
    static thread_local std::string px;
    const auto *p = dynamic_cast<const MarginBox *>(parent.get());
    px = p ? std::to_string(p->LinePx()) + "px" : std::to_string(parent->line_height()) + "px";
    return px.c_str();
  }

  void parse_styles(bool is_reparse = false) override {
    ApplySheetStyles();
    state = Styles::Parsing;
    lineKnown = false;
    Base::parse_styles(is_reparse);
    if (!lineKnown)
      ExactLineHeight();
    state = Styles::Parsed;
    if (const char *o = this->m_style.get_property("opacity")) {
      char *end = nullptr;
      const float v = std::strtof(o, &end);
      if (end != o)
        opacity = quint8(std::lround(std::clamp(*end == '%' ? v / 100 : v, 0.f, 1.f) * 255));
    }
    CollapseMargins();
    std::vector<std::pair<const char *, const char *>>().swap(fromAncestors);
    // The selectors that matched serve only to style the element again, which
    // a piece's tree, styled once, drawn once and freed, never is.
    if (HonourPieceEdges)
      litehtml::used_selector::vector().swap(this->m_used_styles);
    // Once styled, litehtml reads an element's own styles only for the colour and
    // the list image when it draws; the rest of the map (some 2 KB in a table
    // cell) is then dead weight, which on a long table is tens of megabytes.
    if (WrapsText())
      KeepInheritedOnly();
    else if (!this->m_style.get_property("color") && !this->m_style.get_property("list-style-image"))
      this->m_style.clear();
  }

  // Text right inside a table, row group or row (cppreference's
  // span{display:table-row}) is wrapped in anonymous boxes after styling,
  // and those ask this element for what they inherit: with the styles gone
  // on the way up they got the default font and line height (rows 36 px
  // instead of 31).
  bool WrapsText() const {
    switch (this->get_display()) {
    case litehtml::display_table:
    case litehtml::display_inline_table:
    case litehtml::display_table_row_group:
    case litehtml::display_table_header_group:
    case litehtml::display_table_footer_group:
    case litehtml::display_table_row: break;
    default: return false;
    }
    for (const auto &c : this->m_children)
      if (!c->is_table_skip() &&
          (c->get_display() == litehtml::display_inline_text || c->get_display() == litehtml::display_inline ||
           c->get_display() == litehtml::display_inline_block))
        return true;
    return false;
  }

  // The inherited values as they come out here, resolved while the
  // ancestors still hold theirs; the rest of the map goes.
  void KeepInheritedOnly() {
    static const char *const names[] = {"font-family", "font-weight", "font-style", "text-decoration",
                                        "white-space", "text-align",  "color",      "visibility"};
    litehtml::style keep;
    for (const char *n : names)
      if (const char *v = this->get_style_property(n, true, nullptr))
        keep.add_property(n, v, nullptr, false, this);
    const std::string lh = std::to_string(linePx) + "px";
    keep.add_property("line-height", lh.c_str(), nullptr, false, this);
    this->m_style = keep;
  }

  // litehtml breaks a line between any two words that do not fit, also where
  // no blank separates them: "<em>RFC1738</em>:" left the colon alone at the
  // start of the next line. When a word opens a line and is joined to the
  // words before it (no break opportunity between them), those words move to
  // the new line with it, as long as something stays on the old one.
  int render(int x, int y, int max_width, bool second_pass = false) override {
    LayoutBudget::Step();
    if (this->m_parent.expired())
      lineCarry = 0;
    placedOutOfFlow = mixedInside = false;
    const int ret = Base::render(x, y, max_width, second_pass);
    if (linePx != float(this->m_line_height) || mixedInside)
      SpreadLines();
    return ret;
  }

  // What a layout over its budget does without (see HtmlLayoutBudget.h).
  void Flatten() override {
    using namespace litehtml;
    switch (this->m_display) {
    case display_inline_block:
    case display_inline_table:
    case display_table:
    case display_table_caption:
    case display_table_cell:
    case display_table_column:
    case display_table_column_group:
    case display_table_footer_group:
    case display_table_header_group:
    case display_table_row:
    case display_table_row_group: this->m_display = display_block; break;
    default: break;
    }
    this->m_float = float_none;
  }

  int place_element(const litehtml::element::ptr &el, int max_width) override {
    LayoutBudget::Step();
    const auto display = el->get_display(); // words first: they are most of what is placed
    if (display == litehtml::display_inline_text) {
      // A blank that would open a line (between blocks or floats) is dropped
      // there anyway, but litehtml still made the line, below any float that
      // fills the width, and took its top as the top of the next float: the
      // sidebar of a Sphinx page went under the whole content.
      if (el->is_white_space() && !el->is_break() &&
          (this->m_boxes.empty() || this->m_boxes.back()->get_type() != litehtml::box_line)) {
        el->skip(true);
        return 0;
      }
    } else if (el->get_float() != litehtml::float_none ||
               el->get_element_position() == litehtml::element_position_absolute ||
               el->get_element_position() == litehtml::element_position_fixed) {
      placedOutOfFlow = true;
    } else if (!mixedInside && display == litehtml::display_inline) {
      mixedInside = MixedWith(*el);
    }
    const size_t before = this->m_boxes.size();
    int ret = Base::place_element(el, max_width);
    if (before == 0 || this->m_boxes.size() != before + 1 || !IsWord(el))
      return ret;
    litehtml::box *line = this->m_boxes.back().get();
    litehtml::box *prev = this->m_boxes[before - 1].get();
    if (line->get_type() != litehtml::box_line || prev->get_type() != litehtml::box_line)
      return ret;
    litehtml::elements_vector now, items;
    line->get_elements(now);
    if (now.size() != 1 || now[0] != el)
      return ret;
    prev->get_elements(items);
    size_t k = items.size();
    litehtml::element::ptr next = el;
    while (k > 0 && IsWord(items[k - 1]) && Joined(items[k - 1], next))
      next = items[--k];
    if (k == items.size() || k == 0)
      return ret;
    // Both lines are laid out anew; each starts a box of its own, or the
    // first word would join the finished line above, shorter by its blank.
    this->m_boxes.pop_back();
    this->m_boxes.pop_back();
    auto startLine = [&](const litehtml::element::ptr &first) {
      litehtml::line_context ctx{};
      this->new_box(first, max_width, ctx);
      this->m_boxes.back()->add_element(first);
      ret = std::max(ret, first->right() + (max_width - ctx.right));
    };
    for (size_t i = 0; i < items.size(); ++i) {
      if (i == 0 || i == k)
        startLine(items[i]);
      else
        ret = std::max(ret, Base::place_element(items[i], max_width));
    }
    return std::max(ret, Base::place_element(el, max_width));
  }

  // litehtml keeps whole pixels at every step (94 % of 13 px is 12, 0.8em of
  // that 9): the exact size is carried down here and the font made at it;
  // lengths in em still count from the rounded size.
  void init_font() override {
    const auto parent = this->parent();
    const MarginBox *p = parent ? dynamic_cast<const MarginBox *>(parent.get()) : nullptr;
    const int docSize = this->get_document()->container()->get_default_font_size();
    const float from = p ? p->FontPx() : parent ? float(parent->get_font_size()) : float(docSize);
    fontPx = from;
    if (const char *v = this->get_style_property("font-size", false, nullptr)) {
      litehtml::css_length sz;
      sz.fromString(v, font_size_strings);
      if (sz.is_predefined()) {
        static const int table[8][7] = {{9, 9, 9, 9, 11, 14, 18},    {9, 9, 9, 10, 12, 15, 20},
                                        {9, 9, 9, 11, 13, 17, 22},   {9, 9, 10, 12, 14, 18, 24},
                                        {9, 9, 10, 13, 16, 20, 26},  {9, 9, 11, 14, 17, 21, 28},
                                        {9, 10, 12, 15, 17, 23, 30}, {9, 10, 13, 16, 18, 24, 32}};
        static const float scale[7] = {3.f / 5, 3.f / 4, 8.f / 9, 1, 6.f / 5, 3.f / 2, 2};
        const int k = sz.predef();
        if (k == litehtml::fontSize_smaller)
          fontPx = from / 1.2f;
        else if (k == litehtml::fontSize_larger)
          fontPx = from * 1.2f;
        else if (k >= 0 && k < 7)
          fontPx = docSize >= 9 && docSize <= 16 ? float(table[docSize - 9][k]) : docSize * scale[k];
      } else {
        switch (sz.units()) {
        case litehtml::css_units_none: break;
        case litehtml::css_units_percentage: fontPx = from * sz.val() / 100; break;
        case litehtml::css_units_em: fontPx = from * sz.val(); break;
        case litehtml::css_units_ex: fontPx = from * sz.val() / 2; break;
        case litehtml::css_units_px: fontPx = sz.val(); break;
        case litehtml::css_units_pt: fontPx = sz.val() * 96 / 72; break;
        case litehtml::css_units_pc: fontPx = sz.val() * 16; break;
        case litehtml::css_units_in: fontPx = sz.val() * 96; break;
        case litehtml::css_units_cm: fontPx = sz.val() * 96 / 2.54f; break;
        case litehtml::css_units_mm: fontPx = sz.val() * 96 / 25.4f; break;
        case litehtml::css_units_rem: fontPx = docSize * sz.val(); break;
        default: fontPx = float(this->get_document()->cvt_units(sz, int(from + 0.5f)));
        }
      }
    }
    fontPx = std::clamp(fontPx, 0.f, 2000.f);
    this->m_font_size = int(fontPx + 0.5f);
    const char *name = this->get_style_property("font-family", true, "inherit");
    const char *weight = this->get_style_property("font-weight", true, "normal");
    const char *style = this->get_style_property("font-style", true, "normal");
    const char *decoration = this->get_style_property("text-decoration", true, "none");
    this->m_font =
        this->get_document()->get_font(name, EncodeFontPx(fontPx), weight, style, decoration, &this->m_font_metrics);
  }
  float FontPx() const override { return fontPx; }
  // Asked while the children are styled, before this parse_styles returns.
  float LinePx() const override {
    if (!lineKnown)
      const_cast<Styled *>(this)->ExactLineHeight();
    return linePx;
  }

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position *clip) override {
    OpacityScope scope(opacity / 255.f);
    Base::draw(hdc, x, y, clip);
  }
  void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position *clip, litehtml::draw_flag flag,
                     int zindex) override {
    OpacityScope scope(opacity / 255.f);
    Base::draw_children(hdc, x, y, clip, flag, zindex);
  }

  // litehtml copies every matching rule into the element's style map while it
  // applies the sheets to the whole tree, and styles the elements only after:
  // a long table held all its cells' maps at once (some 15 MB). The rules'
  // texts, which the sheets keep, are noted in order and read into the map
  // just before the element is styled (or anything changes or reads the map).
  void apply_stylesheet(const litehtml::css &sheet) override {
    applyingSheet = true;
    Base::apply_stylesheet(sheet);
    applyingSheet = false;
  }
  void add_style(const litehtml::tstring &style, const litehtml::tstring &baseurl) override {
    if (applyingSheet) {
      if (!sheetStyles)
        sheetStyles = std::make_unique<SheetRules>();
      sheetStyles->emplace_back(&style, &baseurl);
      return;
    }
    ApplySheetStyles();
    Base::add_style(style, baseurl);
  }
  void ApplySheetStyles() {
    if (!sheetStyles)
      return;
    const std::unique_ptr<SheetRules> rules = std::move(sheetStyles);
    for (const auto &[style, baseurl] : *rules)
      Base::add_style(*style, *baseurl);
  }

  void refresh_styles() override {
    sheetStyles.reset();
    state = Styles::Unparsed;
    std::vector<std::pair<const char *, const char *>>().swap(fromAncestors);
    Base::refresh_styles();
  }

  // Drawing reads the boxes' places from the elements; a child's pointer to
  // its line box is only compared with its siblings' (inline backgrounds).
  void DropLineBoxes() override { litehtml::box::vector().swap(this->m_boxes); }

  litehtml::css_margins &Margins() override { return this->m_css_margins; }
  // The computed margin too: litehtml collapses a list item with the one
  // before it by the margin styling computed, before it lays the item out.
  void SetMargin(bool top, float px) override {
    (top ? this->m_css_margins.top : this->m_css_margins.bottom).set_value(px, litehtml::css_units_px);
    (top ? this->m_margins.top : this->m_margins.bottom) = int(px);
  }
  float Px(const litehtml::css_length &l) const override {
    if (l.is_predefined())
      return -1;
    switch (l.units()) {
    case litehtml::css_units_none:
    case litehtml::css_units_px: return l.val();
    case litehtml::css_units_pt: return l.val() * 96 / 72;
    case litehtml::css_units_em: return l.val() * float(this->m_font_size);
    default: return l.val() == 0 ? 0 : -1;
    }
  }
  bool InFlowBlock() const {
    const auto d = this->m_display;
    return (d == litehtml::display_block || d == litehtml::display_list_item || d == litehtml::display_table) &&
           this->m_float == litehtml::float_none && !this->is_break() &&
           (this->m_el_position == litehtml::element_position_static ||
            this->m_el_position == litehtml::element_position_relative);
  }
  bool Collapses(bool top) const override {
    return InFlowBlock() && Px(top ? this->m_css_margins.top : this->m_css_margins.bottom) >= 0;
  }
  bool IsEmptyBlock() const override {
    // An empty block that clears floats still moves what follows below them.
    if (!InFlowBlock() || this->m_display == litehtml::display_table || this->m_clear != litehtml::clear_none ||
        this->get_attr("id") || this->get_attr("name"))
      return false;
    if (!Thin(true) || !Thin(false) || !AutoHeight())
      return false;
    for (const auto &c : this->m_children)
      if (!c->is_white_space() && !c->is_comment())
        return false;
    return true;
  }
  void LeaveOut() override { this->m_display = litehtml::display_none; }
  bool PlainBlock() const override { return InFlowBlock() && this->m_display == litehtml::display_block; }
  bool Thick(bool top) const override { return !Thin(top); }
  void DropPercentWidth() override {
    if (!this->m_css_width.is_predefined() && this->m_css_width.units() == litehtml::css_units_percentage)
      this->m_css_width.predef(0); // auto
  }

private:
  // The line height as given (1.2em of 13 px is 15.6 px, litehtml makes it
  // 16); one with a fraction is laid out at the whole pixels below it and
  // SpreadLines adds the rest.
  void ExactLineHeight() {
    lineKnown = true;
    linePx = float(this->m_line_height);
    if (this->m_lh_predefined)
      return;
    // Still parsing: an inherited em or % comes as the parent's exact length.
    const char *v = this->get_style_property("line-height", true, nullptr);
    if (!v)
      return;
    litehtml::css_length lh;
    lh.fromString(v, "normal");
    if (lh.is_predefined())
      return;
    float px = -1;
    switch (lh.units()) {
    case litehtml::css_units_none:
    case litehtml::css_units_em: px = lh.val() * fontPx; break;
    case litehtml::css_units_percentage: px = lh.val() * fontPx / 100; break;
    case litehtml::css_units_px: px = lh.val(); break;
    case litehtml::css_units_pt: px = lh.val() * 96 / 72; break;
    default: break;
    }
    if (!(px > 0 && px < 10000) || std::abs(px - std::round(px)) < 0.02f)
      return;
    linePx = px;
    this->m_line_height = int(px);
  }

  // How far a line's text moves down and how much taller the line is,
  // beyond its height h, with what its boxes reach. Browsers give each inline's text a box of its own line height
  // around its own font on the common baseline, SUP raised by a third of the
  // font size plus a pixel and SUB lowered by a fifth: mixed fonts (Tahoma
  // beside monospace) and raised text make the line taller; litehtml takes
  // the largest line height only.
  std::pair<float, float> LineReach(litehtml::box &line, int h) const {
    litehtml::elements_vector items;
    line.get_elements(items);
    // Browsers put the half-leading above rounded down to a whole pixel and
    // the rest below: a monospace span of line height normal (12 px) on
    // 11.44 px lines grows the line by a pixel, not by 0.56.
    const float lead = linePx - float(this->m_font_metrics.height), leadAbove = std::floor(lead / 2);
    const float strutAbove = float(this->m_font_metrics.ascent) + leadAbove;
    float above = strutAbove, below = float(this->m_font_metrics.descent) + lead - leadAbove;
    const litehtml::element *last = this;
    for (const auto &item : items) {
      if (item->get_display() != litehtml::display_inline_text)
        continue;
      const auto e = item->parent();
      if (!e || e.get() == this || e.get() == last)
        continue;
      last = e.get();
      const auto *box = dynamic_cast<const MarginBox *>(e.get());
      if (!box)
        continue;
      float raise = 0;
      auto a = e;
      for (int depth = 0; a && a.get() != this && depth < 8; ++depth, a = a->parent()) {
        const auto va = a->get_vertical_align();
        if (va != litehtml::va_super && va != litehtml::va_sub)
          continue;
        const auto q = a->parent();
        const auto *qbox = q ? dynamic_cast<const MarginBox *>(q.get()) : nullptr;
        const float size = qbox ? qbox->FontPx() : float(this->m_font_size);
        raise = va == litehtml::va_super ? size / 3 + 1 : -(size / 5 + 1);
        break;
      }
      litehtml::font_metrics fm;
      item->get_font(&fm);
      const float itsLead = box->LinePx() - float(fm.height), itsAbove = std::floor(itsLead / 2);
      above = std::max(above, float(fm.ascent) + itsAbove + raise);
      below = std::max(below, float(fm.descent) + itsLead - itsAbove - raise);
    }
    const float total = above + below - (h == this->m_line_height ? linePx : float(h));
    if (total < 0.01f)
      return {0, 0};
    // The baseline then lies the tallest reach above below the line's top;
    // litehtml put it above the largest descent. On a line of the block's own
    // height the text moves by what the reach passes the strut, wherever
    // litehtml rounded the strut's baseline to.
    const float down = above - (h == this->m_line_height ? strutAbove : float(h - line.baseline()));
    return {down, total - down};
  }

  bool MixedWith(litehtml::element &e) const {
    if (e.get_vertical_align() == litehtml::va_super || e.get_vertical_align() == litehtml::va_sub)
      return true;
    litehtml::font_metrics fm;
    e.get_font(&fm);
    const auto *box = dynamic_cast<const MarginBox *>(&e);
    return fm.ascent != this->m_font_metrics.ascent || fm.descent != this->m_font_metrics.descent ||
           (box && box->LinePx() != linePx);
  }

  // Lines laid out at the whole pixels below an exact line height get the
  // fraction back: after each line the carry grows by it, and where it
  // reaches half a pixel the lines below move down by one; a line with SUP
  // or SUB moves down, and the lines after it, by what its text reaches
  // beyond. Only for blocks of lines alone: floats and positioned boxes keep
  // the places they were given.
  void SpreadLines() {
    if (placedOutOfFlow || this->m_boxes.empty() || !AutoHeight() || this->m_display == litehtml::display_inline ||
        this->m_display == litehtml::display_inline_text)
      return;
    litehtml::elements_vector els;
    for (const auto &b : this->m_boxes)
      if (b->get_type() != litehtml::box_line) {
        els.clear();
        b->get_elements(els);
        if (els.size() != 1 || !els[0]->is_break()) // litehtml makes a BR a block
          return;
      }
    const float fraction = linePx - float(this->m_line_height);
    int shift = 0;
    auto add = [&](float px) {
      lineCarry += px;
      const int whole = int(std::floor(lineCarry + 0.5f));
      lineCarry -= float(whole);
      shift += whole;
    };
    for (const auto &b : this->m_boxes) {
      const bool line = b->get_type() == litehtml::box_line;
      const auto [down, taller] = mixedInside && line ? LineReach(*b, b->height()) : std::pair<float, float>{0, 0};
      if (down != 0)
        add(down);
      if (shift)
        b->y_shift(shift);
      if (line && b->height() == this->m_line_height)
        add(fraction);
      if (taller != 0)
        add(taller);
    }
    this->m_pos.height += shift;
  }

  bool AutoHeight() const {
    return this->m_css_height.is_predefined() &&
           (this->m_css_min_height.is_predefined() || Px(this->m_css_min_height) == 0);
  }
  // No border or padding on that side.
  bool Thin(bool top) const {
    const auto &b = top ? this->m_css_borders.top : this->m_css_borders.bottom;
    const auto &p = top ? this->m_css_padding.top : this->m_css_padding.bottom;
    return (b.style == litehtml::border_style_none || b.style == litehtml::border_style_hidden || Px(b.width) == 0) &&
           Px(p) == 0;
  }
  // An inline without content (DocBook's <a id=x/> before a title) makes no
  // line in a browser and keeps no margins apart.
  static bool EmptyInline(const litehtml::element::ptr &e) {
    if (e->get_display() != litehtml::display_inline || e->is_replaced() || e->is_break() ||
        dynamic_cast<const litehtml::el_text *>(e.get()))
      return false;
    for (int i = 0, n = int(e->get_children_count()); i < n; ++i) {
      const auto c = e->get_child(i);
      if (!c->is_white_space() && !c->is_comment() && !EmptyInline(c))
        return false;
    }
    return true;
  }
  static MarginBox *Box(const litehtml::element::ptr &e) {
    return e->get_display() == litehtml::display_none ? nullptr : dynamic_cast<MarginBox *>(e.get());
  }
  void CollapseMargins() {
    auto &kids = this->m_children;
    // Empty blocks first: their margin joins the next block's.
    // Backwards, so that a run of empty blocks ends up on the block after it.
    for (size_t i = kids.size(); i-- > 0;) {
      MarginBox *e = Box(kids[i]);
      if (!e || !e->IsEmptyBlock() || !e->Collapses(true) || !e->Collapses(false))
        continue;
      const float m = std::max(e->Px(e->Margins().top), e->Px(e->Margins().bottom));
      MarginBox *n = nullptr;
      for (size_t j = i + 1; j < kids.size() && !n; ++j)
        if (!kids[j]->is_white_space() && !kids[j]->is_comment() && kids[j]->get_display() != litehtml::display_none)
          n = Box(kids[j]);
      if (n && n->Collapses(true) && !n->IsEmptyBlock()) {
        n->SetMargin(true, std::max(m, n->Px(n->Margins().top)));
        e->LeaveOut();
      }
    }
    // litehtml collapses no sibling margins below a block with a border or
    // padding at its bottom (pre.screen of DocBook): both margins were added.
    // The next block keeps only what its margin adds beyond the other.
    for (size_t i = 0, prev = kids.size(); i < kids.size(); ++i) {
      if (kids[i]->is_white_space() || kids[i]->is_comment() || kids[i]->get_display() == litehtml::display_none)
        continue;
      MarginBox *b = Box(kids[i]);
      MarginBox *a = prev < kids.size() ? Box(kids[prev]) : nullptr;
      prev = i;
      if (!a || !b || !a->PlainBlock() || !b->PlainBlock() || !a->Thick(false) || !b->Collapses(true) ||
          !a->Collapses(false))
        continue;
      const float above = a->Px(a->Margins().bottom), mine = b->Px(b->Margins().top);
      if (above >= 0 && mine > 0)
        b->SetMargin(true, std::max(0.f, mine - above));
    }
    auto edgeChild = [&](bool top) -> MarginBox * {
      const size_t n = kids.size();
      for (size_t k = 0; k < n; ++k) {
        const auto &c = kids[top ? k : n - 1 - k];
        if (c->is_white_space() || c->is_comment() || c->get_display() == litehtml::display_none || EmptyInline(c))
          continue;
        if (c->get_float() != litehtml::float_none ||
            c->get_element_position() == litehtml::element_position_absolute ||
            c->get_element_position() == litehtml::element_position_fixed)
          continue;
        MarginBox *b = Box(c);
        return b && b->Collapses(top) ? b : nullptr;
      }
      return nullptr;
    };
    if (const char *edges = HonourPieceEdges ? this->get_attr(PieceEdgesAttribute) : nullptr)
      for (bool top : {true, false})
        if (std::strstr(edges, top ? "top" : "bottom"))
          ContinueEdge(top, edgeChild(top));
    // The page's own margin (body) keeps to litehtml, which handles it.
    if (this->is_body() || !this->parent() || std::strcmp(this->get_tagName(), "html") == 0 ||
        this->m_display == litehtml::display_table || !InFlowBlock() || this->m_overflow != litehtml::overflow_visible)
      return;
    for (bool top : {true, false}) {
      if (!Thin(top) || !Collapses(top))
        continue;
      if (!top && !AutoHeight())
        continue;
      MarginBox *c = edgeChild(top);
      if (!c)
        continue;
      const auto &mine = top ? this->m_css_margins.top : this->m_css_margins.bottom;
      const auto &theirs = top ? c->Margins().top : c->Margins().bottom;
      SetMargin(top, std::max(Px(mine), c->Px(theirs)));
      c->SetMargin(top, 0);
    }
  }

  // An edge that lies in another piece of a big page has no border, padding
  // or margin here; the margin of the child at it stays inside, as padding
  // (in the page it lies between that child and its neighbour in the other
  // piece, where this element's background shows).
  void ContinueEdge(bool top, MarginBox *child) {
    auto &border = top ? this->m_css_borders.top : this->m_css_borders.bottom;
    border.width.set_value(0, litehtml::css_units_px);
    border.style = litehtml::border_style_none;
    auto &radius = this->m_css_borders.radius;
    for (litehtml::css_length *r :
         {top ? &radius.top_left_x : &radius.bottom_left_x, top ? &radius.top_left_y : &radius.bottom_left_y,
          top ? &radius.top_right_x : &radius.bottom_right_x, top ? &radius.top_right_y : &radius.bottom_right_y})
      r->set_value(0, litehtml::css_units_px);
    float inside = 0;
    if (child) {
      const float m = child->Px(top ? child->Margins().top : child->Margins().bottom);
      if (m > 0) {
        inside = m;
        child->SetMargin(top, 0);
      }
    }
    (top ? this->m_css_padding.top : this->m_css_padding.bottom).set_value(inside, litehtml::css_units_px);
    (top ? this->m_padding.top : this->m_padding.bottom) = int(inside);
    (top ? this->m_borders.top : this->m_borders.bottom) = 0;
    SetMargin(top, 0);
  }

  float fontPx = 0;
  float linePx = 0;                                                         // beside fontPx, where padding stood
  mutable std::vector<std::pair<const char *, const char *>> fromAncestors; // name -> ancestors' value
  enum class Styles : quint8 { Unparsed, Parsing, Parsed } state = Styles::Unparsed;
  quint8 opacity = 255; // beside the state, so that both fit where the state alone stood
  // Set while laying out: beside the state too.
  bool placedOutOfFlow = false;
  bool mixedInside = false; // an inline of other font metrics, line height or raised was placed in the lines
  bool lineKnown = false;
  bool applyingSheet = false;
  using SheetRules = std::vector<std::pair<const litehtml::tstring *, const litehtml::tstring *>>; // text, base
  std::unique_ptr<SheetRules> sheetStyles; // only while rules wait to be read
};

// What every subclass shares: attribute values in lower case where old pages
// wrote keywords in any case, and style properties from attributes.
template <class Base> class Presentational : public Styled<Base> {
public:
  explicit Presentational(const std::shared_ptr<litehtml::document> &doc) : Styled<Base>(doc) {}

  void parse_attributes() override {
    // What litehtml makes of attributes goes into the map after the rules.
    if (!this->m_attrs.empty())
      this->ApplySheetStyles();
    for (const char *a : {"align", "valign", "clear", "nowrap", "noshade"}) {
      const char *v = this->get_attr(a);
      if (v) {
        std::string l = Trim(Lower(v));
        this->set_attr(a, l.c_str());
      }
    }
    BeforeParse();
    if (const char *style = this->get_attr("style"); style && strcasestr(style, "data:")) {
      // litehtml cuts the attribute at every ";", also inside url(data:...;base64,...).
      const QByteArray fixed = DataUrlSemicolonsEscaped(QString::fromUtf8(style)).toUtf8();
      this->set_attr("style", fixed.constData());
    }
    Styled<Base>::parse_attributes();
    // Without style sheets the hints can wait until the element is styled,
    // which drops its map at once: the maps of a long table's cells are not
    // all held together. Sheets come after the hints, so then they go now.
    lateHints = SheetsIn != this->get_document().get();
    if (!lateHints)
      Hints();
  }

  void parse_styles(bool is_reparse = false) override {
    if (lateHints) {
      lateHints = false;
      Hints();
    }
    Styled<Base>::parse_styles(is_reparse);
  }

protected:
  virtual void BeforeParse() {}
  virtual void Hints() {}
  const char *Attr(const char *name) const { return this->get_attr(name); }
  // A hint loses against the element's own style attribute.
  void Add(const char *name, const std::string &value) {
    if (value.empty())
      return;
    this->ApplySheetStyles();
    if (const char *own = this->get_attr("style"); own && ContainsLower(own, name))
      return;
    // Long pages repeat the same few hints for every cell: parse each once.
    static thread_local std::unordered_map<std::string, litehtml::style> parsed;
    std::string key = name;
    key += ':';
    key += value;
    auto it = parsed.find(key);
    if (it == parsed.end()) {
      if (parsed.size() > 4096)
        parsed.clear();
      litehtml::style one;
      one.add_property(name, value.c_str(), nullptr, false, this);
      it = parsed.emplace(std::move(key), std::move(one)).first;
    }
    this->m_style.combine(it->second);
  }
  bool lateHints = false;
  std::shared_ptr<litehtml::element> Ancestor(const char *tag) const {
    auto p = this->parent();
    while (p) {
      if (p->get_tagName() && std::strcmp(p->get_tagName(), tag) == 0)
        return p;
      p = p->parent();
    }
    return nullptr;
  }
  void AlignText() {
    std::string a = Lower(Attr("align"));
    if (a == "left" || a == "right" || a == "center" || a == "justify")
      Add("text-align", a);
  }
  void VAlign() {
    std::string v = Lower(Attr("valign"));
    if (v == "top" || v == "middle" || v == "bottom" || v == "baseline")
      Add("vertical-align", v);
  }
};

class Body : public Presentational<litehtml::el_body> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override {
    Add("background-color", Color(Attr("bgcolor")));
    Add("background-image", Url(Attr("background")));
    Add("color", Color(Attr("text")));
    std::string lm = Length(Attr("leftmargin")), tm = Length(Attr("topmargin"));
    std::string mw = Length(Attr("marginwidth")), mh = Length(Attr("marginheight"));
    if (lm.empty())
      lm = mw;
    if (tm.empty())
      tm = mh;
    if (!lm.empty()) {
      Add("margin-left", lm);
      Add("margin-right", lm);
    }
    if (!tm.empty()) {
      Add("margin-top", tm);
      Add("margin-bottom", tm);
    }
  }
};

void FlattenBelow(litehtml::element *root) {
  std::vector<litehtml::element *> todo{root};
  while (!todo.empty()) {
    litehtml::element *e = todo.back();
    todo.pop_back();
    if (auto *box = dynamic_cast<MarginBox *>(e))
      box->Flatten();
    for (int i = 0, n = int(e->get_children_count()); i < n; ++i)
      todo.push_back(e->get_child(i).get());
  }
}

class Table : public Presentational<litehtml::el_table> {
public:
  using Presentational::Presentational;

  // Browsers draw the foot rows last wherever the source puts them (HTML 4
  // wrote TFOOT before TBODY); litehtml builds its grid in child order.
  void parse_styles(bool is_reparse = false) override {
    std::stable_partition(m_children.begin(), m_children.end(), [](const litehtml::element::ptr &c) {
      return !c->get_tagName() || std::strcmp(c->get_tagName(), "tfoot") != 0;
    });
    Presentational::parse_styles(is_reparse);
    // litehtml stretches a table without a width of its own to the full
    // width as soon as a cell asks for a percentage; browsers size it by its
    // content. Such cells are sized by their content too.
    if (m_css_width.is_predefined())
      for (const auto &group : m_children)
        for (const auto &row : RowsOf(group))
          for (size_t i = 0; i < row->get_children_count(); ++i)
            if (auto *cell = dynamic_cast<MarginBox *>(row->get_child(int(i)).get()))
              cell->DropPercentWidth();
    // litehtml keeps a table's grid dense, rows times columns: a few wide rows
    // (or spans) above many short ones cost gigabytes for a few kilobytes of
    // source. Such a table is laid out as plain blocks.
    if (GridCells() > MaxGridCells)
      FlattenBelow(this);
  }

private:
  static constexpr long long MaxGridCells = 1000000;

  long long GridCells() const {
    long long rows = 0, columns = 0, row = 0;
    for (const auto &group : m_children)
      for (const auto &r : RowsOf(group)) {
        long long width = 0;
        for (size_t i = 0; i < r->get_children_count(); ++i) {
          const auto cell = r->get_child(int(i));
          if (cell->get_display() != litehtml::display_table_cell)
            continue;
          const char *span = cell->get_attr("colspan"), *down = cell->get_attr("rowspan");
          width += span ? std::max(1L, std::strtol(span, nullptr, 10)) : 1;
          rows = std::max(rows, row + (down ? std::max(1L, std::strtol(down, nullptr, 10)) : 1));
        }
        columns = std::max(columns, width);
        rows = std::max(rows, ++row);
        if (rows * columns > MaxGridCells)
          return rows * columns;
      }
    return rows * columns;
  }

  static litehtml::elements_vector RowsOf(const litehtml::element::ptr &e) {
    if (e->get_display() == litehtml::display_table_row)
      return {e};
    litehtml::elements_vector rows;
    if (e->get_display() == litehtml::display_table_row_group)
      for (size_t i = 0; i < e->get_children_count(); ++i)
        if (e->get_child(int(i))->get_display() == litehtml::display_table_row)
          rows.push_back(e->get_child(int(i)));
    return rows;
  }

protected:
  void Hints() override {
    Add("background-image", Url(Attr("background")));
    Add("height", Length(Attr("height")));
    std::string a = Lower(Attr("align"));
    if (a == "center") {
      Add("margin-left", "auto");
      Add("margin-right", "auto");
    } else if (a == "left" || a == "right") {
      Add("float", a);
    }
    Add("background-color", Color(Attr("bgcolor")));
    const char *b = Attr("border");
    if (b) {
      std::string w = Length(b);
      if (Trim(b).empty())
        w = "1px";
      if (!w.empty() && w != "0px") {
        Add("border-width", w);
        Add("border-style", "outset");
        Add("border-color", "#c0c0c0");
      }
    }
  }
};

class Row : public Presentational<litehtml::el_tr> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override {
    Add("background-color", Color(Attr("bgcolor")));
    Add("height", Length(Attr("height")));
  }
};

class Cell : public Presentational<litehtml::el_td> {
public:
  using Presentational::Presentational;

protected:
  // litehtml allocates its table grid from the spans as written.
  void BeforeParse() override {
    for (const char *a : {"colspan", "rowspan"}) {
      const char *v = Attr(a);
      if (v) {
        long n = std::strtol(v, nullptr, 10);
        n = n < 1 ? 1 : n > MaxSpan ? MaxSpan : n;
        this->set_attr(a, std::to_string(n).c_str());
      }
    }
  }
  static constexpr long MaxSpan = 256;
  void Hints() override {
    Add("height", Length(Attr("height")));
    Add("width", Length(Attr("width")));
    Add("background-color", Color(Attr("bgcolor")));
    Add("background-image", Url(Attr("background")));
    AlignText();
    VAlign();
    if (Attr("nowrap"))
      Add("white-space", "nowrap");
    auto row = Ancestor("tr");
    if (row) {
      std::string ra = Lower(row->get_attr("align")), rv = Lower(row->get_attr("valign"));
      if (!Attr("align") && (ra == "left" || ra == "right" || ra == "center"))
        Add("text-align", ra);
      if (!Attr("valign") && (rv == "top" || rv == "middle" || rv == "bottom" || rv == "baseline"))
        Add("vertical-align", rv);
    }
    auto table = Ancestor("table");
    if (table) {
      const char *cp = table->get_attr("cellpadding");
      if (cp) {
        std::string p = Length(cp);
        if (!p.empty())
          Add("padding", p);
      }
      const char *b = table->get_attr("border");
      if (b) {
        std::string w = Length(b);
        if (Trim(b).empty() || (!w.empty() && w != "0px")) {
          Add("border-width", "1px");
          Add("border-style", "inset");
          Add("border-color", "#c0c0c0");
        }
      }
    }
  }
};

class Font : public Presentational<litehtml::html_tag> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override {
    const char *face = Attr("face");
    if (face && *face) {
      std::string f;
      for (char c : std::string(face))
        if (c != '"' && c != ';' && c != '{' && c != '}')
          f += c;
      Add("font-family", f);
    }
    Add("color", Color(Attr("color")));
    const char *size = Attr("size");
    if (size && *size) {
      // 1..7 (or +n/-n from 3) scale the default size as old browsers did.
      static const double factor[] = {10 / 16.0, 13 / 16.0, 1.0, 18 / 16.0, 24 / 16.0, 2.0, 3.0};
      std::string s = Trim(size);
      int n = 3;
      bool ok = true;
      try {
        if (!s.empty() && (s[0] == '+' || s[0] == '-'))
          n = 3 + std::stoi(s);
        else
          n = std::stoi(s);
      } catch (...) {
        ok = false;
      }
      auto doc = this->get_document();
      if (ok && doc && doc->container()) {
        n = std::max(1, std::min(7, n));
        int px = int(doc->container()->get_default_font_size() * factor[n - 1] + 0.5);
        Add("font-size", std::to_string(px) + "px");
      }
    }
  }
};

class Image : public Presentational<litehtml::el_image> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override {
    std::string h = Length(Attr("hspace")), v = Length(Attr("vspace"));
    if (!h.empty()) {
      Add("margin-left", h);
      Add("margin-right", h);
    }
    if (!v.empty()) {
      Add("margin-top", v);
      Add("margin-bottom", v);
    }
    const char *b = Attr("border");
    if (b) {
      std::string w = Length(b);
      if (!w.empty()) {
        Add("border-width", w);
        Add("border-style", w == "0px" ? "none" : "solid");
      }
    }
    std::string a = Lower(Attr("align"));
    if (a == "left" || a == "right")
      Add("float", a);
    else if (a == "middle" || a == "absmiddle" || a == "center")
      Add("vertical-align", "middle");
    else if (a == "top" || a == "texttop")
      Add("vertical-align", "top");
    else if (a == "bottom" || a == "baseline" || a == "absbottom")
      Add("vertical-align", "baseline");
  }
};

class Rule : public Presentational<litehtml::html_tag> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override {
    Add("width", Length(Attr("width")));
    std::string sz = Length(Attr("size"));
    if (!sz.empty()) {
      int px = std::atoi(sz.c_str());
      Add("height", std::to_string(std::max(0, px - 2)) + "px");
    }
    if (Attr("noshade")) {
      Add("border-style", "solid");
      Add("border-color", "#808080");
      Add("background-color", "#808080");
    }
    Add("border-color", Color(Attr("color")));
    std::string a = Lower(Attr("align"));
    if (a == "left") {
      Add("margin-left", "0");
      Add("margin-right", "auto");
    } else if (a == "right") {
      Add("margin-left", "auto");
      Add("margin-right", "0");
    }
  }
};

class Block : public Presentational<litehtml::html_tag> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override { AlignText(); }
};

class Para : public Presentational<litehtml::el_para> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override { AlignText(); }
};

class Div : public Presentational<litehtml::el_div> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override { AlignText(); }
};

// Where the last numbered item stood, so that the items of a long list are
// numbered in one pass instead of each counting all before it. The pointers
// are compared, never followed.
struct LastNumbered {
  const void *parent = nullptr;
  const void *item = nullptr;
  size_t index = 0;
  int next = 1;
};

template <class T> void NumberItem(T *li) {
  // litehtml reads the ordinal of a list item from this attribute.
  static thread_local LastNumbered last;
  auto parent = li->parent();
  int n = 1;
  if (parent) {
    size_t from = 0;
    const size_t count = parent->get_children_count();
    if (last.parent == parent.get() && last.index < count && parent->get_child(int(last.index)).get() == last.item) {
      from = last.index + 1;
      n = last.next;
    } else if (const char *start = parent->get_attr("start")) {
      n = std::atoi(start);
    }
    size_t i = from;
    for (; i < count; ++i) {
      auto c = parent->get_child(int(i));
      if (c.get() == li)
        break;
      if (c->get_tagName() && std::strcmp(c->get_tagName(), "li") == 0) {
        const char *v = c->get_attr("value");
        n = v ? std::atoi(v) + 1 : n + 1;
      }
    }
    if (i == count) { // not found after the last one: count from the start
      last = {};
      if (from > 0) {
        NumberItem(li);
        return;
      }
    }
    const char *v = li->get_attr("value");
    if (v)
      n = std::atoi(v);
    if (i < count)
      last = {parent.get(), li, i, n + 1};
  } else if (const char *v = li->get_attr("value")) {
    n = std::atoi(v);
  }
  li->set_attr("list_index", std::to_string(n).c_str());
}

class List : public Presentational<litehtml::html_tag> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override {
    if (std::strcmp(this->get_tagName(), "li") == 0)
      Number();
    const char *t = Attr("type");
    if (!t)
      return;
    std::string s = Trim(t);
    std::string type;
    if (s == "1")
      type = "decimal";
    else if (s == "a")
      type = "lower-alpha";
    else if (s == "A")
      type = "upper-alpha";
    else if (s == "i")
      type = "lower-roman";
    else if (s == "I")
      type = "upper-roman";
    else {
      std::string l = Lower(s.c_str());
      if (l == "disc" || l == "circle" || l == "square")
        type = l;
    }
    Add("list-style-type", type);
  }
  void Number() { NumberItem(this); }
};

class Break : public Presentational<litehtml::el_break> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override {
    std::string c = Lower(Attr("clear"));
    if (c == "all")
      c = "both";
    if (c == "left" || c == "right" || c == "both")
      Add("clear", c);
  }
};

// A PANEL: an empty inline box that a child widget covers later.
class Panel : public Presentational<litehtml::html_tag> {
public:
  using Presentational::Presentational;

protected:
  void Hints() override {
    std::string w = Length(Attr("width")), h = Length(Attr("height"));
    Add("display", "inline-block");
    Add("width", w.empty() ? "30px" : w);
    Add("height", h.empty() ? "20px" : h);
    std::string hs = Length(Attr("hspace")), vs = Length(Attr("vspace"));
    if (!hs.empty()) {
      Add("margin-left", hs);
      Add("margin-right", hs);
    }
    if (!vs.empty()) {
      Add("margin-top", vs);
      Add("margin-bottom", vs);
    }
    std::string a = Lower(Attr("align"));
    if (a == "left" || a == "right")
      Add("float", a);
    else if (a == "middle" || a == "absmiddle" || a == "center")
      Add("vertical-align", "middle");
    else if (a == "top" || a == "texttop")
      Add("vertical-align", "top");
  }
};

template <class T> std::shared_ptr<litehtml::element> Make(const std::shared_ptr<litehtml::document> &doc) {
  return std::make_shared<T>(doc);
}

} // namespace

std::shared_ptr<litehtml::element> CreatePresentationalElement(const char *tagName,
                                                               const std::shared_ptr<litehtml::document> &doc) {
  std::string t = Lower(tagName);
  if (t == "body")
    return Make<Body>(doc);
  if (t == "table")
    return Make<Table>(doc);
  if (t == "tr")
    return Make<Row>(doc);
  if (t == "td" || t == "th")
    return Make<Cell>(doc);
  if (t == "font")
    return Make<Font>(doc);
  if (t == "img")
    return Make<Image>(doc);
  if (t == "hr")
    return Make<Rule>(doc);
  if (t == "p")
    return Make<Para>(doc);
  if (t == "div")
    return Make<Div>(doc);
  if (t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6')
    return Make<Block>(doc);
  if (t == "ol" || t == "ul" || t == "li")
    return Make<List>(doc);
  if (t == "panel")
    return Make<Panel>(doc);
  if (t == "br")
    return Make<Break>(doc);
  if (t == "a")
    return Make<Styled<litehtml::el_anchor>>(doc);
  // litehtml's own elements for the head and style sheets
  if (t == "link" || t == "style")
    SheetsIn = doc.get();
  if (t == "base" || t == "link" || t == "script" || t == "style" || t == "title")
    return nullptr;
  return Make<Styled<litehtml::html_tag>>(doc);
}

void FlattenForPlainLayout(const litehtml::element::ptr &root, bool hide) {
  if (hide) {
    for (int i = 0, n = int(root->get_children_count()); i < n; ++i)
      if (auto *box = dynamic_cast<MarginBox *>(root->get_child(i).get()))
        box->LeaveOut();
    return;
  }
  FlattenBelow(root.get());
}

long long CountElements(const litehtml::element::ptr &root) {
  long long n = 0;
  std::vector<litehtml::element *> todo{root.get()};
  while (!todo.empty()) {
    litehtml::element *e = todo.back();
    todo.pop_back();
    ++n;
    for (int i = 0, c = int(e->get_children_count()); i < c; ++i)
      todo.push_back(e->get_child(i).get());
  }
  return n;
}

void DropLineBoxes(const litehtml::element::ptr &root) {
  std::vector<litehtml::element *> todo{root.get()};
  while (!todo.empty()) {
    litehtml::element *e = todo.back();
    todo.pop_back();
    if (auto *box = dynamic_cast<MarginBox *>(e))
      box->DropLineBoxes();
    for (int i = 0, c = int(e->get_children_count()); i < c; ++i)
      todo.push_back(e->get_child(i).get());
  }
}

float PaintOpacity() { return paintOpacity; }

PieceEdgesScope::PieceEdgesScope() : was(HonourPieceEdges) { HonourPieceEdges = true; }
PieceEdgesScope::~PieceEdgesScope() { HonourPieceEdges = was; }
