#include "engines/html/HtmlQuickTree.h"

#include "engines/html/GumboBounded.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The rules below are the HTML tree-building rules for the constructs the
// quick tree takes, as the parser applies them; everything else gives up.
// Where the parser's behaviour is not certain (an element's scope class, a
// rarely used rule) the quick tree gives up too: a page it declines costs
// one parse more, a tree it gets wrong is a wrong index.

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f'; }

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAlnum(char c) { return IsAlpha(c) || (c >= '0' && c <= '9'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool AllSpace(const char *p, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (!IsSpace(p[k]))
      return false;
  return true;
}

// Named references the quick tree decodes; each only with its semicolon,
// where the longest match is the name itself.
struct Named {
  const char *name;
  uint32_t code;
};
const Named NamedRefs[] = {
    {"amp", 0x26},      {"lt", 0x3C},       {"gt", 0x3E},      {"quot", 0x22},    {"apos", 0x27},
    {"nbsp", 0xA0},     {"copy", 0xA9},     {"reg", 0xAE},     {"trade", 0x2122}, {"mdash", 0x2014},
    {"ndash", 0x2013},  {"hellip", 0x2026}, {"laquo", 0xAB},   {"raquo", 0xBB},   {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"sbquo", 0x201A}, {"bdquo", 0x201E},
    {"middot", 0xB7},   {"bull", 0x2022},   {"times", 0xD7},   {"divide", 0xF7},  {"deg", 0xB0},
    {"plusmn", 0xB1},   {"para", 0xB6},     {"sect", 0xA7},    {"euro", 0x20AC},  {"auml", 0xE4},
    {"ouml", 0xF6},     {"uuml", 0xFC},     {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},
    {"szlig", 0xDF},    {"eacute", 0xE9},   {"egrave", 0xE8},  {"agrave", 0xE0},  {"aacute", 0xE1},
    {"larr", 0x2190},   {"rarr", 0x2192},   {"uarr", 0x2191},  {"darr", 0x2193},  {"harr", 0x2194},
    {"le", 0x2264},     {"ge", 0x2265},     {"ne", 0x2260},    {"shy", 0xAD},     {"thinsp", 0x2009},
    {"ensp", 0x2002},   {"emsp", 0x2003},   {"zwnj", 0x200C},  {"zwj", 0x200D},   {"iexcl", 0xA1},
    {"cent", 0xA2},     {"pound", 0xA3},    {"yen", 0xA5},     {"micro", 0xB5},   {"frac12", 0xBD},
    {"frac14", 0xBC},   {"frac34", 0xBE},   {"sup2", 0xB2},    {"sup3", 0xB3},    {"acute", 0xB4},
    {"cedil", 0xB8},    {"ordf", 0xAA},     {"ordm", 0xBA},    {"not", 0xAC},     {"macr", 0xAF},
    {"uml", 0xA8},      {"brvbar", 0xA6},   {"curren", 0xA4},  {"iquest", 0xBF},  {"dagger", 0x2020},
    {"Dagger", 0x2021}, {"prime", 0x2032},  {"Prime", 0x2033}, {"minus", 0x2212}, {"lowast", 0x2217},
    {"infin", 0x221E},  {"sum", 0x2211},    {"prod", 0x220F},  {"radic", 0x221A}, {"and", 0x2227},
    {"or", 0x2228},     {"cap", 0x2229},    {"cup", 0x222A},   {"int", 0x222B},   {"asymp", 0x2248},
    {"equiv", 0x2261},  {"sub", 0x2282},    {"sup", 0x2283},   {"rArr", 0x21D2},  {"lArr", 0x21D0},
    {"hArr", 0x21D4},   {"forall", 0x2200}, {"exist", 0x2203}, {"empty", 0x2205}, {"isin", 0x2208},
    {"notin", 0x2209},  {"nabla", 0x2207},  {"part", 0x2202},  {"alpha", 0x3B1},  {"beta", 0x3B2},
    {"gamma", 0x3B3},   {"delta", 0x3B4},   {"pi", 0x3C0},     {"mu", 0x3BC},     {"lambda", 0x3BB},
    {"sigma", 0x3C3},   {"omega", 0x3C9},   {"Omega", 0x3A9},  {"Delta", 0x394},
};

// Code points the parser passes through without a note or a replacement.
bool PlainCode(uint32_t c) {
  if (c < 0x20)
    return c == '\t' || c == '\n' || c == '\f';
  if (c < 0x7F)
    return true;
  if (c < 0xA0)
    return false;
  if (c >= 0xD800 && c <= 0xDFFF)
    return false;
  if (c >= 0xFDD0 && c <= 0xFDEF)
    return false;
  if ((c & 0xFFFE) == 0xFFFE)
    return false;
  return c <= 0x10FFFF;
}

void PutUtf8(uint32_t c, std::string &out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Whether the source is UTF-8 of plain code points only.
bool PlainUtf8(const char *s, size_t n, bool &hasCr) {
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\f') {
        if (c != '\r')
          return false;
        hasCr = true;
      } else if (c == 0x7F) {
        return false;
      }
      ++i;
      continue;
    }
    uint32_t code;
    size_t len;
    if ((c & 0xE0) == 0xC0) {
      code = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      code = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      code = c & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + len > n)
      return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 2 && code < 0x80) || (len == 3 && code < 0x800) || (len == 4 && code < 0x10000) || !PlainCode(code))
      return false;
    i += len;
  }
  return true;
}

bool InSet(GumboTag t, std::initializer_list<GumboTag> set) {
  for (GumboTag s : set)
    if (s == t)
      return true;
  return false;
}

bool IsFormatting(GumboTag t) {
  return InSet(t, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT, GUMBO_TAG_I,
                   GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT,
                   GUMBO_TAG_U});
}

