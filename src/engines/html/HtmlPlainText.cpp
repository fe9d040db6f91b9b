#include "engines/html/HtmlPlainText.h"

#include "engines/html/HtmlContainer.h"
#include "engines/html/HtmlPrePass.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include "engines/html/GumboBounded.h"
#include "engines/html/HtmlTextStyles.h"
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <strings.h>
#include <vector>

// The rules below follow the text model of HtmlDocument (blocks, breaks and
// table cells separate, blanks collapse outside PRE, hidden elements give
// nothing) over the tree litehtml builds from the same parse. What litehtml
// would change about that tree (anonymous table boxes, floats made blocks,
// author style sheets) makes a page "not plain".

namespace {

constexpr int MaxDepth = 400; // deeper pages take the full road

enum class Kind { Bail, Hidden, Block, Inline, Break, Table, RowGroup, Row, Cell, Column };

Kind KindOf(GumboTag tag) {
  switch (tag) {
  case GUMBO_TAG_HEAD:
  case GUMBO_TAG_SCRIPT:
  case GUMBO_TAG_TITLE:
  case GUMBO_TAG_META:
  case GUMBO_TAG_BASE:
  case GUMBO_TAG_NOEMBED:
  case GUMBO_TAG_BGSOUND:
  case GUMBO_TAG_PARAM:
  case GUMBO_TAG_OBJECT:
  case GUMBO_TAG_APPLET:
  case GUMBO_TAG_EMBED:
  case GUMBO_TAG_AREA:
  case GUMBO_TAG_MAP:
  case GUMBO_TAG_DATALIST:
  case GUMBO_TAG_STYLE: // with the page's style sheets read
  case GUMBO_TAG_LINK: return Kind::Hidden;
  case GUMBO_TAG_HTML:
  case GUMBO_TAG_BODY:
  case GUMBO_TAG_ADDRESS:
  case GUMBO_TAG_BLOCKQUOTE:
  case GUMBO_TAG_CENTER:
  case GUMBO_TAG_DD:
  case GUMBO_TAG_DIR:
  case GUMBO_TAG_DIV:
  case GUMBO_TAG_DL:
  case GUMBO_TAG_DT:
  case GUMBO_TAG_FIELDSET:
  case GUMBO_TAG_FORM:
  case GUMBO_TAG_H1:
  case GUMBO_TAG_H2:
  case GUMBO_TAG_H3:
  case GUMBO_TAG_H4:
  case GUMBO_TAG_H5:
  case GUMBO_TAG_H6:
  case GUMBO_TAG_HR:
  case GUMBO_TAG_MENU:
  case GUMBO_TAG_OL:
  case GUMBO_TAG_P:
  case GUMBO_TAG_PRE:
  case GUMBO_TAG_UL:
  case GUMBO_TAG_LI: return Kind::Block;
  case GUMBO_TAG_BR: return Kind::Break;
  case GUMBO_TAG_A:
  case GUMBO_TAG_ABBR:
  case GUMBO_TAG_ACRONYM:
  case GUMBO_TAG_B:
  case GUMBO_TAG_BIG:
  case GUMBO_TAG_CITE:
  case GUMBO_TAG_CODE:
  case GUMBO_TAG_DEL:
  case GUMBO_TAG_DFN:
  case GUMBO_TAG_EM:
  case GUMBO_TAG_FONT:
  case GUMBO_TAG_I:
  case GUMBO_TAG_IMG:
  case GUMBO_TAG_INPUT:
  case GUMBO_TAG_INS:
  case GUMBO_TAG_KBD:
  case GUMBO_TAG_LABEL:
  case GUMBO_TAG_NOBR:
  case GUMBO_TAG_S:
  case GUMBO_TAG_SAMP:
  case GUMBO_TAG_SMALL:
  case GUMBO_TAG_SPAN:
  case GUMBO_TAG_NOSCRIPT: // shown: no script ever runs here
  case GUMBO_TAG_STRIKE:
  case GUMBO_TAG_STRONG:
  case GUMBO_TAG_SUB:
  case GUMBO_TAG_SUP:
  case GUMBO_TAG_TT:
  case GUMBO_TAG_U:
  case GUMBO_TAG_VAR:
  case GUMBO_TAG_WBR:
  // litehtml knows no display of its own for these: inline
  case GUMBO_TAG_SECTION:
  case GUMBO_TAG_NAV:
  case GUMBO_TAG_ARTICLE:
  case GUMBO_TAG_ASIDE:
  case GUMBO_TAG_HEADER:
  case GUMBO_TAG_FOOTER:
  case GUMBO_TAG_MAIN:
  case GUMBO_TAG_FIGURE:
  case GUMBO_TAG_FIGCAPTION:
  case GUMBO_TAG_MARK:
  case GUMBO_TAG_TIME: return Kind::Inline;
  case GUMBO_TAG_TABLE: return Kind::Table;
  case GUMBO_TAG_TBODY:
  case GUMBO_TAG_THEAD: return Kind::RowGroup;
  case GUMBO_TAG_COLGROUP:
  case GUMBO_TAG_COL: return Kind::Column;
  case GUMBO_TAG_TR: return Kind::Row;
  case GUMBO_TAG_TD:
  case GUMBO_TAG_TH: return Kind::Cell;
  default: return Kind::Bail;
  }
}

// The child an element of this kind must have for litehtml to keep the
// table as written (no anonymous boxes).
GumboTag TableChildOf(Kind k) {
  switch (k) {
  case Kind::Table: return GUMBO_TAG_TBODY;
  case Kind::RowGroup: return GUMBO_TAG_TR;
  default: return GUMBO_TAG_TD;
  }
}

bool IsBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\f');
}

