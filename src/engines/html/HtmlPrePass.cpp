#include "engines/html/HtmlPrePass.h"

#include "platform/Codec.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace {

// Deeper element nesting than this is dropped: litehtml lays out
// recursively, and no real page comes near it.
constexpr int MaxDepth = 400;
constexpr int MaxIncludeDepth = 8;
// What includes may add to one page in all; beyond it they give nothing.
constexpr int MaxIncludes = 1000;
constexpr qsizetype MaxIncludedChars = 16 << 20;
// Each table level lays its cells out several times to find column widths,
// so the cost grows exponentially with table nesting; old layouts nest a few.
constexpr int MaxTableDepth = 7;

bool IsNameStart(QChar c) { return c.isLetter() && c.unicode() < 128; }

struct Tag {
  QString name; // lower case
  bool end = false;
  bool selfClosed = false;
  QList<QPair<QString, QString>> attrs; // names lower case
  QString Attr(const QString &n) const {
    for (const auto &a : attrs)
      if (a.first == n)
        return a.second;
    return {};
  }
  bool Has(const QString &n) const {
    for (const auto &a : attrs)
      if (a.first == n)
        return true;
    return false;
  }
};

// Parses attributes from s[i..end) (the inside of a tag after its name).
void ParseAttributes(const QString &s, int i, int end, QList<QPair<QString, QString>> &attrs) {
  while (i < end) {
    while (i < end && (s[i].isSpace() || s[i] == QLatin1Char('/')))
      ++i;
    int ns = i;
    while (i < end && !s[i].isSpace() && s[i] != QLatin1Char('=') && s[i] != QLatin1Char('>') &&
           !(s[i] == QLatin1Char('/') && i > ns))
      ++i;
    if (i == ns) {
      ++i;
      continue;
    }
    QString name = s.mid(ns, i - ns).toLower();
    while (i < end && s[i].isSpace())
      ++i;
    QString value;
    if (i < end && s[i] == QLatin1Char('=')) {
      ++i;
      while (i < end && s[i].isSpace())
        ++i;
      if (i < end && (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\''))) {
        QChar q = s[i++];
        int vs = i;
        while (i < end && s[i] != q)
          ++i;
        value = s.mid(vs, i - vs);
        if (i < end)
          ++i;
      } else {
        int vs = i;
        while (i < end && !s[i].isSpace())
          ++i;
        value = s.mid(vs, i - vs);
      }
    }
    if (attrs.size() < 200)
      attrs.append({name, value});
  }
}

// Finds the '>' that ends a tag starting at '<' (quotes respected); -1 if none.
int TagEnd(const QString &s, int lt) {
  QChar quote;
  bool inValue = false;
  for (int i = lt + 1; i < s.size(); ++i) {
    if (!quote.isNull()) {
      // values are most of a tag's characters: on to the closing quote at once
      i = int(s.indexOf(quote, i));
      if (i < 0)
        return -1;
      quote = QChar();
      continue;
    }
    QChar c = s[i];
    if (c == QLatin1Char('>'))
      return i;
    if (c == QLatin1Char('='))
      inValue = true;
    else if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && inValue && s[i - 1] != QLatin1Char('\\')) {
      // A quote only opens a value directly after '=' (blanks allowed).
      int k = i - 1;
      while (k > lt && s[k].isSpace())
        --k;
      if (s[k] == QLatin1Char('='))
        quote = c;
      inValue = false;
    } else if (!c.isSpace())
      inValue = false;
  }
  return -1;
}

int FindCI(const QString &s, const QString &what, int from) { return s.indexOf(what, from, Qt::CaseInsensitive); }