// Elements whose start and end tags follow the rules for "any other" tag and
// that are not in the parser's special class.
bool IsOrdinary(GumboTag t) {
  return InSet(t, {GUMBO_TAG_UNKNOWN,  GUMBO_TAG_SPAN,   GUMBO_TAG_ABBR,  GUMBO_TAG_ACRONYM, GUMBO_TAG_BDI,
                   GUMBO_TAG_BDO,      GUMBO_TAG_CITE,   GUMBO_TAG_DATA,  GUMBO_TAG_DEL,     GUMBO_TAG_DFN,
                   GUMBO_TAG_INS,      GUMBO_TAG_KBD,    GUMBO_TAG_LABEL, GUMBO_TAG_MARK,    GUMBO_TAG_Q,
                   GUMBO_TAG_SAMP,     GUMBO_TAG_SUB,    GUMBO_TAG_SUP,   GUMBO_TAG_TIME,    GUMBO_TAG_VAR,
                   GUMBO_TAG_MAP,      GUMBO_TAG_LEGEND, GUMBO_TAG_BLINK, GUMBO_TAG_CANVAS,  GUMBO_TAG_OUTPUT,
                   GUMBO_TAG_PROGRESS, GUMBO_TAG_METER});
}

// Start tags that close an open P and open a block; their end tags close
// implied elements first.
bool IsBlock(GumboTag t) {
  return InSet(t, {GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
                   GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,    GUMBO_TAG_DL,         GUMBO_TAG_FIELDSET,
                   GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
                   GUMBO_TAG_MENU,       GUMBO_TAG_NAV,     GUMBO_TAG_OL,     GUMBO_TAG_SECTION,    GUMBO_TAG_SUMMARY,
                   GUMBO_TAG_UL});
}

bool IsHeading(GumboTag t) { return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6; }

bool IsVoidInBody(GumboTag t) {
  return InSet(t, {GUMBO_TAG_AREA, GUMBO_TAG_BR, GUMBO_TAG_EMBED, GUMBO_TAG_IMG, GUMBO_TAG_KEYGEN, GUMBO_TAG_WBR,
                   GUMBO_TAG_INPUT, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK});
}

bool IsHeadVoid(GumboTag t) {
  return InSet(t, {GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META});
}

bool IsImplied(GumboTag t) { return InSet(t, {GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_P}); }

bool IsRowGroup(GumboTag t) { return t == GUMBO_TAG_TBODY || t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TFOOT; }

// Current nodes that send other content before their table.
bool IsTableish(GumboTag t) { return t == GUMBO_TAG_TABLE || IsRowGroup(t) || t == GUMBO_TAG_TR; }

// Tags with rules of their own in a table, wherever the current node is.
bool IsTableStructure(GumboTag t) {
  return IsTableish(t) ||
         InSet(t, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_FORM,
                   GUMBO_TAG_INPUT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE});
}

// gumbo_tagn_enum, remembered: a page names few tags many times.
GumboTag TagEnum(const std::string &lower) {
  struct Slot {
    char name[15];
    uint8_t length; // 0: empty
    GumboTag tag;
  };
  thread_local Slot slots[256];
  const size_t len = lower.size();
  if (len == 0 || len > sizeof(Slot::name))
    return gumbo_tagn_enum(lower.data(), unsigned(len));
  Slot &slot = slots[(len * 31 + uint8_t(lower[0]) * 7 + uint8_t(lower[len - 1])) & 255];
  if (slot.length == len && std::memcmp(slot.name, lower.data(), len) == 0)
    return slot.tag;
  slot.tag = gumbo_tagn_enum(lower.data(), unsigned(len));
  std::memcpy(slot.name, lower.data(), len);
  slot.length = uint8_t(len);
  return slot.tag;
}

enum class Ctx : uint8_t { Body, Table, RowGroup, Row, Cell };

enum class Raw { None, Script, RawText, RcData };

struct Attr {
  std::string name, value;
};

struct Token {
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  const char *name = nullptr;
  size_t nameLen = 0;
  bool selfClosing = false;
  size_t attrCount = 0;
  std::vector<Attr> attrs;
};

struct Open {
  GumboNode *node;
  GumboTag tag;
  Ctx ctx;
  bool formatting; // in the list of active formatting elements
  const char *name;
  size_t nameLen;
};

class Builder {
public:
  Builder(const GumboOptions &o, const char *s, size_t n) : o(o), s(s), n(n) {}

  GumboOutput *Run() {
    bool hasCr = false;
    if (!PlainUtf8(s, n, hasCr))
      return nullptr;
    if (hasCr) {
      norm.reserve(n);
      for (size_t k = 0; k < n; ++k) {
        if (s[k] == '\r') {
          norm += '\n';
          if (k + 1 < n && s[k + 1] == '\n')
            ++k;
        } else {
          norm += s[k];
        }
      }
      s = norm.data();
      n = norm.size();
    }
    doc = NewNode(GUMBO_NODE_DOCUMENT);
    doc->index_within_parent = size_t(-1); // as the parser leaves it
    doc->v.document.children = kGumboEmptyVector;
    doc->v.document.name = "";
    doc->v.document.public_identifier = "";
    doc->v.document.system_identifier = "";
    if (!Tokens() || !Eof())
      return nullptr;
    auto *out = static_cast<GumboOutput *>(Alloc(sizeof(GumboOutput)));
    out->document = doc;
    out->root = html;
    out->errors = kGumboEmptyVector;
    return out;
  }

private:
  enum Mode { Initial, BeforeHtml, BeforeHead, InHead, AfterHead, Body, AfterBody, AfterAfterBody };
  enum class Quirks { No, Yes, Unknown };

  void *Alloc(size_t size) { return o.allocator(o.userdata, size); }

  char *Copy(const char *p, size_t len) {
    char *c = static_cast<char *>(Alloc(len + 1));
    std::memcpy(c, p, len);
    c[len] = 0;
    return c;
  }

  GumboNode *NewNode(GumboNodeType type) {
    auto *node = static_cast<GumboNode *>(Alloc(sizeof(GumboNode)));
    std::memset(node, 0, sizeof(GumboNode));
    node->type = type;
    return node;
  }

  void Push(GumboVector &v, void *item) {
    if (v.length == v.capacity) {
      const unsigned cap = v.capacity ? v.capacity * 2 : 4;
      void **data = static_cast<void **>(Alloc(cap * sizeof(void *)));
      if (v.length)
        std::memcpy(data, v.data, v.length * sizeof(void *));
      if (v.data)
        o.deallocator(o.userdata, v.data);
      v.data = data;
      v.capacity = cap;
    }
    v.data[v.length++] = item;
  }