// Floats are made blocks by litehtml; the page view floats IMG and TABLE
// by their ALIGN.
bool Floats(const GumboElement &e) {
  const GumboAttribute *a = FindAttribute(e.attributes, "align");
  if (!a)
    return false;
  const QString v = QString::fromUtf8(a->value).trimmed().toLower();
  return v == QLatin1String("left") || v == QLatin1String("right");
}

enum class WhiteSpace { Normal, Nowrap, Pre, PreLine, PreWrap };

WhiteSpace WhiteSpaceOf(const std::string &v) {
  if (v == "nowrap")
    return WhiteSpace::Nowrap;
  if (v == "pre")
    return WhiteSpace::Pre;
  if (v == "pre-line")
    return WhiteSpace::PreLine;
  if (v == "pre-wrap")
    return WhiteSpace::PreWrap;
  return WhiteSpace::Normal; // what litehtml does not know too
}

// Whether text under this white-space keeps its blanks.
bool Keeps(WhiteSpace ws) { return ws == WhiteSpace::Pre || ws == WhiteSpace::PreWrap; }

class PlainWalk {
public:
  // Hands over the title and the text without its trailing blanks and line ends.
  bool Give(QString &titleOut, QString &textOut) {
    while (Ends(u'\n') || Ends(u' '))
      text.chop(1);
    titleOut = title;
    textOut = text;
    return true;
  }
  QString text, title;
  bool plain = true;
  // the last character is asked for at every word and blank
  bool Ends(char16_t c) const { return !text.isEmpty() && text.constData()[text.size() - 1].unicode() == c; }

  // With rules, the page's style sheets decide what the tags alone do not.
  const TextCss::PageRules *rules = nullptr;