const QHash<QString, QChar> &Entities() {
  static const QHash<QString, QChar> table = [] {
    QHash<QString, QChar> t;
    const struct {
      const char *n;
      ushort c;
    } list[] = {{"nbsp", 160},   {"amp", '&'},    {"lt", '<'},     {"gt", '>'},     {"quot", '"'},    {"apos", '\''},
                {"auml", 228},   {"ouml", 246},   {"uuml", 252},   {"Auml", 196},   {"Ouml", 214},    {"Uuml", 220},
                {"szlig", 223},  {"copy", 169},   {"reg", 174},    {"eacute", 233}, {"egrave", 232},  {"agrave", 224},
                {"aacute", 225}, {"ecirc", 234},  {"ccedil", 231}, {"Eacute", 201}, {"trade", 8482},  {"euro", 8364},
                {"laquo", 171},  {"raquo", 187},  {"middot", 183}, {"deg", 176},    {"sect", 167},    {"para", 182},
                {"shy", 173},    {"ndash", 8211}, {"mdash", 8212}, {"bull", 8226},  {"hellip", 8230}, {"times", 215},
                {"oacute", 243}, {"iacute", 237}, {"uacute", 250}, {"ntilde", 241}, {"acirc", 226},   {"ocirc", 244}};
    for (const auto &e : list)
      t.insert(QString::fromLatin1(e.n), QChar(e.c));
    return t;
  }();
  return table;
}

bool IsVoid(const QString &n) {
  // called for every tag: same-length names compared in place
  auto is = [&](const char *w) {
    for (qsizetype k = 0; k < n.size(); ++k)
      if (n[k].unicode() != char16_t(w[k]))
        return false;
    return true;
  };
  switch (n.size()) {
  case 1: return n[0] == QLatin1Char('p');
  case 2: return is("br") || is("hr") || is("li") || is("td") || is("th") || is("tr") || is("dt") || is("dd");
  case 3: return is("col") || is("img") || is("wbr");
  case 4: return is("area") || is("base") || is("link") || is("meta");
  case 5: return is("embed") || is("frame") || is("input") || is("param") || is("track") || is("panel");
  case 6: return is("keygen") || is("source") || is("spacer") || is("option");
  case 7: return is("bgsound") || is("isindex");
  case 8: return is("basefont");
  default: return false;
  }
}

// The tags whose attributes the pass reads; the others' are left unparsed.
bool AttributesRead(const QString &n) {
  return n == QLatin1String("script") || n == QLatin1String("meta") || n == QLatin1String("base") ||
         n == QLatin1String("body") || n == QLatin1String("bgsound") || n == QLatin1String("panel");
}

// The tag name in lower case, into a buffer kept from tag to tag.
void LowerName(QStringView name, QString &out) {
  out.resize(name.size());
  QChar *o = out.data();
  for (qsizetype k = 0; k < name.size(); ++k) {
    const char16_t c = name[k].unicode();
    if (c >= 0x80) { // full case mapping may change the length
      out = name.toString().toLower();
      return;
    }
    o[k] = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c);
  }
}

class PrePass {
public:
  PrePass(const HtmlPrePassEvents &e, HtmlPrePassResult &r, bool stream) : events(e), res(r), stream(stream) {}

