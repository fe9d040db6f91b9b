#include "engines/html/FrameSetParser.h"

#include "engines/html/GumboBounded.h"
#include "platform/Files.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <cctype>
#include <cmath>

namespace {

const char *Attr(const GumboElement &element, const char *name) {
  const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? attribute->value : nullptr;
}

QString AttrText(const GumboElement &element, const char *name) {
  const char *value = Attr(element, name);
  return value ? QString::fromUtf8(value).trimmed() : QString();
}

// Leading digits as browsers read them ("10px" is 10); -1 when there are none.
int AttrInt(const GumboElement &element, const char *name) {
  const char *value = Attr(element, name);
  if (!value)
    return -1;
  const QString text = QString::fromUtf8(value).trimmed();
  int digits = 0;
  while (digits < text.size() && text[digits].isDigit() && digits < 9)
    ++digits;
  return digits ? text.left(digits).toInt() : -1;
}

int AttrYesNo(const GumboElement &element, const char *name) {
  const char *value = Attr(element, name);
  if (!value)
    return -1;
  const QString text = QString::fromUtf8(value).trimmed().toLower();
  if (text == QLatin1String("no") || text == QLatin1String("0") || text == QLatin1String("false"))
    return 0;
  return 1;
}

QString NodeText(const GumboNode *node) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
    return QString::fromUtf8(node->v.text.text);
  if (node->type != GUMBO_NODE_ELEMENT)
    return QString();
  QString text;
  const GumboVector &children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i)
    text += NodeText(static_cast<const GumboNode *>(children.data[i]));
  return text;
}

// Sets nested deeper than this are dropped; no page needs them and they only
// cost stack.
constexpr int MaxFramesetNesting = 16;

FrameSetNode ReadFrameset(const GumboElement &element, int nesting);

FrameSetNode ReadFrame(const GumboElement &element) {
  FrameSetNode frame;
  frame.name = AttrText(element, "name");
  frame.src = AttrText(element, "src");
  const QString scrolling = AttrText(element, "scrolling").toLower();
  if (scrolling == QLatin1String("no"))
    frame.scrolling = FrameScrolling::No;
  else if (scrolling == QLatin1String("yes"))
    frame.scrolling = FrameScrolling::Yes;
  frame.noResize = Attr(element, "noresize") != nullptr;
  frame.marginWidth = AttrInt(element, "marginwidth");
  frame.marginHeight = AttrInt(element, "marginheight");
  frame.frameBorder = AttrYesNo(element, "frameborder");
  return frame;
}

FrameSetNode ReadFrameset(const GumboElement &element, int nesting) {
  FrameSetNode set;
  set.isFrameset = true;
  set.rows = ParseFrameLengths(AttrText(element, "rows"));
  set.cols = ParseFrameLengths(AttrText(element, "cols"));
  set.border = AttrInt(element, "border");
  if (set.border < 0)
    set.border = AttrInt(element, "framespacing");
  set.frameBorder = AttrYesNo(element, "frameborder");
  for (unsigned i = 0; i < element.children.length; ++i) {
    const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT)
      continue;
    if (child->v.element.tag == GUMBO_TAG_FRAMESET) {
      if (nesting < MaxFramesetNesting)
        set.children.append(ReadFrameset(child->v.element, nesting + 1));
      else
        set.children.append(FrameSetNode());
    } else if (child->v.element.tag == GUMBO_TAG_FRAME)
      set.children.append(ReadFrame(child->v.element));
  }
  return set;
}