  // ws: the white-space its parent hands down.
  void Element(const GumboNode *node, bool shown, WhiteSpace ws, int depth) {
    if (!plain)
      return;
    if (depth > MaxDepth || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      plain = false;
      return;
    }
    const GumboElement &e = node->v.element;
    Kind kind = KindOf(e.tag);
    const GumboAttribute *styleAttr = FindAttribute(e.attributes, "style");
    if (kind == Kind::Bail || (!rules && (styleAttr || e.tag == GUMBO_TAG_STYLE || e.tag == GUMBO_TAG_LINK))) {
      plain = false;
      return;
    }
    if ((e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_TABLE) && Floats(e)) {
      plain = false;
      return;
    }
    WhiteSpace own = e.tag == GUMBO_TAG_PRE ? WhiteSpace::Pre : ws;
    if ((e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) && FindAttribute(e.attributes, "nowrap") &&
        !(styleAttr && QByteArray(styleAttr->value).toLower().contains("white-space")))
      own = WhiteSpace::Nowrap; // the cell's hint
    PseudoText before, after;
    bool rawChildren = false, rawTable = false, inlineTable = false;
    if (rules && !Styled(node, kind, ws, own, before, after, rawChildren, rawTable, inlineTable)) {
      plain = false;
      return;
    }
    if (e.tag == GUMBO_TAG_TITLE) {
      // every TITLE sets the caption; the last one stays
      QString t;
      for (unsigned i = 0; i < e.children.length; ++i) {
        const GumboNode *c = static_cast<const GumboNode *>(e.children.data[i]);
        if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE)
          t += QString::fromUtf8(c->v.text.text);
      }
      title = t.simplified();
    }
    if (kind == Kind::Hidden || e.tag == GUMBO_TAG_HEAD)
      shown = false;
    if (shown) {
      if (kind == Kind::Break)
        Newline();
      else if (kind == Kind::Cell) {
        if (!text.isEmpty() && !Ends(u'\n') && !Ends(u'\t')) {
          ChopBlanks();
          text += QLatin1Char('\t');
        }
      } else if (kind == Kind::Block || (kind == Kind::Table && !inlineTable) || kind == Kind::Row)
        Newline();
      Pseudo(before);
    }
    if (kind == Kind::Column) {
      for (unsigned i = 0; i < e.children.length; ++i) {
        const GumboNode *c = static_cast<const GumboNode *>(e.children.data[i]);
        if (c->type != GUMBO_NODE_WHITESPACE && !(c->type == GUMBO_NODE_ELEMENT && c->v.element.tag == GUMBO_TAG_COL)) {
          plain = false;
          return;
        }
      }
      return;
    }
    if (rawChildren) {
      // litehtml wraps the children of a table made by a style sheet in an
      // anonymous box, whose text the page's text holds as it stands
      if (shown) {
        // litehtml starts the box at the first child that is not blank
        unsigned first = 0;
        while (first < e.children.length &&
               static_cast<const GumboNode *>(e.children.data[first])->type == GUMBO_NODE_WHITESPACE)
          ++first;
        if (first > 0 && Keeps(own)) {
          plain = false;
          return;
        }
        for (unsigned i = 0; i < first; ++i)
          Characters(static_cast<const GumboNode *>(e.children.data[i])->v.text.text, false);
        QString raw;
        if (!RawText(node, raw, depth, first)) {
          plain = false;
          return;
        }
        text += raw;
        if (kind == Kind::Block)
          Newline();
      }
      return;
    }
    if (rawTable) {
      if (shown) {
        if (kind == Kind::Block)
          Newline();
        // blanks between the row groups are dropped, those around them collapse
        unsigned last = 0;
        for (unsigned i = 0; i < e.children.length; ++i)
          if (static_cast<const GumboNode *>(e.children.data[i])->type != GUMBO_NODE_WHITESPACE)
            last = i;
        bool afterGroup = false;
        for (unsigned i = 0; i < e.children.length; ++i) {
          const GumboNode *c = static_cast<const GumboNode *>(e.children.data[i]);
          if (c->type == GUMBO_NODE_WHITESPACE) {
            if (Keeps(own)) {
              plain = false;
              return;
            }
            if (!afterGroup || i > last)
              Characters(c->v.text.text, false);
            continue;
          }
          const GumboTag t = c->type == GUMBO_NODE_ELEMENT ? c->v.element.tag : GUMBO_TAG_UNKNOWN;
          std::string cv[TextCss::PropCount];
          if ((t != GUMBO_TAG_TBODY && t != GUMBO_TAG_THEAD) || !Values(c, cv) || !cv[TextCss::Display].empty()) {
            plain = false;
            return;
          }
          QString raw;
          if (!RawText(c, raw, depth)) {
            plain = false;
            return;
          }
          text += raw;
          afterGroup = true;
        }
        if (kind == Kind::Block)
          Newline();
      }
      return;
    }
    const bool table = kind == Kind::Table || kind == Kind::RowGroup || kind == Kind::Row;
    for (unsigned i = 0; i < e.children.length && plain; ++i) {
      const GumboNode *c = static_cast<const GumboNode *>(e.children.data[i]);
      if (table && c->type != GUMBO_NODE_WHITESPACE) {
        const GumboTag t = c->type == GUMBO_NODE_ELEMENT ? c->v.element.tag : GUMBO_TAG_UNKNOWN;
        const bool fits =
            c->type == GUMBO_NODE_ELEMENT &&
            (t == TableChildOf(kind) || (kind == Kind::Row && t == GUMBO_TAG_TH) ||
             (kind == Kind::Table && (t == GUMBO_TAG_THEAD || t == GUMBO_TAG_COLGROUP || t == GUMBO_TAG_COL)));
        if (!fits) {
          plain = false;
          return;
        }
      }
      Node(c, shown, own, depth + 1);
    }
    if (shown)
      Pseudo(after);
    if (shown &&
        (kind == Kind::Row || kind == Kind::Block || (kind == Kind::Table && !inlineTable) || kind == Kind::Break))
      Newline();
  }

  void Node(const GumboNode *node, bool shown, WhiteSpace ws, int depth) {
    switch (node->type) {
    case GUMBO_NODE_ELEMENT: Element(node, shown, ws, depth); break;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
      if (shown)
        Characters(node->v.text.text, Keeps(ws));
      break;
    case GUMBO_NODE_COMMENT: break;
    default: plain = false; break; // CDATA, templates
    }
  }

