#include "engines/html/HtmlPrePass.h"

#include "platform/Codec.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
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

// The tags the pass treats as never holding content. `is` compares the name
// with a word of the same length; called for every tag, so names are
// compared in place.
template <class Is> bool VoidTagName(qsizetype size, Is is) {
  switch (size) {
  case 1: return is("p");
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

bool IsVoid(const QString &n) {
  return VoidTagName(n.size(), [&](const char *w) {
    for (qsizetype k = 0; k < n.size(); ++k)
      if (n[k].unicode() != char16_t(w[k]))
        return false;
    return true;
  });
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

// META refresh's content: "5; url=next.htm".
void ReadRefresh(const QString &content, HtmlMetaRefresh &refresh) {
  int semi = content.indexOf(QLatin1Char(';'));
  if (semi < 0)
    semi = content.indexOf(QLatin1Char(','));
  bool ok = false;
  int delay = content.left(semi < 0 ? content.size() : semi).trimmed().toInt(&ok);
  if (!ok)
    return;
  refresh.Present = true;
  refresh.Delay = qMax(0, delay);
  if (semi >= 0) {
    QString rest = content.mid(semi + 1).trimmed();
    if (rest.startsWith(QLatin1String("url"), Qt::CaseInsensitive)) {
      rest = rest.mid(3).trimmed();
      if (rest.startsWith(QLatin1Char('=')))
        rest = rest.mid(1).trimmed();
    }
    if (rest.size() >= 2 && (rest.startsWith(QLatin1Char('"')) || rest.startsWith(QLatin1Char('\''))))
      rest = rest.mid(1, rest.size() - 2);
    refresh.Url = rest;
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
          !res.Refresh.Present)
        ReadRefresh(tag.Attr(QStringLiteral("content")), res.Refresh);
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
bool IsValidUtf8(QByteArrayView bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
  const unsigned char *end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      // most of a page is ASCII: eight bytes at a time
      uint64_t word;
      while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0))
        p += 8;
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

namespace {

// The same pass over UTF-8 bytes for the index's text roads (no stream text,
// no events): a page read as UTF-8 or Latin-1 goes to gumbo without a
// UTF-16 copy of it, nor one of the pass's output. Every step reads the
// bytes as the pass above reads the characters.
class BytePass {
public:
  BytePass(HtmlPrePassResult &r, QByteArray &out) : res(r), out(out) {}

  // Most of the output is the source as it stands: runs of it are copied
  // once they end, the pass's own text goes in between.
  void Keep(qsizetype from, qsizetype to) {
    if (from != keptTo) {
      Flush();
      keptFrom = from;
    }
    keptTo = to;
  }
  void Put(const char *p, qsizetype len) {
    Flush();
    Copy(p, len);
  }
  template <size_t N> void Put(const char (&w)[N]) { Put(w, N - 1); }
  void Put(const QByteArray &b) { Put(b.constData(), b.size()); }
  void Finish() {
    Flush();
    out.resize(used);
  }

  void Run(const QByteArray &src) {
    s = src.constData();
    n = src.size();
    qsizetype i = 0, textStart = 0;
    auto flushText = [&](qsizetype upTo) {
      if (upTo > textStart)
        Keep(textStart, upTo);
    };
    while (i < n) {
      const void *lt = std::memchr(s + i, '<', size_t(n - i));
      if (!lt)
        break;
      i = static_cast<const char *>(lt) - s;
      if (n - i >= 4 && std::memcmp(s + i, "<!--", 4) == 0) {
        flushText(i);
        const qsizetype close = Find(i + 4, "-->", 3);
        const qsizetype end = close < 0 ? n : close + 3;
        if (!(i + 4 < n && s[i + 4] == '#')) { // includes give nothing without a handler
          Keep(i, end);
          if (close < 0)
            Put("-->");
        }
        i = end;
        textStart = i;
        continue;
      }
      if (i + 1 < n && (s[i + 1] == '!' || s[i + 1] == '?')) {
        flushText(i);
        const void *e = std::memchr(s + i, '>', size_t(n - i));
        const qsizetype end = e ? static_cast<const char *>(e) - s + 1 : n;
        Keep(i, end);
        i = end;
        textStart = i;
        continue;
      }
      const bool isEnd = i + 1 < n && s[i + 1] == '/';
      const qsizetype ns = i + (isEnd ? 2 : 1);
      if (ns >= n || !IsAsciiLetter(s[ns])) {
        ++i; // a lone '<' is text
        continue;
      }
      const qsizetype gt = TagEnd(i);
      if (gt < 0) {
        ++i;
        continue;
      }
      flushText(i);
      qsizetype ne = ns;
      while (ne < gt && !SpaceAt(ne) && s[ne] != '/' && s[ne] != '>')
        ++ne;
      Lower(ns, ne, name);
      end = isEnd;
      selfClosed = gt > i && s[gt - 1] == '/';
      attrs.clear();
      if (!isEnd && (Is("script") || Is("meta") || Is("base") || Is("body") || Is("bgsound") || Is("panel")))
        Attributes(ne, gt);
      i = HandleTag(i, gt);
      textStart = i;
    }
    flushText(n);
  }

private:
  HtmlPrePassResult &res;
  QByteArray &out; // written through Keep and Put, cut to its length by Finish
  qsizetype used = 0;
  qsizetype keptFrom = 0, keptTo = 0; // source bytes to copy, not copied yet

  void Flush() {
    if (keptTo > keptFrom)
      Copy(s + keptFrom, keptTo - keptFrom);
    keptFrom = keptTo;
  }
  void Copy(const char *p, qsizetype len) {
    if (used + len > out.size())
      out.resize(std::max(used + len, out.size() + out.size() / 2 + 64));
    std::memcpy(out.data() + used, p, size_t(len));
    used += len;
  }
  const char *s = nullptr;
  qsizetype n = 0;
  QByteArray name; // the tag being read, lower case
  bool end = false, selfClosed = false;
  QList<QPair<QByteArray, QByteArray>> attrs;
  int depth = 0, tableDepth = 0, droppedTables = 0;

public:
  QByteArray prefix; // first in the output (the BODY's link colour)
private:
  bool bodySeen = false;

  template <size_t N> bool Is(const char (&w)[N]) const {
    return name.size() == qsizetype(N - 1) && std::memcmp(name.constData(), w, N - 1) == 0;
  }
  static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  // "data:" in any letter case, as DataUrlSemicolonsEscaped looks for it
  static bool HasDataUrl(const QByteArray &css) {
    for (qsizetype i = css.indexOf(':'); i >= 0; i = css.indexOf(':', i + 1))
      if (i >= 4 && (css[i - 4] | 0x20) == 'd' && (css[i - 3] | 0x20) == 'a' && (css[i - 2] | 0x20) == 't' &&
          (css[i - 1] | 0x20) == 'a')
        return true;
    return false;
  }

  // The length of the blank QChar::isSpace sees at i, 0 for none.
  qsizetype SpaceAt(qsizetype i) const {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
      return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
    char32_t cp;
    const qsizetype len = Decode(i, cp);
    const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                       cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return space ? len : 0;
  }
  // The character starting at i (a lead byte of valid UTF-8, or a
  // continuation byte, which is no character: 1 byte, no blank).
  qsizetype Decode(qsizetype i, char32_t &cp) const {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0xC0) {
      cp = c < 0x80 ? c : 0xFFFD;
      return 1;
    }
    const int more = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    cp = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return more + 1;
  }
  // Whether the character ending at byte i is a blank; its first byte in at.
  bool SpaceEndingAt(qsizetype i, qsizetype &at) const {
    at = i;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
      --at;
    return SpaceAt(at) == i - at + 1;
  }

  qsizetype Find(qsizetype from, const char *what, size_t len) const { return Find(from, n, what, len); }
  qsizetype Find(qsizetype from, qsizetype to, const char *what, size_t len) const {
    if (from > to)
      return -1;
    const void *p = memmem(s + from, size_t(to - from), what, len);
    return p ? static_cast<const char *>(p) - s : -1;
  }
  // Case-insensitive find of ASCII lower-case text (pages with a letter
  // folding to ASCII take the pass above).
  qsizetype FindCI(qsizetype from, const QByteArray &what) const {
    const qsizetype m = what.size();
    for (qsizetype i = from; i + m <= n; ++i) {
      const void *lt = std::memchr(s + i, what[0], size_t(n - m + 1 - i));
      if (!lt)
        return -1;
      i = static_cast<const char *>(lt) - s;
      qsizetype k = 1;
      while (k < m && (s[i + k] | (IsAsciiLetter(s[i + k]) ? 0x20 : 0)) == what[k])
        ++k;
      if (k == m)
        return i;
    }
    return -1;
  }

  void Lower(qsizetype from, qsizetype to, QByteArray &o) const {
    o.resize(to - from);
    for (qsizetype k = from; k < to; ++k) {
      const char c = s[k];
      if (static_cast<unsigned char>(c) >= 0x80) { // full case mapping may change the length
        o = QString::fromUtf8(s + from, to - from).toLower().toUtf8();
        return;
      }
      o[k - from] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
  }

  // The pass's reading of a tag, a byte at a time only at '>' and quotes: a
  // quote opens a value where the last character before it that is not
  // blank is '=' (the pass's inValue), and the value is skipped whole.
  qsizetype TagEnd(qsizetype lt) const {
    for (qsizetype i = lt + 1; i < n; ++i) {
      while (i < n && s[i] != '>' && s[i] != '"' && s[i] != '\'')
        ++i;
      if (i >= n)
        return -1;
      const char c = s[i];
      if (c == '>')
        return i;
      qsizetype k = i - 1, at;
      while (k > lt && SpaceEndingAt(k, at))
        k = at - 1;
      if (s[k] != '=')
        continue;
      const void *q = std::memchr(s + i + 1, c, size_t(n - i - 1));
      if (!q)
        return -1;
      i = static_cast<const char *>(q) - s;
    }
    return -1;
  }

  void Attributes(qsizetype i, qsizetype to) {
    while (i < to) {
      for (qsizetype b; i < to && ((b = SpaceAt(i)) || s[i] == '/');)
        i += b ? b : 1;
      const qsizetype ns = i;
      while (i < to && !SpaceAt(i) && s[i] != '=' && s[i] != '>' && !(s[i] == '/' && i > ns))
        ++i;
      if (i == ns) {
        ++i;
        continue;
      }
      QByteArray attr;
      Lower(ns, i, attr);
      for (qsizetype b; i < to && (b = SpaceAt(i));)
        i += b;
      QByteArray value;
      if (i < to && s[i] == '=') {
        ++i;
        for (qsizetype b; i < to && (b = SpaceAt(i));)
          i += b;
        if (i < to && (s[i] == '"' || s[i] == '\'')) {
          const char q = s[i++];
          const qsizetype vs = i;
          while (i < to && s[i] != q)
            ++i;
          value = QByteArray(s + vs, i - vs);
          if (i < to)
            ++i;
        } else {
          const qsizetype vs = i;
          while (i < to && !SpaceAt(i))
            ++i;
          value = QByteArray(s + vs, i - vs);
        }
      }
      if (attrs.size() < 200)
        attrs.append({attr, value});
    }
  }
  bool Has(const char *a) const {
    for (const auto &p : attrs)
      if (p.first == QByteArrayView(a))
        return true;
    return false;
  }
  QString Attr(const char *a) const {
    for (const auto &p : attrs)
      if (p.first == QByteArrayView(a))
        return QString::fromUtf8(p.second);
    return {};
  }

  bool Void() const {
    return VoidTagName(name.size(),
                       [&](const char *w) { return std::memcmp(name.constData(), w, size_t(name.size())) == 0; });
  }

  qsizetype RawEnd(qsizetype from, qsizetype &contentEnd) const {
    const qsizetype close = FindCI(from, "</" + name);
    if (close < 0) {
      contentEnd = n;
      return n;
    }
    contentEnd = close;
    const void *gt = std::memchr(s + close, '>', size_t(n - close));
    return gt ? static_cast<const char *>(gt) - s + 1 : n;
  }

  qsizetype HandleTag(qsizetype lt, qsizetype gt) {
    const qsizetype next = gt + 1;
    if (end) {
      if (Is("table")) {
        if (droppedTables > 0) {
          --droppedTables;
          return next;
        }
        if (tableDepth > 0)
          --tableDepth;
      }
      if (!Void() && depth > 0)
        --depth;
      Keep(lt, next);
      return next;
    }
    if (Is("table")) {
      if (tableDepth >= MaxTableDepth) {
        ++droppedTables;
        return next;
      }
      ++tableDepth;
    }
    if (Is("script")) {
      qsizetype contentEnd;
      return RawEnd(next, contentEnd);
    }
    if (Is("style")) {
      qsizetype contentEnd;
      const qsizetype e = RawEnd(next, contentEnd);
      QByteArray css(s + next, contentEnd - next);
      if (Find(next, contentEnd, "<!--", 4) >= 0)
        css.replace("<!--", " ");
      if (Find(next, contentEnd, "-->", 3) >= 0)
        css.replace("-->", " ");
      Keep(lt, next);
      if (HasDataUrl(css))
        Put(DataUrlSemicolonsEscaped(QString::fromUtf8(css)).toUtf8());
      else
        Put(css);
      Put("</style>");
      return e;
    }
    if (Is("title") || Is("textarea") || Is("xmp")) {
      qsizetype contentEnd;
      const qsizetype e = RawEnd(next, contentEnd);
      Keep(lt, e);
      return e;
    }
    if (Is("bgsound")) {
      res.HasSound = true;
      return next;
    }
    if (Is("base")) {
      if (Has("href"))
        res.BaseHref = Attr("href").trimmed();
      if (Has("target"))
        res.BaseTarget = Attr("target").trimmed();
      return next;
    }
    if (Is("meta")) {
      if (!res.Refresh.Present &&
          Attr("http-equiv").trimmed().compare(QLatin1String("refresh"), Qt::CaseInsensitive) == 0)
        ReadRefresh(Attr("content"), res.Refresh);
      Keep(lt, next);
      return next;
    }
    if (Is("frameset"))
      res.FrameSet = true;
    if (Is("panel")) {
      res.Panels.append({Attr("name"), Attr("type"), Attr("src")});
      Keep(lt, next);
      Put("</panel>");
      return next;
    }
    if (!Void() && !selfClosed) {
      if (depth >= MaxDepth)
        return next;
      ++depth;
    }
    if (Is("body") && !bodySeen) {
      bodySeen = true;
      const QColor link = ColorValue(Attr("link"));
      res.VisitedColor = ColorValue(Attr("vlink"));
      if (link.isValid()) {
        res.LinkColor = link;
        prefix = QStringLiteral("<style>a:link{color:%1}</style>").arg(link.name()).toUtf8();
      }
    }
    Keep(lt, next);
    if (Is("a") && selfClosed) {
      qsizetype at;
      const char before = s[gt - 2];
      if (before == '"' || before == '\'' || gt - 2 < lt + 2 || SpaceEndingAt(gt - 2, at))
        Put("</a>");
    }
    return next;
  }
};

// Whether UTF-8 text holds a letter whose case folds to ASCII (long s, the
// Kelvin sign).
bool FoldsToAscii(QByteArrayView v) {
  const auto *p = reinterpret_cast<const unsigned char *>(v.data());
  const unsigned char *end = p + v.size();
  while (p < end) {
    uint64_t word;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
      p += 8;
      continue;
    }
    if ((p[0] == 0xC5 && end - p >= 2 && p[1] == 0xBF) ||
        (p[0] == 0xE2 && end - p >= 3 && p[1] == 0x84 && p[2] == 0xAA))
      return true;
    ++p;
  }
  return false;
}

// Page bytes as UTF-8 the way DecodePageBytes reads them, for the pages it
// reads as UTF-8 or as Latin-1 (Windows-1252 without its 0x80-0x9F
// letters); false for the others.
bool Utf8Source(const QByteArray &bytes, QByteArray &out) {
  QByteArrayView v(bytes);
  bool utf8 = false;
  if (v.startsWith("\xEF\xBB\xBF")) {
    v = v.sliced(3);
    if (v.startsWith("\xEF\xBB\xBF") || !IsValidUtf8(v))
      return false; // the decoder drops a second mark; invalid bytes are replaced
    utf8 = true;
  } else if (v.startsWith("\xFF\xFE") || v.startsWith("\xFE\xFF")) {
    return false;
  } else {
    const QByteArray declared = DeclaredCharset(bytes);
    if (declared == "utf-8" && IsValidUtf8(v))
      utf8 = true;
    else if (declared.isEmpty() && HasNonAscii(bytes) && IsValidUtf8(v))
      utf8 = true;
    else if (!declared.isEmpty() && declared != "utf-8" && !IsWin1252Name(declared))
      return false; // another decoder
  }
  if (utf8) {
    // letters folding to ASCII make the pass's case-insensitive steps differ
    if (FoldsToAscii(v))
      return false;
    out = v.size() == bytes.size() ? bytes : v.toByteArray(); // shared unless a mark was cut
  } else if (!HasNonAscii(bytes)) {
    out = bytes;
  } else {
    out.reserve(v.size() + v.size() / 8);
    for (const char c : v) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x80) {
        out.append(c);
      } else if (u < 0xA0) {
        return false; // Windows-1252's own letters
      } else {
        out.append(char(0xC0 | u >> 6));
        out.append(char(0x80 | (u & 0x3F)));
      }
    }
  }
  if (out.contains('\0'))
    out.replace(QByteArrayView("\0", 1), QByteArrayView());
  return true;
}

} // namespace

bool RunPrePassUtf8(const QByteArray &page, HtmlPrePassResult &res, QByteArray &html) {
  QByteArray source;
  if (!Utf8Source(page, source))
    return false;
  res = HtmlPrePassResult();
  html.resize(source.size() + source.size() / 16 + 64);
  BytePass pass(res, html);
  pass.Run(source);
  pass.Finish();
  if (!pass.prefix.isEmpty())
    html.prepend(pass.prefix);
  return true;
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