  void Run(const QString &s, int includeDepth, int fixedOffset) {
    int i = 0;
    const int n = s.size();
    int textStart = 0;
    auto flushText = [&](int upTo) {
      if (upTo > textStart) {
        res.Html.append(QStringView(s).mid(textStart, upTo - textStart));
        AddStream(s, textStart, upTo, fixedOffset);
      }
    };
    while (i < n) {
      i = int(s.indexOf(QLatin1Char('<'), i));
      if (i < 0)
        break;
      if (QStringView(s).mid(i, 4) == QLatin1String("<!--")) {
        flushText(i);
        int close = s.indexOf(QLatin1String("-->"), i + 4);
        int end = close < 0 ? n : close + 3;
        if (i + 4 < n && s[i + 4] == QLatin1Char('#')) {
          Include(s.mid(i + 5, (close < 0 ? n : close) - (i + 5)), includeDepth, fixedOffset >= 0 ? fixedOffset : i);
        } else {
          res.Html.append(QStringView(s).mid(i, end - i));
          if (close < 0)
            res.Html.append(QLatin1String("-->"));
        }
        i = end;
        textStart = i;
        continue;
      }
      if (i + 1 < n && (s[i + 1] == QLatin1Char('!') || s[i + 1] == QLatin1Char('?'))) {
        flushText(i);
        int e = s.indexOf(QLatin1Char('>'), i);
        int end = e < 0 ? n : e + 1;
        res.Html.append(QStringView(s).mid(i, end - i));
        i = end;
        textStart = i;
        continue;
      }
      bool isEnd = i + 1 < n && s[i + 1] == QLatin1Char('/');
      int ns = i + (isEnd ? 2 : 1);
      if (ns >= n || !IsNameStart(s[ns])) {
        ++i; // a lone '<' is text
        continue;
      }
      int gt = TagEnd(s, i);
      if (gt < 0) {
        ++i;
        continue;
      }
      flushText(i);
      int ne = ns;
      while (ne < gt && !s[ne].isSpace() && s[ne] != QLatin1Char('/') && s[ne] != QLatin1Char('>'))
        ++ne;
      LowerName(QStringView(s).mid(ns, ne - ns), tag.name);
      tag.end = isEnd;
      tag.selfClosed = gt > i && s[gt - 1] == QLatin1Char('/');
      tag.attrs.clear();
      if (!isEnd && AttributesRead(tag.name))
        ParseAttributes(s, ne, gt, tag.attrs);
      i = HandleTag(s, i, gt, tag, fixedOffset);
      textStart = i;
    }
    flushText(n);
  }

private:
  const HtmlPrePassEvents &events;
  HtmlPrePassResult &res;
  const bool stream;
  Tag tag; // the tag being read, its buffers kept for the next one
  int depth = 0;
  int includes = 0;
  qsizetype includedChars = 0;

