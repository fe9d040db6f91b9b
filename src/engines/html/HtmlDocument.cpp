#include "engines/html/HtmlDocument.h"

#include "engines/html/HtmlElements.h"
#include "engines/html/HtmlMasterCss.h"
#include "engines/html/HtmlPrePass.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Memory.h"

#include <gumbo.h>

#include <el_image.h>
#include <el_space.h>
#include <el_text.h>
#include <litehtml.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

namespace {

constexpr int Band = 128; // height of the display-list buckets in pixels

QColor ToQColor(const litehtml::web_color &c) { return QColor(c.red, c.green, c.blue, c.alpha); }
// litehtml can produce absurd geometry for hostile pages; keep every
// coordinate where QRect arithmetic cannot overflow.
constexpr int Far = 1 << 24;
int Coord(int v) { return qBound(-Far, v, Far); }
int Extent(int v) { return qBound(0, v, Far); }
QRect ToQRect(const litehtml::position &p) { return QRect(Coord(p.x), Coord(p.y), Extent(p.width), Extent(p.height)); }
QString U(const char *s) { return QString::fromUtf8(s ? s : ""); }

QString FamilyFor(const QString &requested, const PageViewDefaults &d) {
  static thread_local QHash<QString, bool> installed; // index builds lay out pages on worker threads
  auto has = [](const QString &f) {
    auto it = installed.find(f);
    if (it != installed.end())
      return *it;
    bool v = IsFontInstalled(f);
    if (installed.size() > 512) // pages may name any number of families
      installed.clear();
    installed.insert(f, v);
    return v;
  };
  QString f = requested.trimmed();
  if (f.size() >= 2 && (f.startsWith(QLatin1Char('"')) || f.startsWith(QLatin1Char('\''))))
    f = f.mid(1, f.size() - 2).trimmed();
  QString l = f.toLower();
  if (l == QLatin1String("monospace"))
    return FamilyFor(d.DefPreFontName, d);
  if (l == QLatin1String("serif"))
    l = QStringLiteral("times new roman");
  if (l == QLatin1String("sans-serif"))
    l = QStringLiteral("arial");
  if (has(f) && l != QLatin1String("times new roman") && l != QLatin1String("arial") &&
      l != QLatin1String("courier new"))
    return f;
  // The Windows families by their closest installed relatives.
  struct Alias {
    const char *name;
    const char *const *choices;
  };
  static const char *const serif[] = {"Times New Roman", "Liberation Serif", "DejaVu Serif", nullptr};
  static const char *const sans[] = {"Arial", "Liberation Sans", "DejaVu Sans", nullptr};
  static const char *const mono[] = {"Courier New", "Liberation Mono", "DejaVu Sans Mono", nullptr};
  static const char *const tahoma[] = {"Tahoma", "DejaVu Sans", "Liberation Sans", nullptr};
  static const char *const mssans[] = {"MS Sans Serif", "Liberation Sans", "DejaVu Sans", nullptr};
  static const char *const verdana[] = {"Verdana", "DejaVu Sans", "Liberation Sans", nullptr};
  static const Alias aliases[] = {{"times new roman", serif}, {"times", serif},          {"arial", sans},
                                  {"helvetica", sans},        {"courier new", mono},     {"courier", mono},
                                  {"tahoma", tahoma},         {"ms sans serif", mssans}, {"verdana", verdana},
                                  {"geneva", verdana},        {"arial narrow", sans},    {"ms serif", serif}};
  for (const auto &a : aliases)
    if (l == QLatin1String(a.name))
      for (auto c = a.choices; *c; ++c)
        if (has(QString::fromLatin1(*c)))
          return QString::fromLatin1(*c);
  return {};
}

struct FontObj {
  QFont font;
  QFontMetrics metrics;
  int ascent;
  bool fakeBold = false; // the bold faces of the bundled Windows fonts are not bold
  qreal advance[256];    // widths of Latin-1 characters, -1 until measured

  // Word widths are asked for every word at parse time: sum cached advances
  // (the fonts are set up without shaping, so the sum is what drawText uses).
  int Width(const char *utf8) {
    qreal w = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8); *p;) {
      unsigned c = *p;
      if (c < 0x80) {
        ++p;
      } else if ((c & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
        c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
        if (c >= 256)
          return metrics.horizontalAdvance(QString::fromUtf8(utf8));
      } else {
        return metrics.horizontalAdvance(QString::fromUtf8(utf8));
      }
      qreal &a = advance[c];
      if (a < 0)
        a = QFontMetricsF(font).horizontalAdvance(QChar(ushort(c)));
      w += a;
    }
    return qRound(w);
  }
};

// One drawing command. A big page has one per word: kept small. A word drawn
// where its run is placed, in the run's font, takes both from the run; other
// commands keep theirs beside the list, as texts of their own.
struct Cmd {
  enum Kind : quint8 { Text, Fill, Image, Border, Marker } kind;
  quint8 marker = 0;       // list_style_type of a marker
  bool imgElement = false; // an IMG (drawn as an empty box when images are off)
  bool background = false;
  int clip = -1;
  QRgb color = 0;
  int run = -1;   // a word: its run in the text model
  int extra = -1; // text and marker: own text (cmdTexts); image: placement; border: borders
  int shape = -1; // bounds and font (shapes); -1: those of the run
};

struct Shape {
  QRect bounds;
  int font = -1;
};

struct ImagePlacement {
  int image = -1;
  QRect clipBox;
  QPoint origin;
  QSize size;
  litehtml::background_repeat repeat;
};

struct BorderRec {
  litehtml::borders b;
};

struct Run {
  int start = 0; // in text
  int length = 0;
  QRect rect;
  int font = -1;
  int link = -1;
  int stream = -1; // index into the pre-pass stream of the first character
  int title = -1;  // the hover title of the word's element (index into titles)
};

// Boxes for hit tests that words do not cover: images and titled blocks.
struct HitBox {
  QRect rect;
  int link = -1, title = -1;
};

struct LinkRec {
  QString url, target;
};

// Parsing the user-agent style sheet costs as much as a small page: one
// context per distinct sheet for the whole program. Contexts are only read
// while documents are created, so pieces on worker threads share them.
std::shared_ptr<litehtml::context> ContextFor(const std::string &css) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<litehtml::context>> contexts;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = contexts.find(css);
  if (it != contexts.end())
    return it->second;
  if (contexts.size() >= 8) // the defaults change rarely; keep a few sheets
    contexts.clear();
  auto ctx = std::make_shared<litehtml::context>();
  ctx->load_master_stylesheet(css.c_str());
  contexts.emplace(css, ctx);
  return ctx;
}

std::atomic<int> PieceMinimum{256 * 1024}; // bytes of source below which a page stays one piece
std::atomic<int> PieceBytes{24 * 1024};    // bytes of source per piece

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
  case GUMBO_TAG_HR: return true;
  default: return false;
  }
}

// Proposes where a big page may be cut into pieces: before a block that
// starts at the top level of the body, about every PieceBytes bytes. Cheap
// and forgiving; each piece is checked by CheckPiece before it is used.
// Pages with style sheets, a second BODY or frames inside the body stay whole.
bool ProposePieceCuts(const QByteArray &html, std::vector<int> &cuts, std::vector<bool> &cutAtTable, int &prefixEnd) {
  cuts.clear();
  cutAtTable.clear();
  const char *s = html.constData();
  const int n = int(html.size());
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  auto nameAt = [&](int at, std::string &name) {
    name.clear();
    while (at < n && name.size() < 16 &&
           ((s[at] >= 'a' && s[at] <= 'z') || (s[at] >= 'A' && s[at] <= 'Z') || (s[at] >= '0' && s[at] <= '9')))
      name += lower(s[at++]);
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
      break;
    }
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
  std::vector<std::string> stack; // elements that are still open, forgivingly
  int last = prefixEnd;
  at = prefixEnd;
  while (at < n) {
    if (s[at] != '<') {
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
      for (size_t k = stack.size(); k-- > 0;)
        if (stack[k] == name) {
          stack.resize(k);
          break;
        }
      at = qMax(e, at + 2);
      continue;
    }
    int e = nameAt(at + 1, name);
    if (name.empty()) {
      ++at;
      continue;
    }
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
    if (stack.empty() && blocks.count(name) && at - last >= PieceBytes) {
      cuts.push_back(at);
      cutAtTable.push_back(name == "table");
      last = at;
    }
    if (!open.count(name) && !empty.count(name) && s[end - 1] != '/')
      stack.push_back(name);
    at = end + 1;
  }
  return !cuts.empty();
}