  static GumboVector &Children(GumboNode *parent) {
    return parent->type == GUMBO_NODE_DOCUMENT ? parent->v.document.children : parent->v.element.children;
  }

  void Append(GumboNode *parent, GumboNode *child) {
    GumboVector &kids = Children(parent);
    child->parent = parent;
    child->index_within_parent = kids.length;
    Push(kids, child);
  }

  GumboNode *Current() const { return stack.back().node; }
  GumboTag CurrentTag() const { return stack.back().tag; }
  Ctx CurrentCtx() const { return stack.empty() ? Ctx::Body : stack.back().ctx; }

  // --- text ---------------------------------------------------------------

  void AddText(const char *p, size_t len) {
    if (!len)
      return;
    if (!pendingText && !AllSpace(p, len))
      pendingText = true;
    pending.append(p, len);
  }

  void Flush() {
    if (pending.empty())
      return;
    GumboNode *t = NewNode(pendingText ? GUMBO_NODE_TEXT : GUMBO_NODE_WHITESPACE);
    t->v.text.text = Copy(pending.data(), pending.size());
    t->v.text.original_text = kGumboEmptyString;
    Append(Current(), t);
    pending.clear();
    pendingText = false;
  }

  // Character tokens in the current insertion mode.
  bool Characters(const char *p, size_t len) {
    size_t k = 0;
    if (ignoreLf) {
      ignoreLf = false;
      if (len && p[0] == '\n')
        k = 1;
    }
    while (k < len) {
      switch (mode) {
      case Initial:
      case BeforeHtml:
      case BeforeHead:
        while (k < len && IsSpace(p[k]))
          ++k;
        if (k < len && !Imply())
          return false;
        break;
      case InHead:
      case AfterHead: {
        size_t e = k;
        while (e < len && IsSpace(p[e]))
          ++e;
        AddText(p + k, e - k);
        k = e;
        if (k < len && !Imply())
          return false;
        break;
      }
      case Body: {
        const Ctx c = CurrentCtx();
        if ((c == Ctx::Table || c == Ctx::RowGroup || c == Ctx::Row) && IsTableish(CurrentTag())) {
          if (!AllSpace(p + k, len - k))
            return false; // text before the table
        }
        AddText(p + k, len - k);
        k = len;
        break;
      }
      case AfterBody:
      case AfterAfterBody:
        if (!AllSpace(p + k, len - k))
          return false;
        AddText(p + k, len - k);
        k = len;
        break;
      }
    }
    return true;
  }

  // The step the insertion mode takes for "anything else" before the body.
  bool Imply() {
    switch (mode) {
    case Initial: // no doctype
      quirks = Quirks::Yes;
      mode = BeforeHtml;
      return true;
    case BeforeHtml:
      html = Element(GUMBO_TAG_HTML);
      Append(doc, html);
      PushOpen(html, GUMBO_TAG_HTML);
      mode = BeforeHead;
      return true;
    case BeforeHead:
      Insert(Element(GUMBO_TAG_HEAD), GUMBO_TAG_HEAD);
      mode = InHead;
      return true;
    case InHead:
      Pop();
      mode = AfterHead;
      return true;
    case AfterHead: {
      GumboNode *body = Element(GUMBO_TAG_BODY);
      Insert(body, GUMBO_TAG_BODY);
      mode = Body;
      return true;
    }
    default: return false;
    }
  }

  // --- the tree -----------------------------------------------------------

  GumboNode *Element(GumboTag tag) {
    GumboNode *e = NewNode(GUMBO_NODE_ELEMENT);
    e->v.element.children = kGumboEmptyVector;
    e->v.element.tag = tag;
    e->v.element.tag_namespace = GUMBO_NAMESPACE_HTML;
    e->v.element.original_tag = kGumboEmptyString;
    e->v.element.original_end_tag = kGumboEmptyString;
    e->v.element.attributes = kGumboEmptyVector;
    return e;
  }

  GumboNode *Element(const Token &t) {
    GumboNode *e = Element(t.tag);
    for (size_t k = 0; k < t.attrCount; ++k) {
      const Attr &a = t.attrs[k];
      auto *attr = static_cast<GumboAttribute *>(Alloc(sizeof(GumboAttribute)));
      std::memset(attr, 0, sizeof(GumboAttribute));
      attr->attr_namespace = GUMBO_ATTR_NAMESPACE_NONE;
      attr->name = Copy(a.name.data(), a.name.size());
      attr->value = Copy(a.value.data(), a.value.size());
      attr->original_name = kGumboEmptyString;
      attr->original_value = kGumboEmptyString;
      Push(e->v.element.attributes, attr);
    }
    return e;
  }