private:
  struct PseudoText {
    bool present = false, block = false, pre = false;
    QString text;
  };

  void Pseudo(const PseudoText &p) {
    if (!p.present)
      return;
    if (p.block)
      Newline();
    Characters(p.text, p.pre);
    if (p.block)
      Newline();
  }

  // The cascade of the page's rules and the style attribute over the
  // element; false where this road cannot be sure of the outcome.
  // The values of the author's rules and the style attribute.
  bool Values(const GumboNode *node, std::string v[TextCss::PropCount]) {
    bool important[TextCss::PropCount] = {};
    rules->Cascade(node, 0, v, important);
    if (const GumboAttribute *styleAttr = FindAttribute(node->v.element.attributes, "style")) {
      std::vector<TextCss::Decl> decls;
      if (!TextCss::ReadDecls(styleAttr->value, decls))
        return false;
      for (const TextCss::Decl &d : decls)
        if (v[d.prop].empty() || !important[d.prop] || d.important) {
          v[d.prop] = d.value;
          important[d.prop] = d.important;
        }
    }
    return true;
  }

  // The text of litehtml's get_text over a subtree: every character as it
  // stands, hidden ones and comments too; false for what it may read otherwise.
  bool RawText(const GumboNode *node, QString &out, int depth, unsigned from = 0) {
    if (depth > MaxDepth)
      return false;
    const GumboVector &kids = node->v.element.children;
    for (unsigned i = from; i < kids.length; ++i) {
      const GumboNode *c = static_cast<const GumboNode *>(kids.data[i]);
      switch (c->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_COMMENT: out += QString::fromUtf8(c->v.text.text); break;
      case GUMBO_NODE_ELEMENT: {
        const Kind k = KindOf(c->v.element.tag);
        const GumboTag t = c->v.element.tag;
        if (t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_STYLE)
          break; // their text is not litehtml's text
        if (k == Kind::Bail || (k == Kind::Hidden && t != GUMBO_TAG_LINK && t != GUMBO_TAG_MAP && t != GUMBO_TAG_AREA &&
                                t != GUMBO_TAG_META && t != GUMBO_TAG_PARAM))
          return false;
        // generated text counts, shown or not
        QString before, after;
        if (rules->pseudos && (!RawPseudo(c, 1, before) || !RawPseudo(c, 2, after)))
          return false;
        out += before;
        if (!RawText(c, out, depth + 1))
          return false;
        out += after;
        break;
      }
      default: return false;
      }
    }
    return true;
  }

  bool RawPseudo(const GumboNode *node, int which, QString &out) {
    if (!rules->HasPseudo(node, which))
      return true;
    if (rules->universal)
      return false;
    std::string v[TextCss::PropCount];
    bool important[TextCss::PropCount] = {};
    rules->Cascade(node, which, v, important);
    return TextCss::ContentText(v[TextCss::Content], out);
  }

  bool Styled(const GumboNode *node, Kind &kind, WhiteSpace inherited, WhiteSpace &own, PseudoText &before,
              PseudoText &after, bool &rawChildren, bool &rawTable, bool &inlineTable) {
    std::string v[TextCss::PropCount];
    if (!Values(node, v))
      return false;
    if (!v[TextCss::Content].empty())
      return false; // on an element itself litehtml 0.6 ignores it, or not
    const std::string &d = v[TextCss::Display];
    const bool tableKind = kind == Kind::Table || kind == Kind::RowGroup || kind == Kind::Row || kind == Kind::Cell;
    if (!d.empty()) {
      if (d == "inherit")
        return false;
      if (d == "none")
        kind = Kind::Hidden;
      else if (kind == Kind::Table && (d == "block" || d == "inline-block")) {
        // the row groups are wrapped in an anonymous table, whose text the
        // page's text holds as it stands
        kind = d == "block" ? Kind::Block : Kind::Inline;
        rawTable = true;
      } else if (kind == Kind::Table && d == "inline-table") {
        inlineTable = true; // a table still, but inline
      } else if (tableKind)
        return d == (kind == Kind::Table      ? "table"
                     : kind == Kind::RowGroup ? "table-row-group"
                     : kind == Kind::Row      ? "table-row"
                                              : "table-cell");
      else if (kind == Kind::Break) {
        if (d != "block")
          return false;
      } else if (kind == Kind::Hidden)
        return false;
      else if (d == "block" || d == "list-item")
        kind = Kind::Block;
      else if ((d == "table" || d == "inline-table") && (kind == Kind::Block || kind == Kind::Inline)) {
        // an anonymous row group wraps the children unless some are row groups themselves
        for (unsigned i = 0; i < node->v.element.children.length; ++i) {
          const GumboNode *c = static_cast<const GumboNode *>(node->v.element.children.data[i]);
          if (c->type != GUMBO_NODE_ELEMENT)
            continue;
          std::string cv[TextCss::PropCount];
          if (!Values(c, cv))
            return false;
          const std::string &cd = cv[TextCss::Display];
          if (cd.compare(0, 6, "table-") == 0 && cd != "table-row" && cd != "table-cell")
            return false;
        }
        // a relative position only moves the table's box
        const std::string &p = v[TextCss::Position];
        if (!v[TextCss::Float].empty() || !(p.empty() || p == "relative" || p == "static"))
          return false;
        kind = d == "table" ? Kind::Block : Kind::Inline;
        rawChildren = true;
      } else if (d.compare(0, 6, "table-") == 0 || d == "table" || d == "inline-table")
        return false;
      else
        kind = Kind::Inline; // inline, inline-block, and what litehtml does not know
    }
    if (kind != Kind::Hidden) {
      const std::string &f = v[TextCss::Float];
      if (f == "left" || f == "right") {
        if (tableKind || kind == Kind::Break)
          return false;
        kind = Kind::Block;
      }
      const std::string &p = v[TextCss::Position];
      if ((p == "absolute" || p == "fixed") && kind == Kind::Inline) {
        if (!d.empty() && d != "inline" && d != "inline-block")
          return false;
        kind = Kind::Block;
      }
    }
    const std::string &w = v[TextCss::WhiteSpace];
    if (!w.empty())
      own = w == "inherit" ? inherited : WhiteSpaceOf(w);
    // an empty block may be left out (its margin given to the next one),
    // which only shows in the blanks of pre-formatted text
    if (kind == Kind::Block && Keeps(inherited)) {
      bool empty = true;
      for (unsigned i = 0; i < node->v.element.children.length && empty; ++i) {
        const GumboNode *c = static_cast<const GumboNode *>(node->v.element.children.data[i]);
        empty = c->type == GUMBO_NODE_WHITESPACE || c->type == GUMBO_NODE_COMMENT;
      }
      if (empty)
        return false;
    }
    if (rules->pseudos && kind != Kind::Hidden &&
        (!Pseudo(node, kind, own, 1, before) || !Pseudo(node, kind, own, 2, after)))
      return false;
    return !((rawChildren || rawTable) && (before.present || after.present));
  }

  bool Pseudo(const GumboNode *node, Kind kind, WhiteSpace ws, int which, PseudoText &out) {
    if (!rules->HasPseudo(node, which))
      return true;
    const GumboTag tag = node->v.element.tag;
    if (rules->universal || (kind != Kind::Block && kind != Kind::Inline) || tag == GUMBO_TAG_IMG ||
        tag == GUMBO_TAG_INPUT || tag == GUMBO_TAG_WBR || tag == GUMBO_TAG_HR)
      return false;
    std::string v[TextCss::PropCount];
    bool important[TextCss::PropCount] = {};
    rules->Cascade(node, which, v, important);
    if (!v[TextCss::Float].empty() || !v[TextCss::Position].empty())
      return false;
    const std::string &d = v[TextCss::Display];
    if (d == "none")
      return true;
    if (d == "inherit" || d == "table" || d == "inline-table" || d.compare(0, 6, "table-") == 0)
      return false;
    out.present = true;
    out.block = d == "block" || d == "list-item";
    const std::string &w = v[TextCss::WhiteSpace];
    out.pre = Keeps(w.empty() || w == "inherit" ? ws : WhiteSpaceOf(w));
    return TextCss::ContentText(v[TextCss::Content], out.text);
  }

  void ChopBlanks() {
    while (Ends(u' '))
      text.chop(1);
  }
  void Newline() {
    if (!text.isEmpty() && !Ends(u'\n')) {
      ChopBlanks();
      text += QLatin1Char('\n');
    }
  }
  // The same for gumbo's text (valid UTF-8), without a QString of its own:
  // blanks are single bytes, so runs without them convert as they stand.
  void Characters(const char *s, bool pre) {
    while (*s) {
      const unsigned char c = static_cast<unsigned char>(*s);
      if (c >= 0x80 || !IsBlank(QLatin1Char(char(c)))) {
        const char *e = s;
        bool wide = false;
        for (; *e && (static_cast<unsigned char>(*e) >= 0x80 || !IsBlank(QLatin1Char(*e))); ++e)
          wide = wide || static_cast<unsigned char>(*e) >= 0x80;
        if (wide)
          text += QString::fromUtf8(s, e - s);
        else
          text.append(QLatin1String(s, e - s));
        s = e;
        continue;
      }
      if (pre) {
        if (c != '\r')
          text += QLatin1Char(char(c));
      } else if (!text.isEmpty() && !Ends(u' ') && !Ends(u'\n') && !Ends(u'\t')) {
        text += QLatin1Char(' ');
      }
      ++s;
    }
  }
  // Words go in as they stand; every blank is one blank element of its own.
  void Characters(const QString &s, bool pre) {
    for (QChar c : s) {
      if (!IsBlank(c)) {
        text += c;
      } else if (pre) {
        if (c != QLatin1Char('\r'))
          text += c;
      } else if (!text.isEmpty() && !Ends(u' ') && !Ends(u'\n') && !Ends(u'\t')) {
        text += QLatin1Char(' ');
      }
    }
  }
};