void ReadHead(const GumboNode *node, FrameDocumentInfo &info) {
  if (node->type != GUMBO_NODE_ELEMENT)
    return;
  const GumboElement &element = node->v.element;
  switch (element.tag) {
  case GUMBO_TAG_TITLE:
    if (info.title.isEmpty())
      info.title = NodeText(node).simplified();
    return;
  case GUMBO_TAG_BASE:
    if (info.baseHref.isEmpty())
      info.baseHref = AttrText(element, "href");
    if (info.baseTarget.isEmpty())
      info.baseTarget = AttrText(element, "target");
    return;
  case GUMBO_TAG_META:
    if (!info.hasRefresh && AttrText(element, "http-equiv").compare(QLatin1String("refresh"), Qt::CaseInsensitive) == 0)
      info.hasRefresh = ParseRefreshContent(AttrText(element, "content"), info.refreshSeconds, info.refreshUrl);
    return;
  case GUMBO_TAG_NOFRAMES: info.noFramesHtml += NodeText(node); return;
  case GUMBO_TAG_FRAMESET: return; // read separately
  default: break;
  }
  for (unsigned i = 0; i < element.children.length; ++i)
    ReadHead(static_cast<const GumboNode *>(element.children.data[i]), info);
}

// Cumulative rounding: the parts add up to `total` exactly.
QList<int> Distribute(int total, QList<double> weights) {
  double sum = 0;
  for (double w : weights)
    sum += w;
  if (sum <= 0) { // nothing to go by: equal shares
    weights.fill(1.0);
    sum = double(weights.size());
  }
  QList<int> parts;
  double running = 0;
  int given = 0;
  for (double w : weights) {
    running += w;
    const int upTo = sum > 0 ? int(std::lround(running * total / sum)) : 0;
    parts.append(upTo - given);
    given = upTo;
  }
  return parts;
}

bool IsDriveOrRooted(const QString &path) {
  return path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter());
}

} // namespace

QList<FrameLength> ParseFrameLengths(const QString &text) {
  QList<FrameLength> lengths;
  QStringList tokens = text.split(QLatin1Char(','));
  if (!tokens.isEmpty() && tokens.last().trimmed().isEmpty())
    tokens.removeLast();
  for (const QString &raw : tokens) {
    const QString token = raw.trimmed();
    int i = 0;
    QString number;
    while (i < token.size() && (token[i].isDigit() || token[i] == QLatin1Char('.')))
      number += token[i++];
    while (i < token.size() && token[i].isSpace())
      ++i;
    FrameLength length;
    length.kind = FrameLength::Pixels;
    length.value = number.isEmpty() ? 0 : number.toDouble();
    if (i < token.size() && token[i] == QLatin1Char('%')) {
      length.kind = FrameLength::Percent;
    } else if (i < token.size() && token[i] == QLatin1Char('*')) {
      length.kind = FrameLength::Relative;
      if (number.isEmpty())
        length.value = 1;
    }
    lengths.append(length);
  }
  if (lengths.isEmpty())
    lengths.append(FrameLength{FrameLength::Relative, 1});
  return lengths;
}

QList<int> ComputeFrameSizes(const QList<FrameLength> &lengths, int available) {
  available = qMax(0, available);
  const int n = int(lengths.size());
  QList<int> sizes(n, 0);
  QList<int> fixed, percent, relative;
  double fixedSum = 0, percentSum = 0;
  for (int i = 0; i < n; ++i) {
    switch (lengths[i].kind) {
    case FrameLength::Pixels:
      fixed.append(i);
      fixedSum += lengths[i].value;
      break;
    case FrameLength::Percent:
      percent.append(i);
      percentSum += lengths[i].value * available / 100.0;
      break;
    case FrameLength::Relative: relative.append(i); break;
    }
  }
  auto assign = [&](const QList<int> &which, int total, auto weightOf) {
    QList<double> weights;
    for (int i : which)
      weights.append(weightOf(i));
    const QList<int> parts = Distribute(total, weights);
    for (int k = 0; k < which.size(); ++k)
      sizes[which[k]] = parts[k];
  };
  auto pixels = [&](int i) { return lengths[i].value; };
  auto percentOf = [&](int i) { return lengths[i].value; };
  auto weight = [&](int i) { return lengths[i].value; };

  if (fixedSum >= available && !fixed.isEmpty()) {
    // Not even the fixed frames fit (or they fit exactly): they share it all.
    if (fixedSum > 0)
      assign(fixed, available, pixels);
    return sizes;
  }
  const int fixedTotal = int(std::lround(fixedSum));
  if (!fixed.isEmpty())
    assign(fixed, fixedTotal, pixels);
  int left = available - fixedTotal;

  if (!percent.isEmpty()) {
    const int wanted = int(std::lround(percentSum));
    const bool absorb = relative.isEmpty() || wanted > left;
    const int total = absorb ? left : wanted;
    if (percentSum > 0)
      assign(percent, total, percentOf);
    else if (absorb)
      assign(percent, total, [](int) { return 1.0; });
    left -= total;
  }
  if (!relative.isEmpty()) {
    double weights = 0;
    for (int i : relative)
      weights += lengths[i].value;
    if (weights > 0)
      assign(relative, left, weight);
    else
      assign(relative, left, [](int) { return 1.0; });
    left = 0;
  }
  if (left > 0 && !fixed.isEmpty()) // only pixel sizes, and too small: stretch them
    assign(fixed, available, pixels);
  return sizes;
}