  void AddStream(const QString &s, int from, int to, int fixedOffset) {
    if (!stream)
      return;
    for (int k = from; k < to; ++k) {
      int src = fixedOffset >= 0 ? fixedOffset : k;
      QChar c = s[k];
      if (c == QLatin1Char('&')) {
        int semi = -1;
        for (int j = k + 1; j < to && j < k + 12; ++j) {
          if (s[j] == QLatin1Char(';')) {
            semi = j;
            break;
          }
          if (!s[j].isLetterOrNumber() && s[j] != QLatin1Char('#'))
            break;
        }
        if (semi > k + 1) {
          QString name = s.mid(k + 1, semi - k - 1);
          QChar decoded;
          bool ok = false;
          if (name.startsWith(QLatin1Char('#'))) {
            uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                  : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code < 0xFFFF)
              decoded = QChar(ushort(code));
            else
              ok = false;
          } else {
            auto it = Entities().find(name);
            if (it != Entities().end()) {
              decoded = *it;
              ok = true;
            }
          }
          if (ok) {
            res.StreamText.append(decoded);
            res.StreamSource.push_back(src);
            k = semi;
            continue;
          }
        }
      }
      res.StreamText.append(c);
      res.StreamSource.push_back(src);
    }
  }

  void Include(const QString &body, int includeDepth, int offset) {
    int k = 0;
    while (k < body.size() && (body[k].isLetterOrNumber() || body[k] == QLatin1Char('_')))
      ++k;
    QString command = body.left(k);
    QList<QPair<QString, QString>> attrs;
    ParseAttributes(body, k, body.size(), attrs);
    QStringList params;
    for (const auto &a : attrs) {
      // The handler sees names in the page's letter case.
      QString name = a.first;
      int pos = body.indexOf(name, k, Qt::CaseInsensitive);
      if (pos >= 0)
        name = body.mid(pos, name.size());
      params << name + QLatin1Char('=') + a.second;
    }
    QString inserted;
    if (events.OnInclude && !command.isEmpty() && includes < MaxIncludes) {
      ++includes;
      events.OnInclude(command, params, inserted);
    }
    if (inserted.size() > MaxIncludedChars - includedChars)
      inserted.clear();
    includedChars += inserted.size();
    if (!inserted.isEmpty() && includeDepth < MaxIncludeDepth)
      Run(inserted, includeDepth + 1, offset);
  }

  int RawEnd(const QString &s, int from, const QString &name, int &contentEnd) {
    int close = FindCI(s, QLatin1String("</") + name, from);
    if (close < 0) {
      contentEnd = s.size();
      return s.size();
    }
    contentEnd = close;
    int gt = s.indexOf(QLatin1Char('>'), close);
    return gt < 0 ? s.size() : gt + 1;
  }

  int HandleTag(const QString &s, int lt, int gt, const Tag &tag, int fixedOffset) {
    const QString &t = tag.name;
    int next = gt + 1;
    QStringView whole = QStringView(s).mid(lt, next - lt);
    if (tag.end) {
      if (t == QLatin1String("table")) {
        if (droppedTables > 0) {
          --droppedTables;
          return next;
        }
        if (tableDepth > 0)
          --tableDepth;
      }
      if (!IsVoid(t) && depth > 0)
        --depth;
      res.Html.append(whole);
      return next;
    }
    if (t == QLatin1String("table")) {
      if (tableDepth >= MaxTableDepth) {
        ++droppedTables;
        return next;
      }
      ++tableDepth;
    }
    if (t == QLatin1String("script")) {
      int contentEnd;
      int end = RawEnd(s, next, t, contentEnd);
      QString language = tag.Attr(QStringLiteral("language"));
      if (language.isEmpty())
        language = tag.Attr(QStringLiteral("type"));
      if (events.OnScript)
        events.OnScript(tag.Attr(QStringLiteral("name")), language, s.mid(next, contentEnd - next));
      return end;
    }
    if (t == QLatin1String("style")) {
      int contentEnd;
      int end = RawEnd(s, next, t, contentEnd);
      QString css = s.mid(next, contentEnd - next);
      css.replace(QLatin1String("<!--"), QLatin1String(" "));
      css.replace(QLatin1String("-->"), QLatin1String(" "));
      res.Html.append(whole);
      res.Html.append(DataUrlSemicolonsEscaped(std::move(css)));
      res.Html.append(QLatin1String("</style>"));
      return end;
    }
    if (t == QLatin1String("title") || t == QLatin1String("textarea") || t == QLatin1String("xmp")) {
      int contentEnd;
      int end = RawEnd(s, next, t, contentEnd);
      res.Html.append(QStringView(s).mid(lt, end - lt));
      if (t != QLatin1String("title"))
        AddStream(s, next, contentEnd, fixedOffset);
      return end;
    }
    if (t == QLatin1String("bgsound")) {
      QString loopText = tag.Attr(QStringLiteral("loop")).trimmed();
      int loop = 1;
      if (loopText.compare(QLatin1String("infinite"), Qt::CaseInsensitive) == 0)
        loop = -1;
      else if (!loopText.isEmpty()) {
        bool ok = false;
        int v = loopText.toInt(&ok);
        if (ok)
          loop = v;
      }
      res.HasSound = true;
      if (events.OnSoundRequest)
        events.OnSoundRequest(tag.Attr(QStringLiteral("src")), loop, false);
      return next;
    }
    if (t == QLatin1String("base")) {
      if (tag.Has(QStringLiteral("href")))
        res.BaseHref = tag.Attr(QStringLiteral("href")).trimmed();
      if (tag.Has(QStringLiteral("target")))
        res.BaseTarget = tag.Attr(QStringLiteral("target")).trimmed();
      return next; // handled here; litehtml would resolve it again
    }
    if (t == QLatin1String("meta")) {
      if (tag.Attr(QStringLiteral("http-equiv")).trimmed().compare(QLatin1String("refresh"), Qt::CaseInsensitive) ==
              0 &&
          !res.Refresh.Present) {
        QString content = tag.Attr(QStringLiteral("content"));
        int semi = content.indexOf(QLatin1Char(';'));
        if (semi < 0)
          semi = content.indexOf(QLatin1Char(','));
        bool ok = false;
        int delay = content.left(semi < 0 ? content.size() : semi).trimmed().toInt(&ok);
        if (ok) {
          res.Refresh.Present = true;
          res.Refresh.Delay = qMax(0, delay);
          if (semi >= 0) {
            QString rest = content.mid(semi + 1).trimmed();
            if (rest.startsWith(QLatin1String("url"), Qt::CaseInsensitive)) {
              rest = rest.mid(3).trimmed();
              if (rest.startsWith(QLatin1Char('=')))
                rest = rest.mid(1).trimmed();
            }
            if (rest.size() >= 2 && (rest.startsWith(QLatin1Char('"')) || rest.startsWith(QLatin1Char('\''))))
              rest = rest.mid(1, rest.size() - 2);
            res.Refresh.Url = rest;
          }
        }
      }
      res.Html.append(whole);
      return next;
    }
    if (t == QLatin1String("frameset"))
      res.FrameSet = true;
    if (t == QLatin1String("panel")) {
      res.Panels.append(
          {tag.Attr(QStringLiteral("name")), tag.Attr(QStringLiteral("type")), tag.Attr(QStringLiteral("src"))});
      res.Html.append(whole);
      res.Html.append(QLatin1String("</panel>"));
      return next;
    }
    if (!IsVoid(t) && !tag.selfClosed) {
      if (depth >= MaxDepth)
        return next;
      ++depth;
    }
    if (t == QLatin1String("body") && !bodySeen) {
      bodySeen = true;
      QColor link = ColorValue(tag.Attr(QStringLiteral("link")));
      res.VisitedColor = ColorValue(tag.Attr(QStringLiteral("vlink")));
      if (link.isValid()) {
        res.LinkColor = link;
        // First in the document, so the page's own rules still win.
        res.Html.prepend(QStringLiteral("<style>a:link{color:%1}</style>").arg(link.name()));
      }
    }
    res.Html.append(whole);
    // XHTML pages write empty anchors as <a id="x"/>; left open, the anchor
    // would take in the rest of its block. A slash ending an unquoted value
    // (<a href=dir/>) belongs to the value.
    if (t == QLatin1String("a") && tag.selfClosed) {
      const QChar before = s[gt - 2];
      if (before.isSpace() || before == QLatin1Char('"') || before == QLatin1Char('\'') || gt - 2 < lt + 2)
        res.Html.append(QLatin1String("</a>"));
    }
    return next;
  }

  bool bodySeen = false;
  int tableDepth = 0, droppedTables = 0;
};

} // namespace