// Whether the page may have a STYLE or LINK element or a style attribute,
// which the walk refuses anyway: such pages are not parsed for it.
bool MayHaveStyles(const QByteArray &utf8) {
  const char *p = utf8.constData();
  const qsizetype n = utf8.size();
  auto is = [&](qsizetype at, const char *word) {
    for (qsizetype k = 0; word[k]; ++k)
      if (at + k >= n || (p[at + k] | 0x20) != word[k])
        return false;
    return true;
  };
  for (qsizetype i = 0; i < n; ++i) {
    if ((p[i] | 0x20) != 's' || !is(i, "style")) {
      if (p[i] == '<' && is(i + 1, "link"))
        return true;
      continue;
    }
    if (i > 0 && p[i - 1] == '<')
      return true;
    qsizetype j = i + 5;
    while (j < n && (p[j] == ' ' || p[j] == '\t' || p[j] == '\n' || p[j] == '\r' || p[j] == '\f'))
      ++j;
    if (j < n && p[j] == '=')
      return true;
  }
  return false;
}

} // namespace

namespace {

// gumbo makes a small block for every node, attribute and piece of text and
// frees them one by one. The text roads parse one page at a time per thread
// and drop the whole tree at once, so a tree is cut from blocks of a
// thread's own: freed pieces are kept by size for the same parse, and the
// tree goes in one step instead of gumbo's walk over it.
class GumboArena {
public:
  static void *Allocate(void *self, size_t size) { return static_cast<GumboArena *>(self)->Take(size); }
  static void Deallocate(void *self, void *p) { static_cast<GumboArena *>(self)->Give(p); }