namespace {

// The parser checks the stack of open elements for every start tag, so its
// time grows with the square of the nesting. What decides a frame set lies
// near the top; start tags nested deeper than the page view keeps are left out.
QByteArray CapNesting(const QByteArray &html) {
  constexpr int MaxDepth = 400;
  static const char *const voids[] = {"area",  "base",  "basefont", "bgsound", "br",      "col",    "embed",
                                      "frame", "hr",    "img",      "input",   "isindex", "keygen", "link",
                                      "meta",  "param", "source",   "spacer",  "track",   "wbr"};
  auto isVoid = [](const QByteArray &name) {
    for (const char *v : voids)
      if (name == v)
        return true;
    return false;
  };
  QByteArray out;
  int depth = 0, copied = 0;
  const int n = int(html.size());
  for (int i = 0; i < n; ++i) {
    if (html[i] != '<' || i + 1 >= n)
      continue;
    const bool end = html[i + 1] == '/';
    const int ns = i + (end ? 2 : 1);
    if (ns >= n || !std::isalpha(static_cast<unsigned char>(html[ns])))
      continue;
    const int gt = int(html.indexOf('>', ns));
    if (gt < 0)
      break;
    int ne = ns;
    while (ne < gt && std::isalnum(static_cast<unsigned char>(html[ne])))
      ++ne;
    const QByteArray name = html.mid(ns, ne - ns).toLower();
    if (end) {
      if (!isVoid(name) && depth > 0)
        --depth;
    } else if (!isVoid(name) && html[gt - 1] != '/') {
      if (depth >= MaxDepth) {
        out.append(html.constData() + copied, i - copied);
        copied = gt + 1;
      } else {
        ++depth;
      }
    }
    i = gt;
  }
  if (copied == 0)
    return html;
  out.append(html.constData() + copied, n - copied);
  return out;
}

} // namespace

FrameDocumentInfo ParseFrameDocument(const QString &html) {
  FrameDocumentInfo info;
  const QByteArray utf8 = CapNesting(html.toUtf8());
  GumboOutput *output = gumbo_parse_with_options(&BoundedGumboOptions(), utf8.constData(), size_t(utf8.size()));
  if (!output)
    return info;
  const GumboNode *root = output->root;
  ReadHead(root, info);
  if (root->type == GUMBO_NODE_ELEMENT) {
    const GumboVector &children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto *child = static_cast<const GumboNode *>(children.data[i]);
      if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_FRAMESET) {
        info.isFrameset = true;
        info.root = ReadFrameset(child->v.element, 0);
        // NOFRAMES inside the set belongs to the document, not to a frame.
        for (unsigned k = 0; k < child->v.element.children.length; ++k) {
          const auto *inner = static_cast<const GumboNode *>(child->v.element.children.data[k]);
          if (inner->type == GUMBO_NODE_ELEMENT && inner->v.element.tag == GUMBO_TAG_NOFRAMES)
            info.noFramesHtml += NodeText(inner);
        }
        break;
      }
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return info;
}