QColor ColorValue(const QString &value) {
  QString v = value.trimmed();
  if (v.isEmpty() || v.size() > 40)
    return {};
  QColor c(v);
  if (!c.isValid() && v.size() == 6)
    c = QColor(QLatin1Char('#') + v);
  return c;
}

namespace {

// The charset a META tag in the page's first 4 KB declares, lower-cased;
// empty when none is.
QByteArray DeclaredCharset(const QByteArray &bytes) {
  const QByteArray head = bytes.left(4096).toLower();
  const int at = head.indexOf("charset=");
  if (at < 0)
    return {};
  int s = at + 8;
  while (s < head.size() && (head[s] == '"' || head[s] == '\'' || head[s] == ' '))
    ++s;
  int e = s;
  while (e < head.size() && (isalnum(uchar(head[e])) || head[e] == '-' || head[e] == '_'))
    ++e;
  return head.mid(s, e - s);
}

bool IsWin1252Name(const QByteArray &name) {
  return name == "windows-1252" || name == "iso-8859-1" || name == "us-ascii" || name == "latin1" ||
         name == "iso8859-1";
}

// Decodes all of bytes with the named codec; nothing when the codec is
// unknown or the bytes are not valid in it.
std::optional<QString> DecodeStrictly(const QByteArray &bytes, const char *codec) {
  QStringDecoder dec(codec, QStringDecoder::Flag::Stateless);
  if (!dec.isValid())
    return std::nullopt;
  QString out = dec.decode(bytes);
  if (dec.hasError())
    return std::nullopt;
  return out;
}

// Valid UTF-8 as the decoder takes it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(const QByteArray &bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
  const unsigned char *end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int more;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF)
      more = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      low = c == 0xE0 ? 0xA0 : 0x80;
      high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      low = c == 0xF0 ? 0x90 : 0x80;
      high = c == 0xF4 ? 0x8F : 0xBF;
    } else
      return false;
    if (end - p <= more || p[1] < low || p[1] > high)
      return false;
    for (int k = 2; k <= more; ++k)
      if ((p[k] & 0xC0) != 0x80)
        return false;
    p += more + 1;
  }
  return true;
}