  ~GumboArena() {
    Reset();
    for (char *b : blocks)
      std::free(b);
  }

  // Drops every tree of the thread; keeps a few blocks for the next page.
  void Reset() {
    for (void *p : large)
      std::free(p);
    large.clear();
    while (blocks.size() > KeptBlocks) {
      std::free(blocks.back());
      blocks.pop_back();
    }
    std::fill(std::begin(freed), std::end(freed), nullptr);
    current = 0;
    next = blocks.empty() ? nullptr : blocks[0];
    end = blocks.empty() ? nullptr : blocks[0] + BlockBytes;
  }

  int depth = 0; // parses whose trees are still read

private:
  static constexpr size_t Header = 16, Step = 16, SmallBytes = 1024;
  static constexpr size_t Classes = SmallBytes / Step;
  static constexpr size_t BlockBytes = 256 << 10, KeptBlocks = 2;
  static constexpr size_t Large = ~size_t(0);

  void *Take(size_t size) {
    if (size > SmallBytes) {
      // a piece of its own, back to malloc when gumbo frees it
      char *p = static_cast<char *>(std::malloc(size + Header));
      if (!p)
        throw std::bad_alloc();
      *reinterpret_cast<size_t *>(p) = Large;
      large.push_back(p);
      return p + Header;
    }
    const size_t c = size ? (size - 1) / Step : 0;
    if (freed[c]) {
      void *p = freed[c];
      freed[c] = *static_cast<void **>(p);
      return p;
    }
    const size_t bytes = Header + (c + 1) * Step;
    if (size_t(end - next) < bytes)
      NextBlock();
    char *p = next;
    next += bytes;
    *reinterpret_cast<size_t *>(p) = c;
    return p + Header;
  }

  void Give(void *p) {
    if (!p)
      return;
    char *start = static_cast<char *>(p) - Header;
    const size_t c = *reinterpret_cast<size_t *>(start);
    if (c == Large) {
      for (size_t i = large.size(); i-- > 0;)
        if (large[i] == start) {
          large[i] = large.back();
          large.pop_back();
          break;
        }
      std::free(start);
      return;
    }
    *static_cast<void **>(p) = freed[c];
    freed[c] = p;
  }