bool ParseRefreshContent(const QString &content, int &seconds, QString &url) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*(\\d+)(?:\\.\\d*)?\\s*(?:[;,]\\s*(?:url\\s*=\\s*)?(['\"]?)(.*?)\\2\\s*)?$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(content);
  if (!match.hasMatch())
    return false;
  bool ok = false;
  seconds = match.captured(1).left(9).toInt(&ok);
  if (!ok)
    return false;
  url = match.captured(3).trimmed();
  return true;
}

FrameBorders InnerBorders(const FrameSetNode &set, FrameBorders inherited) {
  FrameBorders borders = inherited;
  if (set.border >= 0)
    borders.width = set.border;
  if (set.frameBorder >= 0)
    borders.frameBorder = set.frameBorder;
  return borders;
}

int FramesetHandleWidth(const FrameSetNode &set, FrameBorders effective, bool noBorder) {
  if (noBorder || effective.frameBorder == 0)
    return 0;
  const int cells = set.CellCount();
  for (int index = 0; index < cells; ++index)
    if (index >= set.children.size() || set.children[index].isFrameset || set.children[index].frameBorder != 0)
      return effective.width;
  return cells > 0 ? 0 : effective.width;
}

bool EdgeHasNoResize(const FrameSetNode &node, FrameEdge edge) {
  if (!node.isFrameset)
    return node.noResize;
  const int rowCount = int(node.rows.size());
  const int colCount = int(node.cols.size());
  for (int index = 0; index < node.children.size() && index < node.CellCount(); ++index) {
    const int row = index / colCount;
    const int col = index % colCount;
    const bool touches = (edge == FrameEdge::Left && col == 0) || (edge == FrameEdge::Right && col == colCount - 1) ||
                         (edge == FrameEdge::Top && row == 0) || (edge == FrameEdge::Bottom && row == rowCount - 1);
    if (touches && EdgeHasNoResize(node.children[index], edge))
      return true;
  }
  return false;
}

bool HasForeignScheme(const QString &link) {
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
  const QRegularExpressionMatch match = scheme.match(link.trimmed());
  return match.hasMatch() && match.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

QString ExpandFramePath(const QString &link, const QString &documentFile, const QString &baseHref) {
  QString path = link.trimmed();
  if (HasForeignScheme(path))
    return link;
  QString anchor;
  const int hash = path.indexOf(QLatin1Char('#'));
  if (hash >= 0) {
    anchor = path.mid(hash);
    path = path.left(hash);
  }
  auto stripFileScheme = [](QString text) {
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
      text = text.mid(5);
      // file:///x, file://x and file:x all name a path; a drive letter loses the slash before it.
      while (text.startsWith(QLatin1String("//")))
        text = text.mid(1);
      if (text.size() >= 3 && text[0] == QLatin1Char('/') && text[2] == QLatin1Char(':') && text[1].isLetter())
        text = text.mid(1);
    }
    return QUrl::fromPercentEncoding(text.toUtf8());
  };
  path = stripFileScheme(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.isEmpty())
    return documentFile + anchor;

  QString folder;
  QString base = baseHref.trimmed();
  if (!base.isEmpty() && !HasForeignScheme(base)) {
    base = stripFileScheme(base).replace(QLatin1Char('\\'), QLatin1Char('/'));
    folder = base.endsWith(QLatin1Char('/')) ? base : base.left(base.lastIndexOf(QLatin1Char('/')) + 1);
  }
  if (folder.isEmpty())
    folder = QString(documentFile).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), 0, -2) +
             QLatin1Char('/');

  QString full = IsDriveOrRooted(path) ? path : folder + path;
  full = QDir::cleanPath(full);
  return QDir::toNativeSeparators(full) + anchor;
}