// Whether a piece parses as its part of the whole page: it starts with a
// block at the top level of the body, ends with a block that is closed where
// it is written, and the parser moved, rebuilt or left open nothing that
// could tie it to a neighbour.
bool CheckPiece(const std::string &html, int prefixLen, bool first, bool last, bool nextIsTable) {
  GumboOutput *out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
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
  if (ok) {
    std::vector<GumboNode *> kids;
    for (unsigned i = 0; i < body->v.element.children.length; ++i) {
      auto *n = static_cast<GumboNode *>(body->v.element.children.data[i]);
      if (n->type != GUMBO_NODE_WHITESPACE && n->type != GUMBO_NODE_COMMENT)
        kids.push_back(n);
    }
    auto block = [](GumboNode *n) {
      return n->type == GUMBO_NODE_ELEMENT && !(n->parse_flags & GUMBO_INSERTION_BY_PARSER) &&
             n->v.element.original_tag.data && IsPlainBlock(n->v.element.tag);
    };
    if (kids.empty())
      ok = false;
    else if (!first && (!block(kids.front()) || kids.front()->v.element.original_tag.data != base + prefixLen))
      ok = false;
    else if (!last) {
      GumboNode *l = kids.back();
      const GumboElement &e = l->v.element;
      bool closedHere = e.original_end_tag.data && e.original_end_tag.length > 0 &&
                        !(l->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG);
      // A P left open ends where the next block starts, unless that is a
      // table (which old pages put inside the paragraph).
      ok = block(l) && (closedHere || e.tag == GUMBO_TAG_HR || (e.tag == GUMBO_TAG_P && !nextIsTable));
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return ok;
}

// The page title as litehtml would give it, from the head alone.
QString TitleOf(const char *head, int length) {
  QString title;
  GumboOutput *out = gumbo_parse_with_options(&kGumboDefaultOptions, head, size_t(length));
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

} // namespace

class HtmlDocumentPrivate : public litehtml::document_container {
public:
  PageViewDefaults defaults;
  HtmlPrePassEvents events;
  std::shared_ptr<litehtml::context> context;
  std::string contextCss;
  bool loaded = false;
  // A big page is kept as its source and laid out in pieces: the UTF-8
  // source, the byte offsets where pieces start, the end of the BODY tag.
  QByteArray pieceSource;
  bool htmlInPieces = false; // pre.Html was let go: pieceSource holds the same text
  QByteArray streamLatin1;   // pre.StreamText when it was let go for this copy
  std::vector<int> pieceCuts;
  std::vector<bool> pieceCutAtTable;
  int pieceHead = 0;
  bool isPiece = false; // this is one piece of a bigger page
  int laidOutPieces = 0;
  bool pieceSafe = true;     // no floats or positioned boxes that could reach a neighbour
  struct Edge {              // the first and last top-level block of a piece's body
    int top = 0, bottom = 0; // border edges
    int marginTop = 0, marginBottom = 0;
    bool found = false;
  } firstBlock, lastBlock;
  litehtml::document::ptr doc;
  HtmlPrePassResult pre;
  QString fileName;
  QString title;
  int layoutWidth = -1;
  int viewportHeight = 600;
  bool printing = false;
  bool printBackgrounds = true;

  // Painting resources.
  std::vector<std::unique_ptr<FontObj>> fonts;
  QHash<QString, int> imageIndex;
  std::vector<QImage> images;
  std::vector<QRect> clipStack;
  std::vector<QRect> clips;
  std::vector<int> clipIdStack;

  // Display list.
  std::vector<Cmd> cmds;
  std::vector<QString> cmdTexts; // texts of commands that are not their word in the text model
  std::vector<Shape> shapes;
  std::vector<ImagePlacement> placements;
  std::vector<BorderRec> borders;
  std::vector<std::vector<int>> bands;
  bool recorded = false;
  QColor canvas;
  int canvasImage = -1;
  QSet<qint64> imgBoxes;

  // Text model.
  QString text;
  std::vector<Run> runs;
  // Where each word was placed, sorted by Key, for finding its run when it is
  // drawn; of words placed at the same point the last one counts.
  std::vector<std::pair<qint64, int>> runAt;
  std::vector<std::vector<int>> runBands;
  std::vector<LinkRec> links;
  // The model keeps no pointers into litehtml's tree, so that pieces of a big
  // page can drop theirs once laid out.
  QStringList titles;
  QHash<QString, int> anchors; // name -> y
  std::vector<QRect> panelBoxes;
  int docWidth = 0, docHeight = 0;
  std::vector<QRect> atoms; // images, for page breaks (with the words' runs)
  std::vector<HitBox> imageBoxes, titleBoxes;
  int selStart = 0, selLength = 0;
  int hoverLink = -1;
  QSet<int> visitedLinks;
  QStringList visitedUrls;

  explicit HtmlDocumentPrivate(bool piece = false) : isPiece(piece) {
    if (!piece && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
      RegisterBundledFonts();
  }

  static qint64 Key(int x, int y) { return (qint64(x) << 32) ^ qint64(quint32(y)); }

  void Reset() {
    doc.reset();
    loaded = false;
    pieceSource.clear();
    htmlInPieces = false;
    streamLatin1.clear();
    pieceCuts.clear();
    fonts.clear();
    images.clear();
    imageIndex.clear();
    ClearModel();
    pre = HtmlPrePassResult();
    fileName.clear();
    title.clear();
    layoutWidth = -1;
    selStart = selLength = 0;
    hoverLink = -1;
  }

  void ClearModel() {
    cmds.clear();
    cmdTexts.clear();
    shapes.clear();
    placements.clear();
    borders.clear();
    bands.clear();
    clips.clear();
    recorded = false;
    text.clear();
    runs.clear();
    runAt.clear();
    runBands.clear();
    links.clear();
    titles.clear();
    anchors.clear();
    panelBoxes.clear();
    atoms.clear();
    imgBoxes.clear();
    visitedLinks.clear();
    docWidth = docHeight = 0;
  }

  void UseContext() {
    std::string css = MasterStyleSheet(defaults);
    if (!context || css != contextCss) {
      context = ContextFor(css);
      contextCss = css;
    }
  }

  void Create(const QString &source) {
    UseContext();
    pre = RunPrePass(source, events);
    loaded = true;
    QByteArray utf8 = pre.Html.toUtf8();
    if (utf8.size() >= PieceMinimum && ProposePieceCuts(utf8, pieceCuts, pieceCutAtTable, pieceHead)) {
      title = TitleOf(utf8.constData(), pieceHead);
      pieceSource = std::move(utf8);
      // The page is kept once, as UTF-8, unless its UTF-16 has a lone
      // surrogate that UTF-8 cannot carry.
      if (!HasLoneSurrogate(pre.Html)) {
        pre.Html = QString();
        htmlInPieces = true;
      }
      // The stream text waits for the whole page's layout: in half the room
      // when it is all Latin-1, as old pages mostly are.
      if (std::all_of(pre.StreamText.cbegin(), pre.StreamText.cend(), [](QChar c) { return c.unicode() < 256; })) {
        streamLatin1 = pre.StreamText.toLatin1();
        pre.StreamText = QString();
      }
    } else {
      pieceCuts.clear();
      doc = litehtml::document::createFromUTF8(utf8.constData(), this, context.get());
    }
    layoutWidth = -1;
  }

  static bool HasLoneSurrogate(const QString &s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
      if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        ++i;
      else if (s[i].isSurrogate())
        return true;
    }
    return false;
  }

  QString Html() const { return htmlInPieces ? QString::fromUtf8(pieceSource) : pre.Html; }

  // ---- pieces of a big page ---------------------------------------------
  std::string PieceHtml(size_t i) const {
    const char *src = pieceSource.constData();
    int from = i == 0 ? 0 : pieceCuts[i - 1];
    int to = i < pieceCuts.size() ? pieceCuts[i] : int(pieceSource.size());
    std::string html;
    if (i > 0) {
      html.reserve(size_t(pieceHead + to - from));
      html.append(src, size_t(pieceHead));
    }
    html.append(src + from, size_t(to - from));
    return html;
  }

  // Lays one piece out, records it and lets its tree go (on a worker thread).
  void BuildPiece(std::string &&html, int width) {
    doc = litehtml::document::createFromUTF8(html.c_str(), this, context.get());
    html = std::string(); // the tree holds what it needs
    layoutWidth = width;
    doc->render(width);
    docWidth = doc->width();
    docHeight = doc->height();
    BuildModel();
    Record();
    FindEdges();
    // Empty blocks at a cut would let margins collapse through them.
    if (!firstBlock.found || !lastBlock.found)
      pieceSafe = false;
    doc.reset(); // while this container, which its fonts call back, still exists
    // What only recording needed goes; the rest waits in memory to be stacked.
    runAt = {};
    runAt.shrink_to_fit();
    imgBoxes = {};
    listMarks = {};
    listCounters = {};
    cmds.shrink_to_fit();
    cmdTexts.shrink_to_fit();
    shapes.shrink_to_fit();
  }

  // The first and last top-level block of the body.
  void FindEdges() {
    litehtml::element::ptr body;
    if (auto root = doc->root())
      for (size_t i = 0; i < root->get_children_count() && !body; ++i)
        if (U(root->get_child(int(i))->get_tagName()) == QLatin1String("body"))
          body = root->get_child(int(i));
    if (body) {
      for (size_t i = 0; i < body->get_children_count(); ++i) {
        auto c = body->get_child(int(i));
        const litehtml::style_display d = c->get_display();
        if (!*c->get_tagName() ||
            (d != litehtml::display_block && d != litehtml::display_table && d != litehtml::display_list_item))
          continue;
        litehtml::position p = c->get_placement();
        // Hostile pages give absurd geometry: every term is kept in range.
        Edge e{Coord(p.y) - Extent(c->padding_top()) - Extent(c->border_top()),
               Coord(p.y) + Extent(p.height) + Extent(c->padding_bottom()) + Extent(c->border_bottom()),
               Coord(c->margin_top()), Coord(c->margin_bottom()), true};
        if (!firstBlock.found) {
          firstBlock = e;
          firstBlock.found = p.height > 0;
        }
        lastBlock = e;
        lastBlock.found = p.height > 0;
      }
    }
  }

  // Appends a laid-out piece whose top is at y in the whole page.
  void MergePiece(HtmlDocumentPrivate &p, int y, bool first) {
    const int fo = int(fonts.size()), co = int(clips.size()), po = int(placements.size()), bo = int(borders.size());
    const int to = int(text.size()), lo = int(links.size()), tio = int(titles.size()), ro = int(runs.size());
    const int xo = int(cmdTexts.size()), so = int(shapes.size());
    const QPoint dy(0, y);
    for (auto &f : p.fonts)
      fonts.push_back(std::move(f));
    std::vector<int> imageMap(p.images.size(), -1);
    for (auto it = p.imageIndex.begin(); it != p.imageIndex.end(); ++it) {
      auto mine = imageIndex.find(it.key());
      int idx = -1;
      if (mine != imageIndex.end()) {
        idx = *mine;
      } else {
        if (*it >= 0) {
          images.push_back(p.images[size_t(*it)]);
          idx = int(images.size()) - 1;
        }
        imageIndex.insert(it.key(), idx);
      }
      if (*it >= 0)
        imageMap[size_t(*it)] = idx;
    }
    auto shift = [](int v, int by) { return v >= 0 ? v + by : v; };
    for (const QRect &c : p.clips)
      clips.push_back(c.translated(dy));
    for (ImagePlacement pl : p.placements) {
      pl.image = pl.image >= 0 ? imageMap[size_t(pl.image)] : -1;
      pl.clipBox.translate(dy);
      pl.origin += dy;
      placements.push_back(pl);
    }
    borders.insert(borders.end(), p.borders.begin(), p.borders.end());
    text += p.text;
    for (LinkRec &l : p.links)
      links.push_back(std::move(l));
    titles += p.titles;
    for (Run r : p.runs) {
      r.start += to;
      r.rect.translate(dy);
      r.font = shift(r.font, fo);
      r.link = shift(r.link, lo);
      r.title = shift(r.title, tio);
      runs.push_back(r);
    }
    for (Shape sh : p.shapes) {
      sh.bounds.translate(dy);
      sh.font = shift(sh.font, fo);
      shapes.push_back(sh);
    }
    for (Cmd &c : p.cmds) {
      c.clip = shift(c.clip, co);
      c.shape = shift(c.shape, so);
      c.run = shift(c.run, ro);
      if (c.kind == Cmd::Image)
        c.extra = shift(c.extra, po);
      else if (c.kind == Cmd::Border)
        c.extra = shift(c.extra, bo);
      else
        c.extra = shift(c.extra, xo);
      cmds.push_back(c);
    }
    for (QString &t : p.cmdTexts)
      cmdTexts.push_back(std::move(t));
    for (auto it = p.anchors.begin(); it != p.anchors.end(); ++it)
      if (!anchors.contains(it.key()))
        anchors.insert(it.key(), *it + y);
    for (const QRect &r : p.panelBoxes)
      panelBoxes.push_back(r.translated(dy));
    for (const QRect &r : p.atoms)
      atoms.push_back(r.translated(dy));
    for (HitBox b : p.imageBoxes)
      imageBoxes.push_back({b.rect.translated(dy), shift(b.link, lo), shift(b.title, tio)});
    for (HitBox b : p.titleBoxes)
      titleBoxes.push_back({b.rect.translated(dy), shift(b.link, lo), shift(b.title, tio)});
    if (first) { // the BODY of the first piece gives the canvas
      canvas = p.canvas;
      canvasImage = p.canvasImage >= 0 ? imageMap[size_t(p.canvasImage)] : -1;
    }
    docWidth = qMax(docWidth, p.docWidth);
    docHeight = int(qMax<qint64>(docHeight, qMin<qint64>(qint64(y) + p.docHeight, INT_MAX / 2)));
  }

  // Lays the pieces out on worker threads and stacks them in order; false
  // when a piece turned out not to stand alone.
  bool LayoutPieces(int width) {
    const size_t n = pieceCuts.size() + 1;
    const int threads = int(qMin<size_t>(2 * n, size_t(qBound(1, QThread::idealThreadCount(), 8))));
    // Pieces laid out ahead of the one being stacked wait in memory: bounded.
    const size_t window = size_t(threads) * 3;
    std::vector<std::unique_ptr<HtmlDocumentPrivate>> done(n);
    std::vector<char> checked(n, 0); // 0 not yet, 1 fine, 2 does not stand alone
    std::mutex mutex;
    std::condition_variable ready, room;
    size_t nextLayout = 0, nextCheck = 0, stacked = 0;
    bool failed = false;
    // The longest piece (a long table) sets the pace: it is laid out first,
    // the others in order.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    auto bytesOf = [&](size_t i) {
      return (i < pieceCuts.size() ? pieceCuts[i] : int(pieceSource.size())) - (i == 0 ? 0 : pieceCuts[i - 1]);
    };
    size_t longest = 0;
    for (size_t i = 1; i < n; ++i)
      if (bytesOf(i) > bytesOf(longest))
        longest = i;
    std::rotate(order.begin(), order.begin() + std::ptrdiff_t(longest), order.begin() + std::ptrdiff_t(longest) + 1);
    // Two tasks per piece: lay it out, check its parse. Layouts go first
    // while their results have room to wait; checks keep nothing, so they
    // fill the time a slow piece leaves the others.
    auto work = [&] {
      bool freed = false; // since this thread last gave memory back
      for (;;) {
        size_t i;
        bool check;
        {
          std::unique_lock<std::mutex> lock(mutex);
          auto mayLayOut = [&] { return nextLayout < n && (nextLayout == 0 || order[nextLayout] < stacked + window); };
          auto idle = [&] { return !failed && !mayLayOut() && nextCheck >= n && nextLayout < n; };
          if (freed && idle()) {
            // Waiting for a slow piece: what this thread freed is not kept
            // resident beside that piece's tree.
            lock.unlock();
            ReturnFreedMemory();
            freed = false;
            lock.lock();
          }
          room.wait(lock, [&] { return !idle(); });
          if (failed || (nextLayout >= n && nextCheck >= n))
            return;
          check = !mayLayOut();
          i = check ? nextCheck++ : order[nextLayout++];
        }
        try {
          std::string html = PieceHtml(i);
          const size_t bytes = html.size();
          freed = true;
          if (check) {
            bool ok = CheckPiece(html, i == 0 ? 0 : pieceHead, i == 0, i + 1 == n, i + 1 < n && pieceCutAtTable[i]);
            std::lock_guard<std::mutex> lock(mutex);
            checked[i] = ok ? 1 : 2;
            failed = failed || !ok;
          } else {
            auto piece = std::make_unique<HtmlDocumentPrivate>(true);
            piece->defaults = defaults;
            piece->fileName = fileName;
            piece->pre.BaseHref = pre.BaseHref;
            piece->pre.BaseTarget = pre.BaseTarget;
            piece->printing = printing;
            piece->viewportHeight = viewportHeight;
            piece->context = context;
            piece->contextCss = contextCss;
            piece->BuildPiece(std::move(html), width);
            // A big tree (a long table) would stay resident in this thread's
            // arena while the next pieces are laid out in others.
            if (bytes > size_t(4) * size_t(PieceBytes)) {
              ReturnFreedMemory();
              freed = false;
            }
            std::lock_guard<std::mutex> lock(mutex);
            failed = failed || !piece->pieceSafe;
            done[i] = std::move(piece);
          }
        } catch (...) { // the whole page will report it
          std::lock_guard<std::mutex> lock(mutex);
          failed = true;
        }
        ready.notify_all();
        room.notify_all();
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back(work);
    fonts.clear();
    images.clear();
    imageIndex.clear();
    int y = 0;
    Edge prev;
    for (size_t i = 0; i < n; ++i) {
      std::unique_ptr<HtmlDocumentPrivate> piece;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return failed || (done[i] && checked[i]); });
        if (failed)
          break;
        piece = std::move(done[i]);
      }
      // Sibling margins between pieces collapse as they would in one page.
      if (i > 0)
        y = Coord(prev.bottom + qMax(prev.marginBottom, piece->firstBlock.marginTop) - piece->firstBlock.top);
      MergePiece(*piece, y, i == 0);
      prev = piece->lastBlock;
      prev.bottom += y;
      piece.reset();
      std::lock_guard<std::mutex> lock(mutex);
      stacked = i + 1;
      room.notify_all();
    }
    for (std::thread &t : pool)
      t.join();
    // The trees were freed on threads of their own, whose arenas keep what
    // they freed resident.
    ReturnFreedMemory();
    if (failed)
      return false;
    bands.clear();
    for (size_t i = 0; i < cmds.size(); ++i)
      AddToBands(int(i));
    FinishModel();
    recorded = true;
    laidOutPieces = int(n);
    return true;
  }

  // ---- document_container ---------------------------------------------
  litehtml::uint_ptr create_font(const litehtml::tchar_t *faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics *fm) override {
    QString family;
    const QStringList wanted = U(faceName).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &w : wanted) {
      family = FamilyFor(w, defaults);
      if (!family.isEmpty())
        break;
    }
    if (family.isEmpty())
      family = FamilyFor(defaults.DefFontName, defaults);
    if (family.isEmpty())
      family = defaults.DefFontName;
    QFont f(family);
    f.setPixelSize(qBound(1, size, 2000));
    f.setWeight(QFont::Weight(qBound(100, weight, 900)));
    f.setItalic(italic == litehtml::fontStyleItalic);
    f.setUnderline(decoration & litehtml::font_decoration_underline);
    f.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    f.setOverline(decoration & litehtml::font_decoration_overline);
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferNoShaping);
    auto obj = std::make_unique<FontObj>(FontObj{f, QFontMetrics(f), 0, false, {}});
    std::fill(std::begin(obj->advance), std::end(obj->advance), -1);
    obj->ascent = obj->metrics.ascent();
    obj->fakeBold = weight >= 600 && (family == QLatin1String("Tahoma") || family == QLatin1String("MS Sans Serif"));
    if (fm) {
      fm->ascent = obj->metrics.ascent();
      fm->descent = obj->metrics.descent();
      fm->height = obj->metrics.height();
      fm->x_height = obj->metrics.xHeight();
      fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    }
    fonts.push_back(std::move(obj));
    return litehtml::uint_ptr(fonts.size()); // 1-based; 0 means none
  }
  void delete_font(litehtml::uint_ptr) override {}
  FontObj *FontOf(litehtml::uint_ptr h) const {
    return h >= 1 && h <= fonts.size() ? fonts[size_t(h - 1)].get() : nullptr;
  }
  int text_width(const litehtml::tchar_t *t, litehtml::uint_ptr hFont) override {
    FontObj *f = FontOf(hFont);
    return f && t ? f->Width(t) : 0;
  }
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t *t, litehtml::uint_ptr hFont, litehtml::web_color color,
                 const litehtml::position &pos) override {
    Cmd c;
    c.kind = Cmd::Text;
    c.color = ToQColor(color).rgba();
    const int run = RunPlacedAt(Key(pos.x, pos.y));
    if (run >= 0) {
      c.run = run;
      const Run &r = runs[size_t(run)];
      // A word drawn as it stands in the text model is kept there only.
      if (!QAnyStringView::equal(QStringView(text).mid(r.start, r.length), QUtf8StringView(t ? t : "")))
        SetText(c, U(t));
    } else {
      SetText(c, U(t));
    }
    Add(std::move(c), ToQRect(pos), int(hFont) - 1);
  }
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return pt_to_px(defaults.DefFontSize > 0 ? defaults.DefFontSize : 12); }
  const litehtml::tchar_t *get_default_font_name() const override {
    static thread_local std::string name;
    name = defaults.DefFontName.toStdString();
    return name.c_str();
  }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker &m) override {
    Cmd c;
    c.kind = Cmd::Marker;
    c.color = ToQColor(m.color).rgba();
    c.marker = quint8(m.marker_type);
    switch (m.marker_type) {
    case litehtml::list_style_type_disc:
    case litehtml::list_style_type_circle:
    case litehtml::list_style_type_square:
    case litehtml::list_style_type_none: break;
    default:
      SetText(c, MarkerText(m.marker_type, m.index > 0 ? m.index : ListIndexAt(ToQRect(m.pos))) + QLatin1Char('.'));
      break;
    }
    if (m.marker_type != litehtml::list_style_type_none)
      Add(std::move(c), ToQRect(m.pos), int(m.font) - 1);
  }
  // litehtml 0.6 does not number list items; we count them in the text model.
  struct ListMark {
    QRect rect;
    int index;
  };
  std::vector<ListMark> listMarks;
  int ListIndexAt(const QRect &marker) const {
    int best = 1;
    int bestDist = INT_MAX;
    for (const ListMark &m : listMarks) {
      if (m.rect.left() < marker.left() || marker.top() > m.rect.bottom() || marker.bottom() < m.rect.top())
        continue;
      int dist = (m.rect.left() - marker.left()) + 4 * qAbs(m.rect.top() - marker.top());
      if (dist < bestDist) {
        bestDist = dist;
        best = m.index;
      }
    }
    return best;
  }
  QHash<const litehtml::element *, int> listCounters;
  static QString Roman(int n) {
    static const int v[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
    static const char *s[] = {"m", "cm", "d", "cd", "c", "xc", "l", "xl", "x", "ix", "v", "iv", "i"};
    QString r;
    for (int i = 0; i < 13 && n > 0; ++i)
      while (n >= v[i]) {
        r += QLatin1String(s[i]);
        n -= v[i];
      }
    return r;
  }
  static QString Alpha(int n) {
    QString r;
    while (n > 0) {
      --n;
      r.prepend(QChar('a' + n % 26));
      n /= 26;
    }
    return r;
  }
  static QString MarkerText(litehtml::list_style_type t, int index) {
    switch (t) {
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin: return Alpha(index);
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin: return Alpha(index).toUpper();
    case litehtml::list_style_type_lower_roman: return Roman(index);
    case litehtml::list_style_type_upper_roman: return Roman(index).toUpper();
    default: return QString::number(index);
    }
  }
  QString ResolveUrl(const QString &src) const { return ExpandPathImpl(src); }
  int LoadImage(const QString &src) {
    QString path = ResolveUrl(src);
    auto it = imageIndex.find(path);
    if (it != imageIndex.end())
      return *it;
    QImage img;
    QString real = Files::Resolve(path);
    if (Files::FileExists(real)) {
      QImageReader reader(real);
      reader.setDecideFormatFromContent(true);
      QSize sz = reader.size();
      if (!sz.isValid() || qint64(sz.width()) * sz.height() <= 40000000)
        img = reader.read();
    }
    int idx = -1;
    if (!img.isNull()) {
      images.push_back(img);
      idx = int(images.size()) - 1;
    }
    imageIndex.insert(path, idx);
    return idx;
  }
  void load_image(const litehtml::tchar_t *src, const litehtml::tchar_t *, bool) override { LoadImage(U(src)); }
  void get_image_size(const litehtml::tchar_t *src, const litehtml::tchar_t *, litehtml::size &sz) override {
    int i = LoadImage(U(src));
    if (i >= 0) {
      sz.width = images[size_t(i)].width();
      sz.height = images[size_t(i)].height();
    } else {
      sz.width = sz.height = 0;
    }
  }
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint &bg) override {
    QRect box = ToQRect(bg.clip_box);
    bool isImg = imgBoxes.contains(Key(bg.border_box.x, bg.border_box.y)) && !bg.image.empty();
    if (!isImg && bg.is_root)
      return; // the canvas is painted separately
    if (bg.color.alpha > 0 && !isImg) {
      if (!(bodyBackground && ToQColor(bg.color) == canvas && bg.border_box.width >= bodyWidth)) {
        Cmd c;
        c.kind = Cmd::Fill;
        c.background = true;
        c.color = ToQColor(bg.color).rgba();
        Add(std::move(c), box);
      }
    }
    if (!bg.image.empty()) {
      int idx = LoadImage(U(bg.image.c_str()));
      if (idx < 0 && !isImg)
        return;
      if (!isImg && idx == canvasImage && bg.border_box.width >= bodyWidth)
        return;
      Cmd c;
      c.kind = Cmd::Image;
      c.imgElement = isImg;
      c.background = !isImg;
      ImagePlacement p{idx, box, QPoint(Coord(bg.position_x), Coord(bg.position_y)),
                       QSize(Extent(bg.image_size.width), Extent(bg.image_size.height)), bg.repeat};
      placements.push_back(p);
      c.extra = int(placements.size()) - 1;
      Add(std::move(c), box);
    }
  }
  void draw_borders(litehtml::uint_ptr, const litehtml::borders &b, const litehtml::position &pos, bool) override {
    if (b.left.width <= 0 && b.right.width <= 0 && b.top.width <= 0 && b.bottom.width <= 0)
      return;
    Cmd c;
    c.kind = Cmd::Border;
    // The cells of a table mostly share one border: kept once. Painting
    // reads the sides only.
    auto same = [](const litehtml::border &x, const litehtml::border &y) {
      return x.width == y.width && x.style == y.style && x.color.red == y.color.red && x.color.green == y.color.green &&
             x.color.blue == y.color.blue && x.color.alpha == y.color.alpha;
    };
    if (borders.empty() || !same(borders.back().b.left, b.left) || !same(borders.back().b.top, b.top) ||
        !same(borders.back().b.right, b.right) || !same(borders.back().b.bottom, b.bottom))
      borders.push_back({b});
    c.extra = int(borders.size()) - 1;
    Add(std::move(c), ToQRect(pos));
  }
  void set_caption(const litehtml::tchar_t *caption) override { title = U(caption).simplified(); }
  void set_base_url(const litehtml::tchar_t *) override {}
  void link(const std::shared_ptr<litehtml::document> &, const litehtml::element::ptr &) override {}
  void on_anchor_click(const litehtml::tchar_t *, const litehtml::element::ptr &) override {}
  void set_cursor(const litehtml::tchar_t *) override {}
  void transform_text(litehtml::tstring &t, litehtml::text_transform tt) override {
    QString s = U(t.c_str());
    if (tt == litehtml::text_transform_uppercase)
      s = s.toUpper();
    else if (tt == litehtml::text_transform_lowercase)
      s = s.toLower();
    else if (tt == litehtml::text_transform_capitalize && !s.isEmpty())
      s[0] = s[0].toUpper();
    t = s.toStdString();
  }
  void import_css(litehtml::tstring &t, const litehtml::tstring &url, litehtml::tstring &) override {
    QString path = Files::Resolve(ResolveUrl(U(url.c_str())));
    QString css;
    QFileInfo fi(path);
    if (fi.isFile() && fi.size() < 4 * 1024 * 1024 && ReadWin1252File(path, css)) {
      css.replace(QLatin1String("<!--"), QLatin1String(" "));
      css.replace(QLatin1String("-->"), QLatin1String(" "));
      t = css.toStdString();
    }
  }
  void set_clip(const litehtml::position &pos, const litehtml::border_radiuses &, bool, bool) override {
    QRect r = ToQRect(pos);
    if (!clipIdStack.empty() && clipIdStack.back() >= 0)
      r = r.intersected(clips[size_t(clipIdStack.back())]);
    clips.push_back(r);
    clipIdStack.push_back(int(clips.size()) - 1);
  }
  void del_clip() override {
    if (!clipIdStack.empty())
      clipIdStack.pop_back();
  }
  void get_client_rect(litehtml::position &client) const override {
    client.x = 0;
    client.y = 0;
    client.width = qMax(1, layoutWidth);
    client.height = viewportHeight;
  }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t *tag, const litehtml::string_map &,
                                                    const std::shared_ptr<litehtml::document> &d) override {
    return CreatePresentationalElement(tag, d);
  }
  void get_media_features(litehtml::media_features &m) const override {
    m.type = printing ? litehtml::media_type_print : litehtml::media_type_screen;
    m.width = qMax(1, layoutWidth);
    m.height = viewportHeight;
    m.device_width = 1280;
    m.device_height = 1024;
    m.color = 8;
    m.color_index = 0;
    m.monochrome = 0;
    m.resolution = 96;
  }
  void get_language(litehtml::tstring &language, litehtml::tstring &culture) const override {
    language = "de";
    culture = "DE";
  }

  // ---- display list -----------------------------------------------------
  bool bodyBackground = false;
  int bodyWidth = INT_MAX;

  const QRect &BoundsOf(const Cmd &c) const {
    return c.shape >= 0 ? shapes[size_t(c.shape)].bounds : runs[size_t(c.run)].rect;
  }
  int FontOf(const Cmd &c) const { return c.shape >= 0 ? shapes[size_t(c.shape)].font : runs[size_t(c.run)].font; }

  QRect BandRect(Cmd::Kind kind, QRect b, int clip) const {
    if (kind == Cmd::Text || kind == Cmd::Marker)
      b.adjust(-2, -2, 2, 2);
    if (clip >= 0)
      b = b.intersected(clips[size_t(clip)]);
    return b;
  }

  int RunPlacedAt(qint64 key) const {
    auto it = std::upper_bound(runAt.begin(), runAt.end(), std::make_pair(key, INT_MAX));
    return it != runAt.begin() && (--it)->first == key ? it->second : -1;
  }

  void SetText(Cmd &c, QString t) {
    if (t.isEmpty())
      return;
    cmdTexts.push_back(std::move(t));
    c.extra = int(cmdTexts.size()) - 1;
  }

  void Add(Cmd &&c, const QRect &bounds, int font = -1) {
    c.clip = clipIdStack.empty() ? -1 : clipIdStack.back();
    if (BandRect(c.kind, bounds, c.clip).isEmpty() && c.kind != Cmd::Border) {
      if ((c.kind == Cmd::Text || c.kind == Cmd::Marker) && c.extra >= 0)
        cmdTexts.pop_back();
      return;
    }
    if (c.kind != Cmd::Text || c.run < 0 || runs[size_t(c.run)].rect != bounds || runs[size_t(c.run)].font != font) {
      shapes.push_back({bounds, font});
      c.shape = int(shapes.size()) - 1;
    }
    cmds.push_back(c);
    if (!isPiece) // the whole page's bands are made when the pieces are stacked
      AddToBands(int(cmds.size()) - 1);
  }

  void AddToBands(int idx) {
    const Cmd &c = cmds[size_t(idx)];
    QRect b = BandRect(c.kind, BoundsOf(c), c.clip);
    int b0 = qMax(0, b.top() / Band), b1 = qMax(0, b.bottom() / Band);
    if (size_t(b1) >= bands.size())
      bands.resize(size_t(b1) + 1);
    for (int i = b0; i <= b1; ++i)
      bands[size_t(i)].push_back(idx);
  }

  void Record() {
    if (recorded || !doc)
      return;
    cmds.clear();
    cmdTexts.clear();
    shapes.clear();
    placements.clear();
    borders.clear();
    bands.clear();
    clips.clear();
    clipIdStack.clear();
    if (isPiece) // about a command per word: grow once at most
      cmds.reserve(runs.size() + runs.size() / 3 + 16);
    litehtml::position clip(0, 0, qMin(qMax(doc->width(), layoutWidth), Far) + 10, qMin(doc->height(), Far) + 10);
    doc->draw(0, 0, 0, &clip);
    clipIdStack.clear();
    recorded = true;
  }

  // ---- text model -------------------------------------------------------
  void BuildModel() {
    text.clear();
    runs.clear();
    runAt.clear();
    runBands.clear();
    links.clear();
    titles.clear();
    anchors.clear();
    panelBoxes.clear();
    atoms.clear();
    imgBoxes.clear();
    imageBoxes.clear();
    titleBoxes.clear();
    listMarks.clear();
    listCounters.clear();
    canvas = defaults.DefBackground;
    canvasImage = -1;
    bodyBackground = false;
    bodyWidth = INT_MAX;
    if (!doc || !doc->root())
      return;
    struct Frame {
      litehtml::element *el;
      size_t child;
      int link;  // the innermost link around, -1 none
      int title; // the nearest title around, -1 none
      bool pre;
    };
    std::vector<Frame> stack;
    stack.push_back({doc->root().get(), 0, -1, -1, false});
    // Empty named anchors take the place of the next sibling that has a height.
    struct PendingAnchor {
      litehtml::element *parent;
      QString name;
      int fallbackY;
    };
    std::vector<PendingAnchor> pending;
    auto addAnchor = [&](const QString &name, litehtml::element *el) {
      if (anchors.contains(name))
        return;
      litehtml::position p = el->get_placement();
      anchors.insert(name, qMax(0, p.y));
      if (p.height == 0 && p.width == 0 && el->parent())
        pending.push_back({el->parent().get(), name, qMax(0, p.y)});
    };
    auto newline = [&] {
      if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
        while (text.endsWith(QLatin1Char(' ')))
          text.chop(1);
        text += QLatin1Char('\n');
      }
    };
    auto isBlock = [](litehtml::style_display d) {
      return d == litehtml::display_block || d == litehtml::display_list_item || d == litehtml::display_table ||
             d == litehtml::display_table_row || d == litehtml::display_table_caption;
    };
    std::vector<QString> streamWords;
    while (!stack.empty()) {
      Frame &f = stack.back();
      litehtml::element *el = f.el;
      if (f.child == 0) {
        // Entering el.
        const char *tagc = el->get_tagName();
        QString tag = U(tagc).toLower();
        if (!tag.isEmpty()) {
          if (el->get_display() == litehtml::display_none || tag == QLatin1String("head")) {
            stack.pop_back();
            continue;
          }
          if (isPiece) {
            litehtml::element_position pos = el->get_element_position();
            if (el->get_float() != litehtml::float_none || pos == litehtml::element_position_absolute ||
                pos == litehtml::element_position_fixed)
              pieceSafe = false;
          }
          if (tag == QLatin1String("a")) {
            const char *href = el->get_attr("href");
            if (href) {
              LinkRec l;
              l.url = U(href).trimmed();
              l.target = U(el->get_attr("target", "")).trimmed();
              if (l.target.isEmpty())
                l.target = pre.BaseTarget;
              links.push_back(l);
              f.link = int(links.size()) - 1;
            }
            const char *name = el->get_attr("name");
            if (name)
              addAnchor(U(name), el);
          }
          const char *id = el->get_attr("id");
          if (id)
            addAnchor(U(id), el);
          if (const char *t = el->get_attr("title")) {
            titles.append(U(t));
            f.title = int(titles.size()) - 1;
          } else if (tag == QLatin1String("img") && el->get_attr("alt")) {
            titles.append(U(el->get_attr("alt")));
            f.title = int(titles.size()) - 1;
          }
          if (tag == QLatin1String("panel"))
            panelBoxes.push_back(ToQRect(el->get_placement()));
          if (tag == QLatin1String("li")) {
            auto parent = el->parent();
            const litehtml::element *key = parent.get();
            auto it = listCounters.find(key);
            int n;
            if (it == listCounters.end()) {
              bool ok = false;
              int start = parent ? U(parent->get_attr("start", "1")).toInt(&ok) : 1;
              n = ok ? start : 1;
            } else {
              n = *it + 1;
            }
            bool ok = false;
            int value = U(el->get_attr("value", "")).toInt(&ok);
            if (ok)
              n = value;
            listCounters.insert(key, n);
            listMarks.push_back({ToQRect(el->get_placement()), n});
          }
          if (tag == QLatin1String("img")) {
            litehtml::position p = el->get_placement();
            QRect r = ToQRect(p);
            // draw_background sees the border box of the image.
            imgBoxes.insert(
                Key(p.x - el->border_left() - el->padding_left(), p.y - el->border_top() - el->padding_top()));
            imgBoxes.insert(Key(p.x, p.y));
            atoms.push_back(r);
            imageBoxes.push_back({r, f.link, f.title});
          }
          if (el->get_attr("title"))
            titleBoxes.push_back({ToQRect(el->get_placement()), f.link, f.title});
          if (tag == QLatin1String("body")) {
            const litehtml::background *bg = el->get_background(true);
            if (bg) {
              if (bg->m_color.alpha > 0) {
                canvas = ToQColor(bg->m_color);
                bodyBackground = true;
              }
              if (!bg->m_image.empty())
                canvasImage = LoadImage(U(bg->m_image.c_str()));
            }
            bodyWidth = el->get_placement().width;
          }
          if (tag == QLatin1String("br"))
            newline();
          else if (tag == QLatin1String("td") || tag == QLatin1String("th")) {
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\t'))) {
              while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
              text += QLatin1Char('\t');
            }
          } else if (isBlock(el->get_display()))
            newline();
          if (el->get_white_space() == litehtml::white_space_pre ||
              el->get_white_space() == litehtml::white_space_pre_wrap)
            f.pre = true;
        } else if (el->is_comment()) {
          stack.pop_back();
          continue;
        } else {
          // A word or a blank.
          litehtml::tstring t;
          el->get_text(t);
          QString w = U(t.c_str());
          bool isSpace = dynamic_cast<litehtml::el_space *>(el) != nullptr;
          litehtml::position p = el->get_placement();
          if (isSpace) {
            if (f.pre || (stack.size() > 1 && stack[stack.size() - 2].pre)) {
              for (QChar c : w)
                text += (c == QLatin1Char('\n') ? QChar('\n') : c == QLatin1Char('\r') ? QChar() : c);
              text.remove(QChar());
            } else if (!text.isEmpty() && !text.endsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char('\n')) &&
                       !text.endsWith(QLatin1Char('\t')))
              text += QLatin1Char(' ');
          } else if (!w.isEmpty() && p.width >= 0) {
            Run r;
            r.start = int(text.size());
            r.length = int(w.size());
            r.rect = ToQRect(p);
            r.font = int(el->get_font()) - 1;
            r.link = f.link;
            r.title = f.title;
            text += w;
            runAt.push_back({Key(p.x, p.y), int(runs.size())});
            runs.push_back(r);
          }
          stack.pop_back();
          continue;
        }
      }
      if (f.child < el->get_children_count()) {
        litehtml::element *c = el->get_child(int(f.child)).get();
        f.child++;
        // Blanks between blocks are never placed: they do not count.
        while (!pending.empty() && pending.back().parent == el) {
          litehtml::position q = c->get_placement();
          if (q.height <= 0 || c->is_white_space())
            break;
          anchors.insert(pending.back().name, q.y);
          pending.pop_back();
        }
        Frame child{c, 0, f.link, f.title, f.pre};
        stack.push_back(child);
        continue;
      }
      // Leaving el.
      while (!pending.empty() && pending.back().parent == el) {
        anchors.insert(pending.back().name, pending.back().fallbackY);
        pending.pop_back();
      }
      QString tag = U(el->get_tagName()).toLower();
      if (tag == QLatin1String("tr") || (isBlock(el->get_display()) && tag != QLatin1String("td")))
        newline();
      stack.pop_back();
    }
    std::sort(runAt.begin(), runAt.end());
    if (isPiece) { // what stays of a piece waits in memory: without reserve
      runs.shrink_to_fit();
      text.squeeze();
    } else {
      FinishModel();
    }
  }

  // What needs the whole page's text.
  void FinishModel() {
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char(' ')))
      text.chop(1);
    // Bands of runs for hit testing.
    for (size_t i = 0; i < runs.size(); ++i) {
      const QRect &r = runs[i].rect;
      int b0 = qMax(0, r.top() / Band), b1 = qMax(0, r.bottom() / Band);
      if (size_t(b1) >= runBands.size())
        runBands.resize(size_t(b1) + 1);
      for (int b = b0; b <= b1; ++b)
        runBands[size_t(b)].push_back(int(i));
    }
    MapToStream();
    ApplyVisited();
  }

  void MapToStream() {
    if (!streamLatin1.isEmpty())
      MapToStream(QLatin1StringView(streamLatin1));
    else
      MapToStream(QStringView(pre.StreamText));
  }

  template <class View> void MapToStream(View s) {
    int cursor = 0;
    for (Run &r : runs) {
      QStringView w = QStringView(text).mid(r.start, r.length);
      int k = cursor;
      while (k < s.size() && (QChar(s[k]).isSpace() && QChar(s[k]) != QChar(0xA0)))
        ++k;
      if (s.mid(k, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
        r.stream = k;
        cursor = k + int(w.size());
        continue;
      }
      int found = -1;
      int limit = qMin(int(s.size()), cursor + 600); // bounded: a word missing from the source costs little
      for (int j = cursor; j + w.size() <= limit; ++j) {
        if (s.mid(j, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
          found = j;
          break;
        }
      }
      if (found >= 0) {
        r.stream = found;
        cursor = found + int(w.size());
      }
    }
  }

  void ApplyVisited() {
    visitedLinks.clear();
    if (visitedUrls.isEmpty())
      return;
    QSet<QString> set;
    for (const QString &u : visitedUrls)
      set.insert(u.toUpper());
    for (size_t i = 0; i < links.size(); ++i) {
      QString full = ExpandPathImpl(links[i].url);
      int hash = full.indexOf(QLatin1Char('#'));
      QString noAnchor = hash >= 0 ? full.left(hash) : full;
      if (set.contains(full.toUpper()) || (hash > 0 && set.contains(noAnchor.toUpper())))
        visitedLinks.insert(int(i));
    }
  }

  // ---- painting ---------------------------------------------------------
  void DrawBorders(QPainter &p, const QRect &r, const litehtml::borders &b) {
    auto side = [&](const litehtml::border &s, int which) {
      if (s.width <= 0 || s.style == litehtml::border_style_none || s.style == litehtml::border_style_hidden)
        return;
      QColor c = ToQColor(s.color);
      QColor light = c.lighter(150), dark = c.darker(160);
      if (s.style == litehtml::border_style_inset || s.style == litehtml::border_style_groove)
        c = (which == 0 || which == 1) ? dark : light;
      else if (s.style == litehtml::border_style_outset || s.style == litehtml::border_style_ridge)
        c = (which == 0 || which == 1) ? light : dark;
      int w = s.width;
      QRect line;
      switch (which) {
      case 0: // top
        line = QRect(r.left(), r.top(), r.width(), w);
        break;
      case 1: // left
        line = QRect(r.left(), r.top(), w, r.height());
        break;
      case 2: // bottom
        line = QRect(r.left(), r.bottom() - w + 1, r.width(), w);
        break;
      default: // right
        line = QRect(r.right() - w + 1, r.top(), w, r.height());
        break;
      }
      if (s.style == litehtml::border_style_dotted || s.style == litehtml::border_style_dashed) {
        QPen pen(c, w, s.style == litehtml::border_style_dotted ? Qt::DotLine : Qt::DashLine);
        p.setPen(pen);
        QPointF a = which == 0 || which == 2 ? QPointF(line.left(), line.center().y() + 0.5)
                                             : QPointF(line.center().x() + 0.5, line.top());
        QPointF e = which == 0 || which == 2 ? QPointF(line.right() + 1, line.center().y() + 0.5)
                                             : QPointF(line.center().x() + 0.5, line.bottom() + 1);
        p.drawLine(a, e);
        p.setPen(Qt::NoPen);
      } else if (s.style == litehtml::border_style_double && w >= 3) {
        int t = w / 3;
        QRect a = line, e = line;
        if (which == 0 || which == 2) {
          a.setHeight(t);
          e.setTop(line.bottom() - t + 1);
        } else {
          a.setWidth(t);
          e.setLeft(line.right() - t + 1);
        }
        p.fillRect(a, c);
        p.fillRect(e, c);
      } else {
        p.fillRect(line, c);
      }
    };
    side(b.top, 0);
    side(b.left, 1);
    side(b.bottom, 2);
    side(b.right, 3);
  }

  QColor LinkColor() const { return pre.LinkColor.isValid() ? pre.LinkColor : defaults.DefHotSpotColor; }
  QColor VisitedColor() const { return pre.VisitedColor.isValid() ? pre.VisitedColor : defaults.DefVisitedLinkColor; }

  int paintFont = -1;   // the font and pen the painter has while a display list is painted
  qint64 paintPen = -1; // -1: not known

  // The text of a text command: its own, or its word in the text model.
  QString TextOf(const Cmd &c) const {
    if (c.extra >= 0)
      return cmdTexts[size_t(c.extra)];
    if (c.run < 0)
      return {};
    const Run &r = runs[size_t(c.run)];
    return QString::fromRawData(text.constData() + r.start, r.length);
  }

  void DrawText(QPainter &p, const Cmd &c) {
    const int font = FontOf(c);
    FontObj *f = font >= 0 && size_t(font) < fonts.size() ? fonts[size_t(font)].get() : nullptr;
    if (!f)
      return;
    const QRect &bounds = BoundsOf(c);
    const QString word = TextOf(c);
    QColor color = QColor::fromRgba(c.color);
    const int link = c.run >= 0 ? runs[size_t(c.run)].link : -1;
    if (link >= 0) {
      if (link == hoverLink && defaults.OverLinksActive)
        color = defaults.DefOverLinkColor;
      else if (visitedLinks.contains(link) && color == LinkColor())
        color = VisitedColor();
    }
    // Every setFont makes the painter resolve the font anew: words in a row
    // mostly share theirs.
    if (font != paintFont) {
      p.setFont(f->font);
      paintFont = font;
    }
    if (qint64(color.rgba()) != paintPen) {
      p.setPen(color);
      paintPen = color.rgba();
    }
    const int baseline = bounds.top() + f->ascent;
    p.drawText(QPoint(bounds.left(), baseline), word);
    if (f->fakeBold)
      p.drawText(QPoint(bounds.left() + 1, baseline), word);
    if (c.run >= 0 && selLength > 0) {
      const Run &r = runs[size_t(c.run)];
      int a = qMax(selStart, r.start) - r.start, e = qMin(selStart + selLength, r.start + r.length) - r.start;
      if (e > a) {
        int x0 = bounds.left() + f->metrics.horizontalAdvance(word.left(a));
        int x1 = bounds.left() + f->metrics.horizontalAdvance(word.left(e));
        QRect h(x0, bounds.top(), x1 - x0, qMax(bounds.height(), f->metrics.height()));
        // The blank up to the next selected word on the same line is selected too.
        QRect gap;
        if (e == r.length && size_t(c.run + 1) < runs.size()) {
          const Run &next = runs[size_t(c.run + 1)];
          if (next.start < selStart + selLength && next.rect.top() == r.rect.top() && next.rect.left() > bounds.right())
            gap = QRect(x1, h.top(), next.rect.left() - x1, h.height());
        }
        p.save();
        p.fillRect(h, QColor(0, 0, 0x80));
        if (!gap.isEmpty())
          p.fillRect(gap, QColor(0, 0, 0x80));
        p.setClipRect(h, Qt::IntersectClip);
        p.setPen(Qt::white);
        p.drawText(QPoint(bounds.left(), baseline), word);
        p.restore();
      }
    }
  }

  void DrawImage(QPainter &p, const Cmd &c) {
    if (!defaults.ViewImages) {
      if (c.imgElement) {
        p.save();
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(BoundsOf(c).adjusted(0, 0, -1, -1));
        p.restore();
      }
      return;
    }
    const ImagePlacement &pl = placements[size_t(c.extra)];
    if (pl.image < 0) {
      if (c.imgElement) {
        p.save();
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.drawRect(BoundsOf(c).adjusted(0, 0, -1, -1));
        p.restore();
      }
      return;
    }
    const QImage &img = images[size_t(pl.image)];
    QSize sz = pl.size.isEmpty() ? img.size() : pl.size;
    if (sz.isEmpty())
      return;
    if (c.imgElement || pl.repeat == litehtml::background_repeat_no_repeat) {
      p.drawImage(QRect(pl.origin, sz), img);
      return;
    }
    p.save();
    p.setClipRect(pl.clipBox, Qt::IntersectClip);
    QImage scaled = sz == img.size() ? img : img.scaled(sz);
    QRect area = pl.clipBox;
    int x0 = pl.origin.x(), y0 = pl.origin.y();
    if (pl.repeat == litehtml::background_repeat_repeat || pl.repeat == litehtml::background_repeat_repeat_x)
      while (x0 > area.left())
        x0 -= sz.width();
    if (pl.repeat == litehtml::background_repeat_repeat || pl.repeat == litehtml::background_repeat_repeat_y)
      while (y0 > area.top())
        y0 -= sz.height();
    QRect fill(x0, y0, pl.repeat == litehtml::background_repeat_repeat_y ? sz.width() : area.right() - x0 + 1,
               pl.repeat == litehtml::background_repeat_repeat_x ? sz.height() : area.bottom() - y0 + 1);
    p.drawTiledPixmap(fill, QPixmap::fromImage(scaled));
    p.restore();
  }

  void DrawMarker(QPainter &p, const Cmd &c) {
    QColor color = QColor::fromRgba(c.color);
    const QRect r = BoundsOf(c);
    auto type = litehtml::list_style_type(c.marker);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (type == litehtml::list_style_type_disc) {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(r);
    } else if (type == litehtml::list_style_type_circle) {
      p.setPen(QPen(color, 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (type == litehtml::list_style_type_square) {
      p.fillRect(r, color);
    } else {
      const int font = FontOf(c);
      FontObj *f = font >= 0 && size_t(font) < fonts.size() ? fonts[size_t(font)].get() : nullptr;
      if (f) {
        p.setFont(f->font);
        p.setPen(color);
        const QString text = TextOf(c);
        int w = f->metrics.horizontalAdvance(text);
        int baseline = r.bottom() + 1 - (r.height() - f->ascent) / 2;
        p.drawText(QPoint(r.right() + 1 - w, baseline), text);
      }
    }
    p.restore();
  }

  void Paint(QPainter &p, const QRect &clip, const QPoint &origin, bool withCanvas) {
    Record();
    p.save();
    p.translate(origin);
    if (withCanvas) {
      p.fillRect(clip, canvas);
      if (canvasImage >= 0 && defaults.ViewImages && printBackgrounds) {
        const QImage &img = images[size_t(canvasImage)];
        if (!img.isNull()) {
          QRect fill = clip;
          fill.setLeft(clip.left() - clip.left() % img.width());
          fill.setTop(clip.top() - clip.top() % img.height());
          p.save();
          p.setClipRect(clip, Qt::IntersectClip);
          p.drawTiledPixmap(fill, QPixmap::fromImage(img));
          p.restore();
        }
      }
    }
    int b0 = qMax(0, clip.top() / Band), b1 = qMax(0, clip.bottom() / Band);
    std::vector<int> list;
    for (int b = b0; b <= b1 && size_t(b) < bands.size(); ++b)
      list.insert(list.end(), bands[size_t(b)].begin(), bands[size_t(b)].end());
    if (b1 > b0) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    int currentClip = -2;
    p.setPen(Qt::NoPen);
    paintFont = -1;
    paintPen = -1;
    for (int i : list) {
      const Cmd &c = cmds[size_t(i)];
      QRect b = BoundsOf(c).adjusted(-2, -2, 2, 2);
      if (!b.intersects(clip))
        continue;
      if (c.background && !printBackgrounds)
        continue;
      if (c.clip != currentClip) {
        if (c.clip >= 0)
          p.setClipRect(clips[size_t(c.clip)].intersected(clip));
        else
          p.setClipRect(clip);
        currentClip = c.clip;
      }
      switch (c.kind) {
      case Cmd::Text: DrawText(p, c); break;
      case Cmd::Fill: p.fillRect(BoundsOf(c), QColor::fromRgba(c.color)); break;
      case Cmd::Image: DrawImage(p, c); break;
      case Cmd::Border:
        DrawBorders(p, BoundsOf(c), borders[size_t(c.extra)].b);
        paintPen = -1;
        break;
      case Cmd::Marker: DrawMarker(p, c); break;
      }
    }
    p.restore();
  }

  // ---- addresses ----------------------------------------------------------
  QString BaseFolder() const {
    QString base = pre.BaseHref;
    if (!base.isEmpty()) {
      QString b = base;
      b.replace(QLatin1Char('\\'), QLatin1Char('/'));
      if (b.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        b = b.mid(7);
        if (b.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive))
          b = b.mid(9);
      }
      static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
      if (!scheme.match(b).hasMatch()) {
        if (!b.startsWith(QLatin1Char('/')) && !fileName.isEmpty())
          b = QFileInfo(fileName).absolutePath() + QLatin1Char('/') + b;
        if (b.endsWith(QLatin1Char('/')))
          return b;
        return b.left(b.lastIndexOf(QLatin1Char('/')) + 1);
      }
    }
    if (!fileName.isEmpty())
      return QFileInfo(fileName).absolutePath() + QLatin1Char('/');
    return Files::CurrentFolder() + QLatin1Char('/');
  }

  QString ExpandPathImpl(const QString &link) const {
    QString l = link.trimmed();
    if (l.isEmpty())
      return fileName;
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    auto m = scheme.match(l);
    if (m.hasMatch()) {
      if (m.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return link; // another scheme comes back unchanged
      l = l.mid(5);
      while (l.startsWith(QLatin1String("//")) && l.size() > 2 &&
             (l[2] == QLatin1Char('/') || l.startsWith(QLatin1String("///"))))
        l = l.mid(2);
      if (l.startsWith(QLatin1String("//localhost/"), Qt::CaseInsensitive))
        l = l.mid(11);
      else if (l.startsWith(QLatin1String("//")))
        l = l.mid(2);
      l = QUrl::fromPercentEncoding(l.toUtf8());
    }
    l.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString anchor;
    int hash = l.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
      anchor = l.mid(hash);
      l = l.left(hash);
    }
    if (l.isEmpty())
      return fileName + anchor;
    QString full = l.startsWith(QLatin1Char('/')) ? l : BaseFolder() + l;
    full = QDir::cleanPath(full);
    return QDir::toNativeSeparators(full) + anchor;
  }

  // ---- hit testing ------------------------------------------------------------
  // The innermost element under a point from our own indexes (litehtml's
  // get_element_by_point walks the whole tree).
  // The link and title of the innermost element under a point, from our own
  // indexes (litehtml's get_element_by_point walks the whole tree).
  HitBox HitAt(const QPoint &pt) const {
    int run = RunAtPoint(pt, true);
    if (run >= 0)
      return {runs[size_t(run)].rect, runs[size_t(run)].link, runs[size_t(run)].title};
    for (auto it = imageBoxes.rbegin(); it != imageBoxes.rend(); ++it)
      if (it->rect.contains(pt))
        return *it;
    HitBox best;
    qint64 bestArea = LLONG_MAX;
    for (const HitBox &b : titleBoxes)
      if (b.rect.contains(pt) && qint64(b.rect.width()) * b.rect.height() < bestArea) {
        bestArea = qint64(b.rect.width()) * b.rect.height();
        best = b;
      }
    return best;
  }
  int RunAtPoint(const QPoint &pt, bool exact) const {
    int b = pt.y() / Band;
    if (pt.y() < 0 || size_t(b) >= runBands.size())
      return -1;
    int best = -1;
    int bestDist = INT_MAX;
    for (int i : runBands[size_t(b)]) {
      const QRect &r = runs[size_t(i)].rect;
      if (pt.y() < r.top() || pt.y() > r.bottom())
        continue;
      if (pt.x() >= r.left() && pt.x() <= r.right() + 1)
        return i;
      if (!exact) {
        int d = pt.x() < r.left() ? r.left() - pt.x() : pt.x() - r.right();
        if (d < bestDist) {
          bestDist = d;
          best = i;
        }
      }
    }
    return best;
  }
};

// ---------------------------------------------------------------------------

HtmlDocument::HtmlDocument() : d(std::make_unique<HtmlDocumentPrivate>()) {}
HtmlDocument::~HtmlDocument() = default;

PageViewDefaults &HtmlDocument::Defaults() { return d->defaults; }
const PageViewDefaults &HtmlDocument::Defaults() const { return d->defaults; }
HtmlPrePassEvents &HtmlDocument::Events() { return d->events; }

void HtmlDocument::LoadFile(const QString &fileName, const std::function<void(HtmlDocument &)> &onPreview) {
  QString real = Files::Resolve(fileName);
  if (!Files::FileExists(real))
    throw ELoadError(fileName);
  QFile f(real);
  if (!f.open(QIODevice::ReadOnly))
    throw ELoadError(fileName);
  QByteArray bytes = f.readAll();
  QString source = DecodePageBytes(bytes);
  bytes.clear();
  if (onPreview && source.size() > PreviewThreshold) {
    // The first screen of a big page, shown while the whole page is parsed.
    int cut = int(source.lastIndexOf(QLatin1Char('<'), PreviewLength));
    HtmlDocument preview;
    preview.Defaults() = d->defaults;
    preview.d->fileName = QFileInfo(real).absoluteFilePath();
    preview.d->Create(source.left(cut > 0 ? cut : PreviewLength));
    onPreview(preview);
  }
  d->Reset();
  d->fileName = QFileInfo(real).absoluteFilePath();
  d->Create(source);
}

void HtmlDocument::LoadText(const QString &html, const QString &baseFile) {
  d->Reset();
  d->fileName = baseFile.isEmpty() ? QString() : QFileInfo(baseFile).absoluteFilePath();
  d->Create(html);
}

void HtmlDocument::Clear() { d->Reset(); }
bool HtmlDocument::IsEmpty() const { return !d->loaded; }

int HtmlDocument::Pieces() const { return d->laidOutPieces; }

void HtmlDocument::SetPieceSize(int minimumSource, int pieceSource) {
  PieceMinimum = qMax(1, minimumSource);
  PieceBytes = qMax(1, pieceSource);
}

void HtmlDocument::Layout(int width) {
  width = qMax(1, width);
  if (!d->loaded || width == d->layoutWidth)
    return;
  d->ClearModel();
  d->layoutWidth = width;
  if (!d->pieceCuts.empty()) {
    if (d->LayoutPieces(width))
      return;
    // A piece that does not stand alone: the page is laid out whole from now on.
    d->ClearModel();
    d->layoutWidth = width;
    d->fonts.clear();
    d->images.clear();
    d->imageIndex.clear();
    d->pieceCuts.clear();
    d->doc = litehtml::document::createFromUTF8(d->pieceSource.constData(), d.get(), d->context.get());
    d->pre.Html = d->Html();
    d->htmlInPieces = false;
    d->pieceSource.clear();
  }
  d->laidOutPieces = 1;
  d->doc->render(width);
  d->docWidth = d->doc->width();
  d->docHeight = d->doc->height();
  d->BuildModel();
}

int HtmlDocument::LayoutWidth() const { return d->layoutWidth; }
int HtmlDocument::Width() const { return d->layoutWidth > 0 ? d->docWidth : 0; }
int HtmlDocument::Height() const { return d->layoutWidth > 0 ? d->docHeight : 0; }

void HtmlDocument::Paint(QPainter &painter, const QRect &clip, const QPoint &origin) {
  if (IsEmpty() || d->layoutWidth <= 0) {
    painter.fillRect(clip.translated(origin), d->defaults.DefBackground);
    return;
  }
  d->Paint(painter, clip, origin, true);
}

QImage HtmlDocument::Render(int width, int minHeight) {
  Layout(width);
  int w = qMax(width, qMin(Width(), 16000));
  int h = qMax(qMax(1, minHeight), qMin(Height(), 32000));
  h = qMin(h, qMax(1, 64 * 1024 * 1024 / qMax(1, w))); // at most 256 MB of picture

  QImage img(w, h, QImage::Format_RGB32);
  img.fill(d->defaults.DefBackground);
  QPainter p(&img);
  Paint(p, QRect(0, 0, w, h), QPoint(0, 0));
  p.end();
  return img;
}

void HtmlDocument::Invalidate() { d->recorded = false; }

QString HtmlDocument::FileName() const { return d->fileName; }
QString HtmlDocument::Title() const { return d->title; }
QString HtmlDocument::BaseTarget() const { return d->pre.BaseTarget; }
QString HtmlDocument::BaseHref() const { return d->pre.BaseHref; }
HtmlMetaRefresh HtmlDocument::MetaRefresh() const { return d->pre.Refresh; }
bool HtmlDocument::IsFrameSet() const { return d->pre.FrameSet; }
QString HtmlDocument::Source() const { return d->Html(); }

QList<HtmlPanelBox> HtmlDocument::Panels() const {
  QList<HtmlPanelBox> out;
  for (int i = 0; i < d->pre.Panels.size(); ++i) {
    const HtmlPanelTag &t = d->pre.Panels[i];
    HtmlPanelBox b{t.Name, t.Type, t.Src, QRect()};
    if (size_t(i) < d->panelBoxes.size())
      b.Box = d->panelBoxes[size_t(i)];
    out.append(b);
  }
  return out;
}

// The text model exists after a layout; readers that never laid out get one
// at a common window width.
void HtmlDocument::EnsureLayout() const {
  if (d->loaded && d->layoutWidth <= 0)
    const_cast<HtmlDocument *>(this)->Layout(DefaultLayoutWidth);
}

QString HtmlDocument::Text() const {
  EnsureLayout();
  return d->text;
}
int HtmlDocument::TextLength() const {
  EnsureLayout();
  return int(d->text.size());
}

int HtmlDocument::HitTest(const QPoint &pos) const {
  if (d->runs.empty())
    return -1;
  int i = d->RunAtPoint(pos, false);
  if (i < 0) {
    // Nearest line above or below.
    int best = -1;
    long long bestDist = LLONG_MAX;
    for (size_t k = 0; k < d->runs.size(); ++k) {
      const QRect &r = d->runs[k].rect;
      long long dy = pos.y() < r.top() ? r.top() - pos.y() : pos.y() > r.bottom() ? pos.y() - r.bottom() : 0;
      long long dx = pos.x() < r.left() ? r.left() - pos.x() : pos.x() > r.right() ? pos.x() - r.right() : 0;
      long long dist = dy * 100000 + dx;
      if (dist < bestDist) {
        bestDist = dist;
        best = int(k);
      }
    }
    i = best;
  }
  const Run &r = d->runs[size_t(i)];
  if (pos.x() <= r.rect.left())
    return r.start;
  if (pos.x() > r.rect.right())
    return r.start + r.length;
  FontObj *f = r.font >= 0 && size_t(r.font) < d->fonts.size() ? d->fonts[size_t(r.font)].get() : nullptr;
  if (!f)
    return r.start;
  QStringView w = QStringView(d->text).mid(r.start, r.length);
  int x = r.rect.left();
  for (int k = 0; k < w.size(); ++k) {
    int cw = f->metrics.horizontalAdvance(w.at(k));
    if (pos.x() < x + cw / 2)
      return r.start + k;
    x += cw;
  }
  return r.start + r.length;
}

QList<QRect> HtmlDocument::RangeRects(int start, int length) const {
  QList<QRect> out;
  int end = start + length;
  auto it = std::lower_bound(d->runs.begin(), d->runs.end(), start,
                             [](const Run &r, int s) { return r.start + r.length <= s; });
  for (; it != d->runs.end() && it->start < end; ++it) {
    FontObj *f = it->font >= 0 && size_t(it->font) < d->fonts.size() ? d->fonts[size_t(it->font)].get() : nullptr;
    int a = qMax(start, it->start) - it->start, e = qMin(end, it->start + it->length) - it->start;
    if (e <= a)
      continue;
    QStringView w = QStringView(d->text).mid(it->start, it->length);
    int x0 = it->rect.left() + (f ? f->metrics.horizontalAdvance(w.left(a).toString()) : 0);
    int x1 = it->rect.left() + (f ? f->metrics.horizontalAdvance(w.left(e).toString()) : it->rect.width());
    out.append(QRect(x0, it->rect.top(), qMax(1, x1 - x0), it->rect.height()));
  }
  return out;
}

void HtmlDocument::SetSelection(int start, int length) {
  if (length < 0) {
    start += length;
    length = -length;
  }
  start = qBound(0, start, TextLength());
  length = qBound(0, length, TextLength() - start);
  d->selStart = start;
  d->selLength = length;
}
int HtmlDocument::SelectionStart() const { return d->selStart; }
int HtmlDocument::SelectionLength() const { return d->selLength; }
QString HtmlDocument::SelectedText() const { return d->text.mid(d->selStart, d->selLength); }

int HtmlDocument::Find(const QString &what, bool matchCase, int from) const {
  EnsureLayout();
  if (what.isEmpty() || from < 0)
    return -1;
  return int(d->text.indexOf(what, from, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive));
}

int HtmlDocument::SourcePosition(int index) const {
  if (d->runs.empty() || index < 0)
    return -1;
  auto it = std::upper_bound(d->runs.begin(), d->runs.end(), index, [](int i, const Run &r) { return i < r.start; });
  if (it == d->runs.begin())
    return d->runs.front().stream >= 0 ? d->pre.StreamSource[size_t(d->runs.front().stream)] : -1;
  --it;
  const Run &r = *it;
  if (r.stream < 0)
    return -1;
  int off = qMin(index - r.start, r.length);
  size_t k = size_t(r.stream + qMin(off, r.length - 1));
  if (k >= d->pre.StreamSource.size())
    return -1;
  int src = d->pre.StreamSource[k];
  return off >= r.length ? src + 1 : src;
}

HtmlLinkInfo HtmlDocument::LinkAt(const QPoint &pos) const {
  HtmlLinkInfo info;
  if (IsEmpty())
    return info;
  HitBox hit = d->HitAt(pos);
  info.Id = hit.link;
  if (info.Id >= 0) {
    const LinkRec &l = d->links[size_t(info.Id)];
    info.Url = l.url;
    info.Target = l.target;
  }
  if (hit.title >= 0)
    info.Title = d->titles.at(hit.title);
  return info;
}

QString HtmlDocument::TitleAt(const QPoint &pos) const {
  if (IsEmpty())
    return {};
  HitBox hit = d->HitAt(pos);
  return hit.title >= 0 ? d->titles.at(hit.title) : QString();
}

void HtmlDocument::SetHoverLink(int linkId) { d->hoverLink = linkId; }

void HtmlDocument::SetVisited(const QStringList &urls) {
  d->visitedUrls = urls;
  d->ApplyVisited();
}

int HtmlDocument::AnchorY(const QString &name) const {
  auto it = d->anchors.find(name);
  if (it == d->anchors.end()) {
    for (auto i = d->anchors.begin(); i != d->anchors.end(); ++i)
      if (i.key().compare(name, Qt::CaseInsensitive) == 0) {
        it = i;
        break;
      }
  }
  if (it == d->anchors.end())
    return -1;
  return *it;
}

QString HtmlDocument::ExpandPath(const QString &link) const { return d->ExpandPathImpl(link); }

QList<int> HtmlDocument::PageBreaks(int pageHeight) const {
  QList<int> starts;
  // Hostile pages can be billions of pixels tall: print at most 10,000 pages.
  constexpr int MaxPages = 10000;
  const int total = qMin(Height(), Far);
  if (pageHeight <= 0)
    return starts;
  pageHeight = qMin(pageHeight, Far);
  std::vector<std::pair<int, int>> atoms;
  atoms.reserve(d->atoms.size() + d->runs.size());
  auto add = [&](const QRect &r) {
    if (r.height() > 0 && r.height() < pageHeight)
      atoms.push_back({r.top(), r.bottom() + 1});
  };
  for (const QRect &r : d->atoms)
    add(r);
  for (const Run &r : d->runs)
    add(r.rect);
  std::sort(atoms.begin(), atoms.end());
  // Merge into spans that must not be cut.
  std::vector<std::pair<int, int>> spans;
  for (const auto &a : atoms) {
    if (!spans.empty() && a.first < spans.back().second)
      spans.back().second = qMax(spans.back().second, a.second);
    else
      spans.push_back(a);
  }
  int start = 0;
  starts.append(0);
  while (start + pageHeight < total && starts.size() < MaxPages) {
    int end = start + pageHeight;
    auto it = std::upper_bound(spans.begin(), spans.end(), std::make_pair(end, INT_MAX));
    if (it != spans.begin()) {
      --it;
      if (it->first < end && it->second > end && it->first > start)
        end = it->first;
    }
    if (end <= start)
      end = start + pageHeight;
    starts.append(end);
    start = end;
  }
  return starts;
}

namespace {
struct PrintGeometry {
  double scale;   // device pixels per document pixel
  int docWidth;   // layout width in document pixels
  int pageHeight; // document pixels per page
  QPointF offset; // of the printed area from the painter's origin, device pixels
};

PrintGeometry Geometry(const QPrinter &printer, const PageViewDefaults &d, bool fromPaper) {
  PrintGeometry g;
  const double dpiX = printer.resolution(), dpiY = printer.resolution();
  QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  QRectF page = printer.pageRect(QPrinter::DevicePixel);
  double ml = d.PrintMarginLeft / 2.54 * dpiX, mr = d.PrintMarginRight / 2.54 * dpiX;
  double mt = d.PrintMarginTop / 2.54 * dpiY, mb = d.PrintMarginBottom / 2.54 * dpiY;
  double scale = (d.PrintScale > 0 ? d.PrintScale : 1.0) * dpiX / 96.0;
  double width = paper.width() - ml - mr, height = paper.height() - mt - mb;
  g.scale = scale;
  g.docWidth = qMax(50, int(width / scale));
  g.pageHeight = qMax(50, int(height / scale));
  QPointF printable = page.topLeft() - paper.topLeft();
  g.offset = fromPaper ? QPointF(ml, mt) : QPointF(qMax(0.0, ml - printable.x()), qMax(0.0, mt - printable.y()));
  return g;
}
} // namespace

int HtmlDocument::Print(QPrinter &printer, int first, int last, const std::function<void(int, bool &)> &onPage,
                        const std::function<void(int, QImage &)> &panelPrint) {
  QPainter painter;
  int printed = 0;
  bool started = false;
  auto begin = [&]() -> QPainter * {
    if (!started) {
      started = true;
      if (!painter.begin(&printer))
        return nullptr;
    } else {
      printer.newPage();
    }
    return &painter;
  };
  printed = PrintWith(printer, first, last, onPage, panelPrint, begin, false);
  if (painter.isActive())
    painter.end();
  return printed;
}

int HtmlDocument::PrintToRecording(HtmlPageRecording &rec, const QPrinter &printer, int first, int last,
                                   const std::function<void(int, bool &)> &onPage,
                                   const std::function<void(int, QImage &)> &panelPrint) {
  rec.Pages.clear();
  rec.DpiX = printer.resolution();
  rec.DpiY = printer.resolution();
  QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  QRectF page = printer.pageRect(QPrinter::DevicePixel);
  rec.PaperSize = paper.size();
  rec.PrintableOffset = page.topLeft() - paper.topLeft();
  rec.PrintableSize = page.size();
  QPainter painter;
  auto begin = [&]() -> QPainter * {
    if (painter.isActive())
      painter.end();
    rec.Pages.append(QPicture());
    painter.begin(&rec.Pages.last());
    return &painter;
  };
  int n = PrintWith(printer, first, last, onPage, panelPrint, begin, true);
  if (painter.isActive())
    painter.end();
  return n;
}

int HtmlDocument::PrintWith(const QPrinter &printer, int first, int last,
                            const std::function<void(int, bool &)> &onPage,
                            const std::function<void(int, QImage &)> &panelPrint,
                            const std::function<QPainter *()> &nextPage, bool fromPaper) {
  if (IsEmpty())
    return 0;
  bool stop = false;
  if (onPage)
    onPage(0, stop);
  if (stop)
    return 0;
  PrintGeometry g = Geometry(printer, d->defaults, fromPaper);
  const int screenWidth = d->layoutWidth;
  const int selStart = d->selStart, selLength = d->selLength, hover = d->hoverLink;
  d->printing = true;
  d->printBackgrounds = d->defaults.PrintTableBackground;
  d->selLength = 0;
  d->hoverLink = -1;
  QColor savedCanvas;
  Layout(g.docWidth);
  d->Record();
  QList<int> starts = PageBreaks(g.pageHeight);
  const QList<HtmlPanelBox> panels = Panels();
  int printed = 0;
  if (first < 1)
    first = 1;
  if (last <= 0 || last > starts.size())
    last = int(starts.size());
  for (int page = first; page <= last && !stop; ++page) {
    int top = starts[page - 1];
    int bottom = page < starts.size() ? starts[page] : Height();
    QPainter *p = nextPage();
    if (!p)
      break;
    if (onPage) {
      onPage(page, stop);
      if (stop)
        break;
    }
    p->save();
    p->translate(g.offset);
    p->scale(g.scale, g.scale);
    QRect clip(0, top, qMax(g.docWidth, Width()), bottom - top);
    p->setClipRect(QRect(0, 0, clip.width(), clip.height()));
    p->translate(0, -top);
    if (d->printBackgrounds)
      p->fillRect(clip, d->canvas == d->defaults.DefBackground ? QColor(Qt::white) : d->canvas);
    d->Paint(*p, clip, QPoint(0, 0), false);
    for (int i = 0; i < panels.size(); ++i) {
      const QRect &box = panels[i].Box;
      if (box.isEmpty() || !box.intersects(clip))
        continue;
      QImage bitmap(box.size(), QImage::Format_ARGB32_Premultiplied);
      bitmap.fill(Qt::transparent);
      if (panelPrint)
        panelPrint(i, bitmap);
      p->drawImage(box.topLeft(), bitmap);
    }
    p->restore();
    ++printed;
  }
  d->printing = false;
  d->printBackgrounds = true;
  if (screenWidth > 0) {
    Layout(screenWidth);
  } else {
    d->layoutWidth = -1;
  }
  d->selStart = selStart;
  d->selLength = selLength;
  d->hoverLink = hover;
  Q_UNUSED(savedCanvas);
  return printed;
}