  void NextBlock() {
    if (current + 1 >= blocks.size()) {
      char *b = static_cast<char *>(std::malloc(BlockBytes));
      if (!b)
        throw std::bad_alloc();
      blocks.push_back(b);
      current = blocks.size() - 1;
    } else if (next) {
      ++current;
    }
    next = blocks[current];
    end = next + BlockBytes;
  }

  std::vector<char *> blocks, large;
  size_t current = 0;
  char *next = nullptr, *end = nullptr;
  void *freed[Classes] = {};
};

thread_local GumboArena arena;

// A parse into the thread's arena; its tree lives as long as this.
class ArenaParse {
public:
  explicit ArenaParse(const QByteArray &utf8) {
    GumboOptions o = BoundedGumboOptions();
    o.allocator = &GumboArena::Allocate;
    o.deallocator = &GumboArena::Deallocate;
    o.userdata = &arena;
    ++arena.depth;
    // litehtml reads the source as a C string
    output = gumbo_parse_with_options(&o, utf8.constData(), std::strlen(utf8.constData()));
  }
  ~ArenaParse() {
    if (--arena.depth == 0)
      arena.Reset();
  }
  ArenaParse(const ArenaParse &) = delete;
  ArenaParse &operator=(const ArenaParse &) = delete;

  GumboOutput *output;
};

} // namespace

bool PlainPageText(const QString &source, QString &title, QString &text) {
  const HtmlPrePassResult pre = RunPrePass(source, HtmlPrePassEvents(), false);
  return PlainPrePassText(pre, pre.Html.toUtf8(), title, text);
}

bool PlainPrePassText(const HtmlPrePassResult &pre, const QByteArray &utf8, QString &title, QString &text) {
  if (pre.FrameSet || !pre.Panels.isEmpty() || MayHaveStyles(utf8))
    return false;
  PlainWalk walk;
  {
    const ArenaParse parse(utf8);
    GumboOutput *output = parse.output;
    if (output->root && output->root->type == GUMBO_NODE_ELEMENT)
      walk.Element(output->root, true, WhiteSpace::Normal, 0);
  }
  return walk.plain && walk.Give(title, text);
}

namespace {

constexpr size_t InlineCached = 64 << 10;

struct SheetWalk {
  HtmlContainer &page;
  TextCss::SheetCache &cache;
  int width;
  std::vector<std::shared_ptr<const TextCss::Sheet>> sheets; // kept while the rules point into them
  std::vector<const TextCss::Rule *> order;
  TextCss::PageNames names; // the classes and ids of every element
  std::string lastClass;

  bool Add(std::shared_ptr<const TextCss::Sheet> sheet, const std::string &base, int depth) {
    if (!sheet->readable || depth > 8)
      return false;
    sheets.push_back(sheet);
    for (const TextCss::Entry &e : sheet->entries) {
      if (!e.import) {
        order.push_back(&e.rule);
        continue;
      }
      litehtml::tstring t, b = base;
      page.import_css(t, e.url, b);
      if (!t.empty() && !Add(cache.Get(b, t, width), b, depth + 1))
        return false;
    }
    return true;
  }

  // The names of CLASS and ID as gumbo_get_attribute finds them.
  void AddNames(const GumboElement &e) {
    bool cls = false, id = false;
    for (unsigned i = 0; i < e.attributes.length && !(cls && id); ++i) {
      const GumboAttribute *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
      const char *n = a->name;
      if (!cls && (n[0] | 0x20) == 'c' && strcasecmp(n, "class") == 0) {
        cls = true;
        // neighbours mostly share their classes
        if (std::strcmp(a->value, lastClass.c_str()) != 0) {
          names.AddValue(a->value);
          lastClass = a->value;
        }
      } else if (!id && (n[0] | 0x20) == 'i' && strcasecmp(n, "id") == 0) {
        id = true;
        names.AddValue(a->value);
      }
    }
  }