  void PushOpen(GumboNode *node, GumboTag tag, const char *name = nullptr, size_t nameLen = 0) {
    Ctx c = CurrentCtx();
    if (tag == GUMBO_TAG_TABLE)
      c = Ctx::Table;
    else if (IsRowGroup(tag))
      c = Ctx::RowGroup;
    else if (tag == GUMBO_TAG_TR)
      c = Ctx::Row;
    else if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH)
      c = Ctx::Cell;
    stack.push_back({node, tag, c, false, name, nameLen});
  }

  // Where an element goes: into the current node, or for content in a table
  // that has no place there, before the table ("foster parenting").
  void Place(GumboNode *node) {
    if (!foster || !IsTableish(CurrentTag())) {
      Append(Current(), node);
      return;
    }
    size_t k = stack.size();
    while (stack[--k].tag != GUMBO_TAG_TABLE) {
    }
    const GumboNode *table = stack[k].node;
    GumboNode *parent = table->parent;
    GumboVector &kids = Children(parent);
    const size_t at = table->index_within_parent;
    Push(kids, nullptr);
    for (size_t m = kids.length - 1; m > at; --m) {
      kids.data[m] = kids.data[m - 1];
      static_cast<GumboNode *>(kids.data[m])->index_within_parent = m;
    }
    kids.data[at] = node;
    node->parent = parent;
    node->index_within_parent = at;
  }

  void Insert(GumboNode *node, GumboTag tag, const char *name = nullptr, size_t nameLen = 0) {
    Flush();
    Place(node);
    PushOpen(node, tag, name, nameLen);
  }

  GumboNode *InsertToken(const Token &t) {
    GumboNode *e = Element(t);
    Insert(e, t.tag, t.name, t.nameLen);
    return e;
  }

  void InsertVoid(const Token &t) {
    Flush();
    Place(Element(t));
  }

  bool InTableMode() const {
    const Ctx c = CurrentCtx();
    return c == Ctx::Table || c == Ctx::RowGroup || c == Ctx::Row;
  }

  // Content a table has no place for, by the body's rules, with elements
  // put before the table while a table part is the current node.
  bool FosterStart(const Token &t) {
    if (IsTableStructure(t.tag) || t.tag == GUMBO_TAG_TITLE)
      return false;
    foster = true;
    const bool ok = BodyStart(t);
    foster = false;
    return ok;
  }

  void Pop() {
    Flush();
    stack.pop_back();
  }

  // Pops up to and including the topmost element of the tag; gives up where
  // that would leave an active formatting element behind.
  bool PopUntil(GumboTag tag) {
    while (stack.size() > 1) {
      const Open top = stack.back();
      if (top.formatting)
        return false;
      Pop();
      if (top.tag == tag)
        return true;
    }
    return false;
  }

  void PopImplied(GumboTag except = GUMBO_TAG_LAST) {
    while (IsImplied(CurrentTag()) && CurrentTag() != except)
      Pop();
  }

  bool PInButtonScope() const {
    for (size_t k = stack.size(); k-- > 0;) {
      const GumboTag t = stack[k].tag;
      if (t == GUMBO_TAG_P)
        return true;
      if (t == GUMBO_TAG_HTML || t == GUMBO_TAG_TABLE || t == GUMBO_TAG_TD || t == GUMBO_TAG_TH)
        return false;
    }
    return false;
  }

  bool CloseP() {
    if (!PInButtonScope())
      return true;
    PopImplied(GUMBO_TAG_P);
    return PopUntil(GUMBO_TAG_P);
  }

  // An LI, DD or DT start tag closes the open item of its kind.
  bool ListItem(const Token &t) {
    const bool li = t.tag == GUMBO_TAG_LI;
    for (size_t k = stack.size(); k-- > 0;) {
      const GumboTag n = stack[k].tag;
      if (li ? n == GUMBO_TAG_LI : (n == GUMBO_TAG_DD || n == GUMBO_TAG_DT)) {
        PopImplied(n);
        if (!PopUntil(n))
          return false;
        break;
      }
      if (n == GUMBO_TAG_ADDRESS || n == GUMBO_TAG_DIV || n == GUMBO_TAG_P || IsOrdinary(n) || IsFormatting(n))
        continue;
      break; // a special element
    }
    if (!CloseP())
      return false;
    InsertToken(t);
    return true;
  }

  bool PushFormatting(const Token &t) {
    int same = 0;
    for (size_t k = afe.size(); k-- > 0 && afe[k] != GUMBO_TAG_LAST;)
      if (afe[k] == t.tag && ++same >= 3)
        return false; // the parser would drop the earliest of them
    InsertToken(t);
    afe.push_back(t.tag);
    stack.back().formatting = true;
    return true;
  }

  bool AfeHasAfterMarker(GumboTag tag) const {
    for (size_t k = afe.size(); k-- > 0 && afe[k] != GUMBO_TAG_LAST;)
      if (afe[k] == tag)
        return true;
    return false;
  }

  void CloseCell() {
    PopImplied();
    while (stack.back().tag != GUMBO_TAG_TD && stack.back().tag != GUMBO_TAG_TH)
      Pop();
    Pop();
    while (!afe.empty()) {
      const GumboTag t = afe.back();
      afe.pop_back();
      if (t == GUMBO_TAG_LAST)
        break;
    }
  }

  bool InTableScope(GumboTag tag) const {
    for (size_t k = stack.size(); k-- > 0;) {
      if (stack[k].tag == tag)
        return true;
      if (stack[k].tag == GUMBO_TAG_TABLE || stack[k].tag == GUMBO_TAG_HTML)
        return false;
    }
    return false;
  }

  // --- tokens in the insertion modes --------------------------------------

  bool StartTag(const Token &t) {
    ignoreLf = false;
    raw = Raw::None;
    for (;;) {
      switch (mode) {
      case Initial: Imply(); continue;
      case BeforeHead:
        if (t.tag == GUMBO_TAG_HTML)
          return false;
        if (t.tag == GUMBO_TAG_HEAD) {
          InsertToken(t);
          mode = InHead;
          return true;
        }
        Imply();
        continue;
      case BeforeHtml:
        if (t.tag == GUMBO_TAG_HTML) {
          html = Element(t);
          Append(doc, html);
          PushOpen(html, GUMBO_TAG_HTML);
          mode = BeforeHead;
          return true;
        }
        Imply();
        continue;
      case InHead:
        if (IsHeadVoid(t.tag)) {
          InsertVoid(t);
          return true;
        }
        if (t.tag == GUMBO_TAG_TITLE || t.tag == GUMBO_TAG_STYLE || t.tag == GUMBO_TAG_SCRIPT)
          return RawElement(t);
        if (InSet(t.tag, {GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEMPLATE}))
          return false;
        Imply();
        continue;
      case AfterHead:
        if (t.tag == GUMBO_TAG_BODY) {
          InsertToken(t);
          mode = Body;
          return true;
        }
        if (IsHeadVoid(t.tag) ||
            InSet(t.tag, {GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_FRAMESET, GUMBO_TAG_TITLE, GUMBO_TAG_STYLE,
                          GUMBO_TAG_SCRIPT, GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEMPLATE}))
          return false;
        Imply();
        continue;
      case Body: {
        if (t.tag == GUMBO_TAG_SCRIPT || t.tag == GUMBO_TAG_STYLE)
          return RawElement(t); // in every table context as well
        if (InTableMode() && !IsTableish(CurrentTag()))
          return FosterStart(t); // in an element put before the table
        switch (CurrentCtx()) {
        case Ctx::Table:
          if (CurrentTag() != GUMBO_TAG_TABLE)
            return false;
          if (IsRowGroup(t.tag)) {
            InsertToken(t);
            return true;
          }
          if (t.tag == GUMBO_TAG_TR || t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH) {
            Insert(Element(GUMBO_TAG_TBODY), GUMBO_TAG_TBODY);
            continue;
          }
          return FosterStart(t);
        case Ctx::RowGroup:
          if (!IsRowGroup(CurrentTag()))
            return false;
          if (t.tag == GUMBO_TAG_TR) {
            InsertToken(t);
            return true;
          }
          if (t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH) {
            Insert(Element(GUMBO_TAG_TR), GUMBO_TAG_TR);
            continue;
          }
          if (IsRowGroup(t.tag)) {
            Pop();
            continue;
          }
          return FosterStart(t);
        case Ctx::Row:
          if (CurrentTag() != GUMBO_TAG_TR)
            return false;
          if (t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH) {
            InsertToken(t);
            afe.push_back(GUMBO_TAG_LAST); // a marker
            return true;
          }
          if (t.tag == GUMBO_TAG_TR || IsRowGroup(t.tag)) {
            Pop();
            continue;
          }
          return FosterStart(t);
        case Ctx::Cell:
          if (t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH || t.tag == GUMBO_TAG_TR || IsRowGroup(t.tag)) {
            CloseCell();
            continue;
          }
          return BodyStart(t);
        case Ctx::Body: return BodyStart(t);
        }
        return false;
      }
      default: return false;
      }
    }
  }

  bool RawElement(const Token &t) {
    if (t.selfClosing)
      return false;
    InsertToken(t);
    raw = t.tag == GUMBO_TAG_SCRIPT ? Raw::Script : t.tag == GUMBO_TAG_TITLE ? Raw::RcData : Raw::RawText;
    return true;
  }

  bool BodyStart(const Token &t) {
    const GumboTag tag = t.tag;
    if (IsHeadVoid(tag)) {
      InsertVoid(t);
      return true;
    }
    if (tag == GUMBO_TAG_TITLE)
      return RawElement(t);
    if (t.selfClosing && !IsVoidInBody(tag) && tag != GUMBO_TAG_HR)
      return false;
    if (IsBlock(tag) || tag == GUMBO_TAG_P) {
      if (!CloseP())
        return false;
      InsertToken(t);
      return true;
    }
    if (IsHeading(tag)) {
      if (!CloseP())
        return false;
      if (IsHeading(CurrentTag()))
        Pop();
      InsertToken(t);
      return true;
    }
    if (tag == GUMBO_TAG_PRE) {
      if (!CloseP())
        return false;
      InsertToken(t);
      ignoreLf = true;
      return true;
    }
    if (tag == GUMBO_TAG_FORM) {
      if (formOpen || !CloseP())
        return false;
      InsertToken(t);
      formOpen = true;
      return true;
    }
    if (tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT)
      return ListItem(t);
    if (tag == GUMBO_TAG_A) {
      if (AfeHasAfterMarker(GUMBO_TAG_A))
        return false;
      return PushFormatting(t);
    }
    if (tag == GUMBO_TAG_NOBR) {
      for (const Open &e : stack)
        if (e.tag == GUMBO_TAG_NOBR)
          return false;
      return PushFormatting(t);
    }
    if (IsFormatting(tag))
      return PushFormatting(t);
    if (tag == GUMBO_TAG_TABLE) {
      if (quirks != Quirks::Yes && PInButtonScope()) {
        if (quirks == Quirks::Unknown || !CloseP())
          return false;
      }
      InsertToken(t);
      return true;
    }
    if (IsVoidInBody(tag)) {
      InsertVoid(t);
      return true;
    }
    if (tag == GUMBO_TAG_HR) {
      if (!CloseP())
        return false;
      InsertVoid(t);
      return true;
    }
    if (IsOrdinary(tag)) {
      InsertToken(t);
      return true;
    }
    return false;
  }

  bool EndTag(const Token &t) {
    ignoreLf = false;
    const GumboTag tag = t.tag;
    const bool ends = tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_BR;
    for (;;) {
      switch (mode) {
      case Initial:
      case BeforeHtml:
      case BeforeHead:
        if (!ends)
          return false;
        Imply();
        continue;
      case InHead:
        if (tag == GUMBO_TAG_HEAD) {
          Pop();
          mode = AfterHead;
          return true;
        }
        if (!ends)
          return false;
        Imply();
        continue;
      case AfterHead:
        if (tag != GUMBO_TAG_BODY && tag != GUMBO_TAG_HTML)
          return false;
        Imply();
        continue;
      case Body:
        if (InTableMode() && !IsTableish(CurrentTag())) { // in an element put before the table
          if (IsTableStructure(tag) || tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML)
            return false;
          return BodyEnd(t);
        }
        switch (CurrentCtx()) {
        case Ctx::Table:
          if (tag != GUMBO_TAG_TABLE || CurrentTag() != GUMBO_TAG_TABLE)
            return false;
          Pop();
          return true;
        case Ctx::RowGroup:
          if (!IsRowGroup(CurrentTag()))
            return false;
          if (tag == CurrentTag()) {
            Pop();
            return true;
          }
          if (tag != GUMBO_TAG_TABLE)
            return false;
          Pop();
          continue;
        case Ctx::Row:
          if (CurrentTag() != GUMBO_TAG_TR)
            return false;
          if (tag == GUMBO_TAG_TR) {
            Pop();
            return true;
          }
          if (tag == GUMBO_TAG_TABLE || (IsRowGroup(tag) && InTableScope(tag))) {
            Pop();
            continue;
          }
          return false;
        case Ctx::Cell:
          if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
            if (!InTableScope(tag))
              return false;
            CloseCell();
            return true;
          }
          if (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TR || IsRowGroup(tag)) {
            if (!InTableScope(tag))
              return false;
            CloseCell();
            continue;
          }
          if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML)
            return false;
          return BodyEnd(t);
        case Ctx::Body: return BodyEnd(t);
        }
        return false;
      case AfterBody:
        if (tag != GUMBO_TAG_HTML)
          return false;
        mode = AfterAfterBody;
        return true;
      default: return false;
      }
    }
  }

  bool BodyEnd(const Token &t) {
    const GumboTag tag = t.tag;
    if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML) {
      mode = AfterBody;
      return tag == GUMBO_TAG_BODY || EndTag(t);
    }
    if (IsBlock(tag) || tag == GUMBO_TAG_PRE || IsHeading(tag) || tag == GUMBO_TAG_FORM) {
      PopImplied();
      if (CurrentTag() != tag)
        return false;
      if (tag == GUMBO_TAG_FORM) {
        // the parser takes the form off the stack without ending the text
        // before it, which goes to the next node that takes text
        stack.pop_back();
        formOpen = false;
        return true;
      }
      Pop();
      return true;
    }
    if (tag == GUMBO_TAG_P || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) {
      PopImplied(tag);
      if (CurrentTag() != tag)
        return false;
      Pop();
      return true;
    }
    if (IsFormatting(tag)) {
      if (CurrentTag() != tag || !stack.back().formatting)
        return false;
      Pop();
      for (size_t k = afe.size(); k-- > 0;)
        if (afe[k] == tag) {
          afe.erase(afe.begin() + long(k));
          break;
        }
      return true;
    }
    if (IsOrdinary(tag)) {
      const Open &top = stack.back();
      if (top.tag != tag)
        return false;
      if (tag == GUMBO_TAG_UNKNOWN) {
        if (top.nameLen != t.nameLen)
          return false;
        for (size_t k = 0; k < t.nameLen; ++k)
          if (Lower(top.name[k]) != Lower(t.name[k]))
            return false;
      }
      Pop();
      return true;
    }
    return false;
  }

  bool Comment(const char *p, size_t len) {
    ignoreLf = false;
    GumboNode *c = NewNode(GUMBO_NODE_COMMENT);
    c->v.text.text = Copy(p, len);
    c->v.text.original_text = kGumboEmptyString;
    Flush();
    switch (mode) {
    case Initial:
    case BeforeHtml:
    case AfterAfterBody: Append(doc, c); break;
    case AfterBody: Append(html, c); break;
    default: Append(Current(), c); break;
    }
    return true;
  }

  bool Eof() {
    if (raw != Raw::None)
      return false;
    while (mode < Body)
      Imply();
    Flush();
    return true;
  }

  // --- the tokenizer ------------------------------------------------------

  // A character reference at s[i] == '&'; appends its text to out, or the
  // ampersand where it starts none. False where the parser might read it
  // otherwise.
  bool CharRef(std::string &out, bool &space, bool inAttribute = false) {
    space = false;
    const size_t at = i + 1;
    if (at >= n) {
      out += '&';
      ++i;
      return true;
    }
    const char c = s[at];
    if (c == '#') {
      size_t k = at + 1;
      const bool hex = k < n && (s[k] == 'x' || s[k] == 'X');
      if (hex)
        ++k;
      uint32_t code = 0;
      const size_t first = k;
      while (k < n && k - first < 8) {
        const char d = s[k];
        if (d >= '0' && d <= '9')
          code = code * (hex ? 16 : 10) + uint32_t(d - '0');
        else if (hex && Lower(d) >= 'a' && Lower(d) <= 'f')
          code = code * 16 + uint32_t(Lower(d) - 'a' + 10);
        else
          break;
        ++k;
      }
      if (k == first || k >= n || s[k] != ';' || !PlainCode(code))
        return false;
      space = IsSpace(char(code)) && code < 0x80;
      PutUtf8(code, out);
      i = k + 1;
      return true;
    }
    if (!IsAlnum(c)) {
      out += '&';
      ++i;
      return true;
    }
    size_t k = at;
    while (k < n && IsAlnum(s[k]))
      ++k;
    if (inAttribute && k < n && s[k] == '=') {
      // "&name=" in a value stays as it stands (query strings)
      out.append(s + i, k - i);
      i = k;
      return true;
    }
    if (k >= n || s[k] != ';')
      return false;
    const size_t len = k - at;
    for (const Named &r : NamedRefs)
      if (std::strlen(r.name) == len && std::memcmp(r.name, s + at, len) == 0) {
        PutUtf8(r.code, out);
        i = k + 1;
        return true;
      }
    return false;
  }

  bool Tokens() {
    while (i < n) {
      const char c = s[i];
      if (c == '<') {
        if (!Markup())
          return false;
        if (raw != Raw::None && !RawContent())
          return false;
        continue;
      }
      if (c == '&') {
        ref.clear();
        bool space;
        if (!CharRef(ref, space) || space || !Characters(ref.data(), ref.size()))
          return false;
        continue;
      }
      const size_t start = i;
      while (i < n && s[i] != '<' && s[i] != '&')
        ++i;
      if (!Characters(s + start, i - start))
        return false;
    }
    return true;
  }

  // The text of a SCRIPT, STYLE or TITLE element up to its end tag.
  bool RawContent() {
    const Raw kind = raw;
    raw = Raw::None;
    const GumboTag tag = CurrentTag();
    const char *name = gumbo_normalized_tagname(tag);
    const size_t nameLen = std::strlen(name);
    size_t k = i;
    for (;;) {
      const void *lt = std::memchr(s + k, '<', n - k);
      if (!lt)
        return false;
      k = size_t(static_cast<const char *>(lt) - s);
      if (kind == Raw::Script && k + 3 < n && s[k + 1] == '!' && s[k + 2] == '-' && s[k + 3] == '-')
        return false; // escaped script data
      if (k + 2 + nameLen < n && s[k + 1] == '/') {
        bool same = true;
        for (size_t m = 0; m < nameLen && same; ++m)
          same = Lower(s[k + 2 + m]) == name[m];
        const char after = s[k + 2 + nameLen];
        if (same && (IsSpace(after) || after == '/' || after == '>')) {
          if (after != '>')
            return false;
          break;
        }
      }
      ++k;
    }
    if (kind == Raw::RcData) {
      while (i < k) {
        if (s[i] == '&') {
          bool space;
          if (!CharRef(pending, space) || space || i > k)
            return false;
          pendingText = true;
          continue;
        }
        const size_t start = i;
        while (i < k && s[i] != '&')
          ++i;
        AddText(s + start, i - start);
      }
    } else {
      AddText(s + i, k - i);
    }
    i = k + 3 + nameLen;
    Pop();
    return true;
  }

  bool Markup() {
    const size_t at = i + 1;
    if (at >= n)
      return false;
    const char c = s[at];
    if (IsAlpha(c))
      return Tag(false);
    if (c == '/') {
      if (at + 1 < n && IsAlpha(s[at + 1])) {
        ++i;
        return Tag(true);
      }
      return false;
    }
    if (c == '!') {
      if (n - at >= 3 && s[at + 1] == '-' && s[at + 2] == '-') {
        const size_t from = at + 3;
        if (from < n && (s[from] == '>' || (s[from] == '-' && from + 1 < n && s[from + 1] == '>')))
          return false;
        size_t k = from;
        for (;;) {
          const void *d = std::memchr(s + k, '-', n - k);
          if (!d)
            return false;
          k = size_t(static_cast<const char *>(d) - s);
          if (k + 2 < n && s[k + 1] == '-' && (s[k + 2] == '>' || s[k + 2] == '!')) {
            if (s[k + 2] == '!')
              return false;
            break;
          }
          if (k + 1 >= n)
            return false;
          ++k;
        }
        i = k + 3;
        return Comment(s + from, k - from);
      }
      return Doctype();
    }
    if (c == '?') { // a processing instruction is a comment up to the next ">"
      const void *gt = std::memchr(s + at, '>', n - at);
      if (!gt)
        return false;
      const size_t end = size_t(static_cast<const char *>(gt) - s);
      i = end + 1;
      return Comment(s + at, end - at);
    }
    // a "<" that starts no tag is text
    i = at;
    return Characters("<", 1);
  }

  bool Doctype() {
    static const char word[] = "doctype";
    size_t k = i + 2;
    for (size_t m = 0; m < 7; ++m, ++k)
      if (k >= n || Lower(s[k]) != word[m])
        return false;
    if (mode != Initial)
      return false;
    if (k >= n || !IsSpace(s[k]))
      return false;
    while (k < n && IsSpace(s[k]))
      ++k;
    std::string name, pub, sys;
    while (k < n && !IsSpace(s[k]) && s[k] != '>')
      name += Lower(s[k++]);
    while (k < n && IsSpace(s[k]))
      ++k;
    bool hasPub = false, hasSys = false;
    auto quoted = [&](std::string &into) {
      if (k >= n || (s[k] != '"' && s[k] != '\''))
        return false;
      const char q = s[k++];
      while (k < n && s[k] != q && s[k] != '>')
        into += s[k++];
      if (k >= n || s[k] != q)
        return false;
      ++k;
      while (k < n && IsSpace(s[k]))
        ++k;
      return true;
    };
    auto keyword = [&](const char *w) {
      const size_t len = std::strlen(w);
      if (n - k < len + 1)
        return false;
      for (size_t m = 0; m < len; ++m)
        if (Lower(s[k + m]) != w[m])
          return false;
      if (!IsSpace(s[k + len]))
        return false;
      k += len;
      while (k < n && IsSpace(s[k]))
        ++k;
      return true;
    };
    if (k < n && s[k] != '>') {
      if (keyword("public")) {
        if (!quoted(pub))
          return false;
        hasPub = true;
        if (k < n && s[k] != '>') {
          if (!quoted(sys))
            return false;
          hasSys = true;
        }
      } else if (keyword("system")) {
        if (!quoted(sys))
          return false;
        hasSys = true;
      } else {
        return false;
      }
    }
    if (k >= n || s[k] != '>' || name != "html")
      return false;
    i = k + 1;
    // This system identifier means quirks mode whatever the public one says.
    const bool quirksSystem = hasSys && sys == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd";
    if (quirksSystem)
      quirks = Quirks::Unknown;
    else if (!hasPub && (!hasSys || sys == "about:legacy-compat"))
      quirks = Quirks::No;
    else if (hasPub && (pub == "-//W3C//DTD XHTML 1.0 Strict//EN" || pub == "-//W3C//DTD XHTML 1.1//EN" ||
                        pub == "-//W3C//DTD HTML 4.01//EN" || pub == "-//W3C//DTD XHTML 1.0 Transitional//EN" ||
                        (hasSys && pub == "-//W3C//DTD HTML 4.01 Transitional//EN")))
      quirks = Quirks::No; // limited quirks at most, which builds the same tree
    else
      quirks = Quirks::Unknown;
    doc->v.document.has_doctype = true;
    doc->v.document.name = Copy(name.data(), name.size());
    doc->v.document.public_identifier = Copy(pub.data(), pub.size());
    doc->v.document.system_identifier = Copy(sys.data(), sys.size());
    mode = BeforeHtml;
    return true;
  }

  bool Tag(bool end) {
    Token &t = token;
    size_t k = i + 1;
    t.name = s + k;
    while (k < n && !IsSpace(s[k]) && s[k] != '/' && s[k] != '>')
      ++k;
    t.nameLen = size_t(s + k - t.name);
    tagName.assign(t.name, t.nameLen);
    for (char &ch : tagName)
      ch = Lower(ch);
    t.tag = TagEnum(tagName);
    t.selfClosing = false;
    t.attrCount = 0;
    for (;;) {
      while (k < n && IsSpace(s[k]))
        ++k;
      if (k >= n)
        return false;
      if (s[k] == '>') {
        ++k;
        break;
      }
      if (s[k] == '/') {
        if (k + 1 < n && s[k + 1] == '>') {
          t.selfClosing = true;
          k += 2;
          break;
        }
        return false;
      }
      if (end)
        return false; // attributes on an end tag
      const char first = s[k];
      if (first == '"' || first == '\'' || first == '<' || first == '=')
        return false;
      if (t.attrCount == t.attrs.size())
        t.attrs.emplace_back();
      Attr &a = t.attrs[t.attrCount];
      a.name.clear();
      a.value.clear();
      const size_t nameStart = k;
      while (k < n && !IsSpace(s[k]) && s[k] != '/' && s[k] != '>' && s[k] != '=') {
        const char ch = s[k++];
        if (ch == '"' || ch == '\'' || ch == '<')
          return false;
      }
      a.name.assign(s + nameStart, k - nameStart);
      for (char &ch : a.name)
        ch = Lower(ch);
      while (k < n && IsSpace(s[k]))
        ++k;
      if (k < n && s[k] == '=') {
        ++k;
        while (k < n && IsSpace(s[k]))
          ++k;
        if (k >= n)
          return false;
        const char q = s[k];
        if (q == '"' || q == '\'') {
          ++k;
          while (k < n && s[k] != q) {
            if (s[k] == '&') {
              i = k;
              bool space;
              if (!CharRef(a.value, space, true))
                return false;
              k = i;
            } else {
              const size_t from = k;
              while (k < n && s[k] != q && s[k] != '&')
                ++k;
              a.value.append(s + from, k - from);
            }
          }
          if (k >= n)
            return false;
          ++k;
          if (k < n && !IsSpace(s[k]) && s[k] != '/' && s[k] != '>')
            return false;
        } else {
          if (q == '>')
            return false;
          while (k < n && !IsSpace(s[k]) && s[k] != '>') {
            const char ch = s[k];
            if (ch == '"' || ch == '\'' || ch == '<' || ch == '=' || ch == '`')
              return false;
            if (ch == '&') {
              i = k;
              bool space;
              if (!CharRef(a.value, space, true))
                return false;
              k = i;
            } else {
              a.value += ch;
              ++k;
            }
          }
        }
      }
      // Without its error list the parser mends a repeated name wrongly
      // (it may join it to the next one).
      for (size_t m = 0; m < t.attrCount; ++m)
        if (t.attrs[m].name == a.name)
          return false;
      ++t.attrCount;
    }
    i = k;
    if (end)
      return !t.selfClosing && EndTag(t);
    if (t.selfClosing && !IsVoidInBody(t.tag) && !IsHeadVoid(t.tag) && t.tag != GUMBO_TAG_HR)
      return false;
    return StartTag(t);
  }

  const GumboOptions &o;
  const char *s;
  size_t n;
  size_t i = 0;
  std::string norm, pending, ref, tagName;
  bool pendingText = false;
  GumboNode *doc = nullptr, *html = nullptr;
  std::vector<Open> stack;
  std::vector<GumboTag> afe; // GUMBO_TAG_LAST marks a cell
  Mode mode = Initial;
  Quirks quirks = Quirks::Yes;
  Raw raw = Raw::None;
  bool ignoreLf = false, formOpen = false, foster = false;
  Token token;
};

} // namespace