bool HasNonAscii(const QByteArray &bytes) {
  for (const char c : bytes)
    if (uchar(c) >= 0x80)
      return true;
  return false;
}

} // namespace

namespace {

QString DecodeBytes(const QByteArray &bytes) {
  // A byte-order mark says more than any declaration.
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  if (bytes.startsWith("\xFF\xFE"))
    return QStringDecoder(QStringDecoder::Utf16LE).decode(QByteArrayView(bytes).sliced(2));
  if (bytes.startsWith("\xFE\xFF"))
    return QStringDecoder(QStringDecoder::Utf16BE).decode(QByteArrayView(bytes).sliced(2));

  const QByteArray declared = DeclaredCharset(bytes);
  if (IsWin1252Name(declared))
    return DecodeWin1252(bytes);
  if (!declared.isEmpty())
    if (std::optional<QString> out = DecodeStrictly(bytes, declared.constData()))
      return *out;
  // Undeclared pages are Windows-1252 as discs always had them, unless their
  // bytes can only be UTF-8: valid UTF-8 with at least one multi-byte sequence.
  if (declared.isEmpty() && HasNonAscii(bytes) && IsValidUtf8(bytes))
    return QString::fromUtf8(bytes);
  return DecodeWin1252(bytes);
}

} // namespace

QString DecodePageBytes(const QByteArray &bytes) {
  QString text = DecodeBytes(bytes);
  // litehtml reads the page as a C string, where a NUL byte would end it;
  // browsers drop the character.
  if (text.contains(QChar(0)))
    text.remove(QChar(0));
  return text;
}

bool PageIsUtf8(const QByteArray &bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return true;
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
    return false;
  const QByteArray declared = DeclaredCharset(bytes);
  if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8")
    return false;
  return IsValidUtf8(bytes);
}

void HtmlStreamSource::push_back(int source) {
  if (count == 0 || source != last + 1)
    runs.push_back({int(count), source});
  last = source;
  ++count;
}

int HtmlStreamSource::operator[](size_t index) const {
  auto it =
      std::upper_bound(runs.begin(), runs.end(), index, [](size_t i, const Run &r) { return i < size_t(r.index); });
  if (it == runs.begin() || index >= count)
    return -1;
  --it;
  return it->source + int(index - size_t(it->index));
}

QString DataUrlSemicolonsEscaped(QString css) {
  static const QRegularExpression dataUrl(QStringLiteral("url\\(\\s*['\"]?data:[^)]*"),
                                          QRegularExpression::CaseInsensitiveOption);
  if (!css.contains(QLatin1String("data:"), Qt::CaseInsensitive))
    return css;
  QString out;
  int from = 0;
  for (auto it = dataUrl.globalMatch(css); it.hasNext();) {
    const auto m = it.next();
    out += QStringView(css).mid(from, m.capturedStart() - from);
    out += m.captured().replace(QLatin1Char(';'), QLatin1String("%3B"));
    from = int(m.capturedEnd());
  }
  out += QStringView(css).mid(from);
  return out;
}

HtmlPrePassResult RunPrePass(const QString &source, const HtmlPrePassEvents &events, bool stream) {
  HtmlPrePassResult res;
  res.Html.reserve(source.size() + 64);
  if (stream)
    res.StreamText.reserve(source.size());
  PrePass pass(events, res, stream);
  pass.Run(source, 0, -1);
  // Reserved for the whole source; a big page keeps these while it lives.
  res.StreamText.squeeze();
  res.StreamSource.shrink_to_fit();
  return res;
}
