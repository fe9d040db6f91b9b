#include "engines/html/HtmlPlainText.h"

#include "engines/html/HtmlPrePass.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include "engines/html/GumboBounded.h"
#include <QFile>
#include <cstring>

// The rules below follow the text model of HtmlDocument (blocks, breaks and
// table cells separate, blanks collapse outside PRE, hidden elements give
// nothing) over the tree litehtml builds from the same parse. What litehtml
// would change about that tree (anonymous table boxes, floats made blocks,
// author style sheets) makes a page "not plain".

namespace {

constexpr int MaxDepth = 400; // deeper pages take the full road

enum class Kind { Bail, Hidden, Block, Inline, Break, Table, RowGroup, Row, Cell };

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
  case GUMBO_TAG_DATALIST: return Kind::Hidden;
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
  case GUMBO_TAG_WBR: return Kind::Inline;
  case GUMBO_TAG_TABLE: return Kind::Table;
  case GUMBO_TAG_TBODY: return Kind::RowGroup;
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
  const GumboAttribute *a = gumbo_get_attribute(&e.attributes, "align");
  if (!a)
    return false;
  const QString v = QString::fromUtf8(a->value).trimmed().toLower();
  return v == QLatin1String("left") || v == QLatin1String("right");
}

class PlainWalk {
public:
  QString text, title;
  bool plain = true;

  void Element(const GumboNode *node, bool shown, bool pre, int depth) {
    if (!plain)
      return;
    if (depth > MaxDepth || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      plain = false;
      return;
    }
    const GumboElement &e = node->v.element;
    const Kind kind = KindOf(e.tag);
    if (kind == Kind::Bail || gumbo_get_attribute(&e.attributes, "style")) {
      plain = false;
      return;
    }
    if ((e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_TABLE) && Floats(e)) {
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
    if (kind == Kind::Hidden)
      shown = false;
    if (shown) {
      if (kind == Kind::Break)
        Newline();
      else if (kind == Kind::Cell) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\t'))) {
          ChopBlanks();
          text += QLatin1Char('\t');
        }
      } else if (kind == Kind::Block || kind == Kind::Table || kind == Kind::Row)
        Newline();
      if (e.tag == GUMBO_TAG_PRE)
        pre = true;
    }
    const bool table = kind == Kind::Table || kind == Kind::RowGroup || kind == Kind::Row;
    for (unsigned i = 0; i < e.children.length && plain; ++i) {
      const GumboNode *c = static_cast<const GumboNode *>(e.children.data[i]);
      if (table && c->type != GUMBO_NODE_WHITESPACE) {
        const bool fits = c->type == GUMBO_NODE_ELEMENT && (c->v.element.tag == TableChildOf(kind) ||
                                                            (kind == Kind::Row && c->v.element.tag == GUMBO_TAG_TH));
        if (!fits) {
          plain = false;
          return;
        }
      }
      Node(c, shown, pre, depth + 1);
    }
    if (shown && (kind == Kind::Row || kind == Kind::Block || kind == Kind::Table || kind == Kind::Break))
      Newline();
  }

  void Node(const GumboNode *node, bool shown, bool pre, int depth) {
    switch (node->type) {
    case GUMBO_NODE_ELEMENT: Element(node, shown, pre, depth); break;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
      if (shown)
        Characters(QString::fromUtf8(node->v.text.text), pre);
      break;
    case GUMBO_NODE_COMMENT: break;
    default: plain = false; break; // CDATA, templates
    }
  }

private:
  void ChopBlanks() {
    while (text.endsWith(QLatin1Char(' ')))
      text.chop(1);
  }
  void Newline() {
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
      ChopBlanks();
      text += QLatin1Char('\n');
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
      } else if (!text.isEmpty() && !text.endsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char('\n')) &&
                 !text.endsWith(QLatin1Char('\t'))) {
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

bool PlainPageText(const QString &source, QString &title, QString &text) {
  const HtmlPrePassResult pre = RunPrePass(source, HtmlPrePassEvents());
  return PlainPrePassText(pre, pre.Html.toUtf8(), title, text);
}

bool PlainPrePassText(const HtmlPrePassResult &pre, const QByteArray &utf8, QString &title, QString &text) {
  if (pre.FrameSet || !pre.Panels.isEmpty() || MayHaveStyles(utf8))
    return false;
  // litehtml reads the source as a C string
  GumboOutput *output =
      gumbo_parse_with_options(&BoundedGumboOptions(), utf8.constData(), std::strlen(utf8.constData()));
  PlainWalk walk;
  if (output->root && output->root->type == GUMBO_NODE_ELEMENT)
    walk.Element(output->root, true, false, 0);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  if (!walk.plain)
    return false;
  while (walk.text.endsWith(QLatin1Char('\n')) || walk.text.endsWith(QLatin1Char(' ')))
    walk.text.chop(1);
  title = walk.title;
  text = walk.text;
  return true;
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