GumboOutput *QuickTreeParse(const GumboOptions &options, const char *source, size_t length) {
  Builder b(options, source, length);
  return b.Run();
}

namespace {

const GumboVector &KidsOf(const GumboNode *n) {
  return n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
}

bool HasKids(const GumboNode *n) {
  return n->type == GUMBO_NODE_DOCUMENT || n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

} // namespace

bool SameGumboTree(const GumboOutput *a, const GumboOutput *b, std::string *where) {
  auto differ = [&](const std::string &what) {
    if (where)
      *where = what;
    return false;
  };
  if (!a || !b)
    return differ("no tree");
  if ((a->root == nullptr) != (b->root == nullptr) || (a->root && a->root->parent != a->document) ||
      (b->root && b->root->parent != b->document))
    return differ("root");
  std::vector<std::pair<const GumboNode *, const GumboNode *>> todo{{a->document, b->document}};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x->type != y->type)
      return differ("node type " + std::to_string(x->type) + " / " + std::to_string(y->type));
    if (x->index_within_parent != y->index_within_parent)
      return differ("index within parent");
    if (!HasKids(x)) {
      if (std::strcmp(x->v.text.text, y->v.text.text) != 0)
        return differ(std::string("text \"") + x->v.text.text + "\" / \"" + y->v.text.text + "\"");
      continue;
    }
    if (x->type != GUMBO_NODE_DOCUMENT) {
      const GumboElement &e = x->v.element, &f = y->v.element;
      if (e.tag != f.tag || e.tag_namespace != f.tag_namespace)
        return differ(std::string("tag ") + gumbo_normalized_tagname(e.tag) + " / " + gumbo_normalized_tagname(f.tag));
      if (e.attributes.length != f.attributes.length)
        return differ(std::string("attribute count of ") + gumbo_normalized_tagname(e.tag));
      for (unsigned k = 0; k < e.attributes.length; ++k) {
        const auto *p = static_cast<const GumboAttribute *>(e.attributes.data[k]);
        const auto *q = static_cast<const GumboAttribute *>(f.attributes.data[k]);
        if (std::strcmp(p->name, q->name) != 0 || std::strcmp(p->value, q->value) != 0)
          return differ(std::string("attribute ") + p->name + "=\"" + p->value + "\" / " + q->name + "=\"" + q->value +
                        "\"");
      }
    }
    const GumboVector &kx = KidsOf(x), &ky = KidsOf(y);
    if (kx.length != ky.length)
      return differ(std::string("child count of ") +
                    (x->type == GUMBO_NODE_DOCUMENT ? "document" : gumbo_normalized_tagname(x->v.element.tag)) + " " +
                    std::to_string(kx.length) + " / " + std::to_string(ky.length));
    for (unsigned k = 0; k < kx.length; ++k) {
      const auto *cx = static_cast<const GumboNode *>(kx.data[k]);
      const auto *cy = static_cast<const GumboNode *>(ky.data[k]);
      if (cx->parent != x || cy->parent != y)
        return differ("parent");
      todo.emplace_back(cx, cy);
    }
  }
  return true;
}

namespace {

// Every allocation of one check, freed with it.
struct CheckPool {
  std::vector<void *> blocks;
  ~CheckPool() {
    for (void *b : blocks)
      std::free(b);
  }
  static void *Allocate(void *self, size_t size) {
    void *p = std::malloc(size);
    static_cast<CheckPool *>(self)->blocks.push_back(p);
    return p;
  }
  static void Deallocate(void *, void *) {}
};

} // namespace

QuickTreeCheck CheckQuickTree(const char *source, size_t length, std::string *where) {
  CheckPool pool;
  GumboOptions o = BoundedGumboOptions();
  o.allocator = &CheckPool::Allocate;
  o.deallocator = &CheckPool::Deallocate;
  o.userdata = &pool;
  const GumboOutput *quick = QuickTreeParse(o, source, length);
  if (!quick)
    return QuickTreeCheck::Declined;
  const GumboOutput *parsed = gumbo_parse_with_options(&o, source, length);
  return SameGumboTree(quick, parsed, where) ? QuickTreeCheck::Same : QuickTreeCheck::Differs;
}