  // The page's sheets in the order litehtml reads them: LINK and STYLE
  // elements in tree order.
  bool Collect(const GumboNode *n) {
    if (n->type != GUMBO_NODE_ELEMENT)
      return true;
    const GumboElement &e = n->v.element;
    AddNames(e);
    if (e.tag == GUMBO_TAG_LINK || e.tag == GUMBO_TAG_STYLE) {
      const GumboAttribute *media = FindAttribute(e.attributes, "media");
      const int applies = media ? TextCss::MediaApplies(media->value, width) : 1;
      if (applies < 0)
        return false;
      if (e.tag == GUMBO_TAG_LINK) {
        const GumboAttribute *rel = FindAttribute(e.attributes, "rel");
        const GumboAttribute *href = FindAttribute(e.attributes, "href");
        if (rel && std::strcmp(rel->value, "stylesheet") == 0 && href && href->value[0]) {
          // the pages of a folder link the same sheets: read each address once
          const QString link = QString::fromUtf8(href->value).trimmed();
          const bool plainLink = !link.startsWith(QLatin1Char('"')) && !link.startsWith(QLatin1Char('\''));
          const std::string address = plainLink ? page.ExpandPath(link).toStdString() : std::string();
          std::shared_ptr<const TextCss::Sheet> sheet;
          std::string b;
          if (!plainLink || !cache.LinkedSheet(address, width, sheet, b)) {
            litehtml::tstring t;
            if (!plainLink || !cache.Linked(address, t, b)) {
              page.import_css(t, href->value, b);
              if (plainLink)
                cache.RememberLinked(address, t, b);
            }
            if (!t.empty())
              sheet = cache.Get(b, t, width);
            if (plainLink)
              cache.RememberLinkedSheet(address, width, sheet, b);
          }
          if (sheet && applies && !Add(sheet, b, 0))
            return false;
        }
      } else {
        std::string t;
        for (unsigned i = 0; i < e.children.length; ++i) {
          const GumboNode *c = static_cast<const GumboNode *>(e.children.data[i]);
          if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE || c->type == GUMBO_NODE_CDATA)
            t += c->v.text.text;
          else
            return false;
        }
        // the pages of a disc repeat the same few STYLE texts: each is read once
        if (!t.empty() && applies &&
            !Add(t.size() <= InlineCached ? cache.Inline(t, width)
                                          : std::make_shared<const TextCss::Sheet>(TextCss::ReadSheet(t, width)),
                 {}, 0))
          return false;
      }
    }
    for (unsigned i = 0; i < e.children.length; ++i)
      if (!Collect(static_cast<const GumboNode *>(e.children.data[i])))
        return false;
    return true;
  }
};

bool AllPresent(const std::vector<std::string> &needs, const TextCss::PageNames &names) {
  for (const std::string &n : needs)
    if (!names.Has(n))
      return false;
  return true;
}

bool MayMatch(const TextCss::Rule &r, const TextCss::PageNames &names) {
  if (r.needs.empty() || !names.usable)
    return true;
  for (const std::vector<std::string> &selector : r.needs)
    if (AllPresent(selector, names))
      return true;
  return false;
}

// Whether a selector this road cannot read may match on the page.
bool Unsure(const TextCss::Rule &r, const TextCss::PageNames &names) {
  if (r.uncertain)
    return true;
  for (const std::vector<std::string> &selector : r.unsureNeeds)
    if (!names.usable || AllPresent(selector, names))
      return true;
  return false;
}

} // namespace

bool StyledPrePassText(const HtmlPrePassResult &pre, const QByteArray &utf8, const QString &baseFile,
                       TextCss::SheetCache &cache, int width, QString &title, QString &text) {
  if (pre.FrameSet || !pre.Panels.isEmpty())
    return false;
  std::optional<ArenaParse> parse(std::in_place, utf8);
  GumboOutput *output = parse->output;
  HtmlContainer page;
  page.fileName = baseFile.isEmpty() ? QString() : QFileInfo(baseFile).absoluteFilePath();
  page.baseHref = pre.BaseHref;
  page.baseTarget = pre.BaseTarget;
  SheetWalk sheets{page, cache, width, {}, {}, {}, {}};
  bool ok = output->root && output->root->type == GUMBO_NODE_ELEMENT && sheets.Collect(output->root);
  PlainWalk walk;
  TextCss::PageRules rules;
  if (ok) {
    const TextCss::PageNames &names = sheets.names;
    for (const TextCss::Rule *r : sheets.order) {
      if (r->media == 0 || !MayMatch(*r, names))
        continue;
      if (Unsure(*r, names)) {
        ok = false;
        break;
      }
      rules.Add(*r);
    }
  }
  if (ok) {
    rules.Finish();
    walk.rules = &rules;
    walk.Element(output->root, true, WhiteSpace::Normal, 0);
    ok = walk.plain && !rules.unsure;
  }
  parse.reset();
  return ok && walk.Give(title, text);
}

bool PlainFileText(const QString &fileName, QString &title, QString &text) {
  const QString real = Files::Resolve(fileName);
  if (!Files::FileExists(real))
    throw ELoadError(fileName);
  QFile f(real);
  if (!Files::OpenRegular(f))
    throw ELoadError(fileName);
  return PlainPageText(DecodePageBytes(f.readAll()), title, text);
}
