#include "search/TextSearch/SimpleParser.h"

#include "engines/html/HtmlPrePass.h"

#include "links/Global.h"
#include "platform/Codec.h"
#include "platform/Files.h"
#include "search/FileSearch.h"

#include <QFile>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool TStack::Pop() {
  if (values.isEmpty())
    throw EStackError();
  const bool top = values.last();
  values.removeLast();
  return top;
}

// ---- scanner: the query is followed by one NUL character

void TScanner::SetText(const QString &t) {
  text = t;
  position = 0;
  tokenText.clear();
  errors.clear();
  NextChar();
}

bool TScanner::AtEnd() const { return text.isEmpty() || position > text.size() + 1; }

void TScanner::NextChar() {
  ++position;
  if (AtEnd())
    current = QChar(0);
  else
    current = position <= text.size() ? text[position - 1] : QChar(0);
}

TToken TScanner::NextToken() {
  while (!AtEnd() && current.unicode() <= 32)
    NextChar();
  if (AtEnd())
    return TToken::End;
  if (current == QLatin1Char('(')) {
    NextChar();
    return TToken::LeftParen;
  }
  if (current == QLatin1Char(')')) {
    NextChar();
    return TToken::RightParen;
  }
  if (current == QLatin1Char('\'')) {
    NextChar();
    tokenText.clear();
    do {
      tokenText += current;
      NextChar();
    } while (current != QLatin1Char('\'') && !AtEnd());
    if (current == QLatin1Char('\'') && !AtEnd())
      NextChar();
  } else {
    tokenText.clear();
    do {
      if (current.unicode() != 0)
        tokenText += current;
      NextChar();
    } while (current != QLatin1Char('\'') && current != QLatin1Char(' ') && current != QLatin1Char(')') && !AtEnd());
  }
  tokenText = UpperCaseAZ(tokenText);
  if (tokenText == QLatin1String("OR"))
    return TToken::Or;
  if (tokenText == QLatin1String("AND"))
    return TToken::And;
  if (tokenText == QLatin1String("NOT"))
    return TToken::Not;
  return TToken::Word;
}

// ---- parser

void TParser::SetText(const QString &q) {
  query = q;
  terms.clear();
  termForms.clear();
  postfix.clear();
  scanner.SetText(q);
}

void TParser::Parse() {
  token = scanner.NextToken();
  ParseExpression();
  if (token != TToken::End)
    scanner.AddError(QStringLiteral("Syntax error"));
  termForms.clear();
  for (const QString &t : terms)
    termForms.append(AllForms(t));
}

void TParser::ParseExpression() {
  ParseTerm();
  while (token == TToken::Or) {
    token = scanner.NextToken();
    ParseTerm();
    postfix.append({TToken::Or, 0});
  }
}

void TParser::ParseTerm() {
  ParseFactor();
  while (token == TToken::And) {
    token = scanner.NextToken();
    ParseFactor();
    postfix.append({TToken::And, 0});
  }
}

namespace {
// Terms are the same when they are equal regardless of letter case.
QString FoldCase(const QString &s) {
  QString out = s;
  for (QChar &c : out) {
    const ushort u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || u == 0xC4 || u == 0xD6 || u == 0xDC)
      c = QChar(u + 32);
  }
  return out;
}
} // namespace

void TParser::ParseFactor() {
  switch (token) {
  case TToken::Word: {
    const QString text = scanner.TokenText();
    const QString key = FoldCase(text);
    int index = -1;
    for (int i = 0; i < terms.size(); ++i)
      if (FoldCase(terms[i]) == key) {
        index = i;
        break;
      }
    if (index < 0) {
      index = terms.size();
      terms.append(text);
    }
    token = scanner.NextToken();
    postfix.append({TToken::Word, index});
    break;
  }
  case TToken::Not:
    token = scanner.NextToken();
    ParseFactor();
    postfix.append({TToken::Not, 0});
    break;
  case TToken::LeftParen:
    token = scanner.NextToken();
    ParseExpression();
    if (token == TToken::RightParen)
      token = scanner.NextToken();
    else
      scanner.AddError(QStringLiteral("Missing right parentesis"));
    break;
  default: scanner.AddError(QStringLiteral("Syntax error at symbol ") + scanner.TokenText()); break;
  }
}

QByteArray TParser::NormalizedTerm(const QString &term) { return EncodeWin1252(EntityUpperCase(term)); }

namespace {

// The letters a-z of a term: the only bytes of the entity form whose case does not count.
QByteArray LettersAZ(const QByteArray &term) {
  QByteArray mask(term.size(), '\0');
  for (qsizetype j = 0; j < term.size(); ++j)
    if (term[j] >= 'A' && term[j] <= 'Z')
      mask[j] = 0x20;
  return mask;
}

} // namespace

QList<TParser::TermForm> TParser::AllForms(const QString &term) {
  const QByteArray entity = NormalizedTerm(term);
  QList<TermForm> forms{{entity, LettersAZ(entity), false}};
  forms += UmlautForms(term);
  return forms;
}

QList<TParser::TermForm> TParser::UmlautForms(const QString &term) {
  // The same letters as the entity form: a-z upper-cased, umlauts as capitals.
  QString upper = UpperCaseAZ(TrimBlanks(term));
  bool umlauts = false;
  for (QChar &c : upper) {
    switch (c.unicode()) {
    case 0xE4:
      c = QChar(0xC4);
      umlauts = true;
      break;
    case 0xF6:
      c = QChar(0xD6);
      umlauts = true;
      break;
    case 0xFC:
      c = QChar(0xDC);
      umlauts = true;
      break;
    case 0xC4:
    case 0xD6:
    case 0xDC:
    case 0xDF: umlauts = true; break;
    default: break;
    }
  }
  if (!umlauts)
    return {};
  const auto isAZ = [](unsigned char b) { return b >= 'A' && b <= 'Z'; };
  TermForm plain{EncodeWin1252(upper), {}, false};
  plain.caseless.resize(plain.bytes.size());
  for (qsizetype j = 0; j < plain.bytes.size(); ++j) {
    const unsigned char b = uchar(plain.bytes[j]);
    plain.caseless[j] = char(isAZ(b) || b == 0xC4 || b == 0xD6 || b == 0xDC ? 0x20 : 0);
  }
  TermForm utf8{upper.toUtf8(), {}, true};
  utf8.caseless.resize(utf8.bytes.size());
  for (qsizetype j = 0; j < utf8.bytes.size(); ++j) {
    const unsigned char b = uchar(utf8.bytes[j]);
    // Ä Ö Ü are C3 84, C3 96, C3 9C; ä ö ü are C3 A4, C3 B6, C3 BC.
    const bool umlautTail = j > 0 && uchar(utf8.bytes[j - 1]) == 0xC3 && (b == 0x84 || b == 0x96 || b == 0x9C);
    utf8.caseless[j] = char(isAZ(b) || umlautTail ? 0x20 : 0);
  }
  return {plain, utf8};
}

QByteArray TParser::PrepareText(const QByteArray &bytes) {
  const char *nul = static_cast<const char *>(memchr(bytes.constData(), 0, bytes.size()));
  QByteArray text = nul ? bytes.left(nul - bytes.constData()) : bytes;
  char *p = text.data();
  const qsizetype n = text.size();
  qsizetype i = 0;
  // eight bytes at a time: flip bit 5 of the bytes 'a'..'z' (plain ASCII only)
  constexpr quint64 ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  for (; i + 8 <= n; i += 8) {
    quint64 x;
    memcpy(&x, p + i, 8);
    const quint64 low7 = x & ~high;
    const quint64 geA = low7 + ones * (0x80 - 'a');
    const quint64 gtZ = low7 + ones * (0x7F - 'z');
    const quint64 lower = ~x & geA & ~gtZ & high;
    x ^= lower >> 2;
    memcpy(p + i, &x, 8);
  }
  for (; i < n; ++i)
    if (p[i] >= 'a' && p[i] <= 'z')
      p[i] = static_cast<char>(p[i] - 32);
  return text;
}

QByteArray TParser::DocumentText(const QString &documentPath) {
  if (!IsHtmlDocumentName(documentPath))
    return {};
  QFile f(Files::Resolve(documentPath));
  if (!Files::OpenRegular(f))
    return {}; // an unreadable document holds no term
  return PrepareText(f.readAll());
}

bool TParser::TermInText(const QByteArray &text, const QByteArray &term) {
  return TermInText(text, TermForm{term, LettersAZ(term), false});
}

bool TParser::TermInText(const QByteArray &text, const TermForm &form) {
  const qsizetype len = form.bytes.size();
  if (len == 0 || text.size() < len)
    return false;
  const auto matchesAt = [&](const char *p) {
    for (qsizetype j = 0; j < len; ++j)
      if ((uchar(p[j]) | uchar(form.caseless[j])) != (uchar(form.bytes[j]) | uchar(form.caseless[j])))
        return false;
    return true;
  };
  const char *p = text.constData();
  const char *end = p + text.size();
  while (p < end) {
    const char *lt = static_cast<const char *>(memchr(p, '<', end - p));
    if (!lt)
      return false; // text after the last "<" is never tested
    for (const char *q = p; lt - q >= len; ++q)
      if (matchesAt(q))
        return true;
    const char *gt = static_cast<const char *>(memchr(lt + 1, '>', end - lt - 1));
    if (!gt)
      return false;
    p = gt + 1;
  }
  return false;
}

bool TParser::ReadDocument(const QString &documentPath, QByteArray &buffer, qint64 sizeHint) {
  buffer.resize(0);
  if (!IsHtmlDocumentName(documentPath))
    return false;
  // Paths from the walk name the file as the disc has it; Resolve, which
  // asks the disc first whether the name exists, is for the others.
  QFile f(documentPath);
  if (!Files::OpenRegular(f, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    f.setFileName(Files::Resolve(documentPath));
    if (!Files::OpenRegular(f, QIODevice::ReadOnly | QIODevice::Unbuffered))
      return false; // an unreadable document holds no term
  }
  // One read for the whole file, asking one byte more than it holds; more
  // if it grew since its size was taken. QIODevice::read reads on until it
  // has what was asked for or the file ends, so less than asked is the end.
  qint64 total = 0;
  buffer.resize(qMax<qint64>((sizeHint >= 0 ? sizeHint : f.size()) + 1, 4096));
  for (;;) {
    if (total == buffer.size())
      buffer.resize(buffer.size() * 2);
    const qint64 asked = buffer.size() - total;
    const qint64 got = f.read(buffer.data() + total, asked);
    if (got <= 0)
      break;
    total += got;
    if (got < asked)
      break;
  }
  buffer.resize(total);
  return true;
}

namespace {

// A term as searched for in raw bytes: two probe bytes, then the whole term,
// each byte compared with bit 5 set where its letter case does not count
// (which makes 'a' and 'A' one value and nothing else).
struct Needle {
  QVarLengthArray<unsigned char, 64> want, mask;
  qsizetype size, lastAt;

  Needle(const QByteArray &bytes, const QByteArray &caseless) : size(bytes.size()), lastAt(bytes.size() - 1) {
    want.resize(size);
    mask.resize(size);
    for (qsizetype j = 0; j < size; ++j) {
      mask[j] = uchar(caseless[j]);
      want[j] = uchar(bytes[j]) | mask[j];
    }
  }
  bool At(const unsigned char *p) const {
    for (qsizetype j = 0; j < size; ++j)
      if ((p[j] | mask[j]) != want[j])
        return false;
    return true;
  }
  // The first place at or after p where the term stands, or null.
  const unsigned char *Find(const unsigned char *p, const unsigned char *end) const {
    const unsigned char first = want[0], firstOr = mask[0], last = want[lastAt], lastOr = mask[lastAt];
#if defined(__SSE2__)
    const __m128i firstV = _mm_set1_epi8(char(first)), firstOrV = _mm_set1_epi8(char(firstOr));
    const __m128i lastV = _mm_set1_epi8(char(last)), lastOrV = _mm_set1_epi8(char(lastOr));
    for (; end - p >= 16 + lastAt; p += 16) {
      const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), firstOrV);
      const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + lastAt)), lastOrV);
      unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firstV), _mm_cmpeq_epi8(b, lastV))));
      while (bits) {
        const unsigned char *candidate = p + __builtin_ctz(bits);
        if (At(candidate))
          return candidate;
        bits &= bits - 1;
      }
    }
#endif
    for (; end - p >= size; ++p)
      if ((p[0] | firstOr) == first && (p[lastAt] | lastOr) == last && At(p))
        return p;
    return nullptr;
  }
};

bool TermInRawBytes(const char *data, qsizetype size, const QByteArray &term, const QByteArray &caseless) {
  // A run of text never holds a "<", and the text ends at its first NUL.
  if (term.isEmpty() || size < term.size() || term.contains('<') || term.contains('\0'))
    return false;
  const Needle needle(term, caseless);
  const auto *begin = reinterpret_cast<const unsigned char *>(data);
  const unsigned char *end = begin + size;
  // Whether a place is inside a tag depends only on the last "<" or ">"
  // before it (none: outside). known/knownInside remember the answer for the
  // place last asked about, so no byte is looked at twice.
  const unsigned char *known = begin;
  bool knownInside = false;
  const unsigned char *from = begin;
  while (const unsigned char *hit = needle.Find(from, end)) {
    bool inside = knownInside;
    for (const unsigned char *q = hit; q > known;) {
      --q;
      if (*q == '<' || *q == '>') {
        inside = *q == '<';
        break;
      }
    }
    if (!inside) {
      // the run goes on to the next "<"; without one it is never tested,
      // and neither is any later place
      return memchr(hit + term.size(), '<', end - hit - term.size()) != nullptr;
    }
    // inside a tag: the next text run begins after its ">"
    const auto *gt = static_cast<const unsigned char *>(memchr(hit, '>', end - hit));
    if (!gt)
      return false;
    from = known = gt + 1;
    knownInside = false;
  }
  return false;
}

} // namespace

bool TParser::TermInRaw(const char *data, qsizetype size, const QByteArray &term) {
  return TermInRawBytes(data, size, term, LettersAZ(term));
}

bool TParser::TermInRaw(const char *data, qsizetype size, const TermForm &form) {
  return TermInRawBytes(data, size, form.bytes, form.caseless);
}

bool TParser::TermInDocument(const QString &documentPath, const QString &term) {
  return TermInText(DocumentText(documentPath), NormalizedTerm(term));
}

namespace {

// Applies the postfix list to the found flags of the terms.
bool ApplyPostfix(const QList<TPostfixEntry> &postfix, const QVarLengthArray<bool, 32> &flags);

} // namespace

namespace {

// Whether a term is found in a document: its entity form, or one of its
// other forms, the UTF-8 one only on UTF-8 pages (asked once, and only when
// that form is there).
template <typename Finds, typename IsUtf8>
bool TermFound(const QList<TParser::TermForm> &forms, const Finds &finds, const IsUtf8 &pageIsUtf8) {
  for (const TParser::TermForm &form : forms)
    if (finds(form) && (!form.utf8 || pageIsUtf8()))
      return true;
  return false;
}

} // namespace

bool TParser::EvaluateRaw(const char *data, qsizetype size) const {
  if (terms.isEmpty())
    return false;
  const char *nul = static_cast<const char *>(memchr(data, 0, size));
  if (nul)
    size = nul - data;
  int utf8 = -1;
  const auto pageIsUtf8 = [&] {
    if (utf8 < 0)
      utf8 = PageIsUtf8(QByteArray::fromRawData(data, size)) ? 1 : 0;
    return utf8 == 1;
  };
  const auto finds = [&](const TermForm &form) { return TermInRaw(data, size, form); };
  QVarLengthArray<bool, 32> flags(terms.size());
  for (int i = 0; i < terms.size(); ++i)
    flags[i] = TermFound(i < termForms.size() ? termForms[i] : AllForms(terms[i]), finds, pageIsUtf8);
  return ApplyPostfix(postfix, flags);
}

bool TParser::EvaluatePrepared(const QByteArray &text) const {
  if (terms.isEmpty())
    return false;
  const auto pageIsUtf8 = [&] { return PageIsUtf8(text); };
  const auto finds = [&](const TermForm &form) { return TermInText(text, form); };
  QVarLengthArray<bool, 32> flags(terms.size());
  for (int i = 0; i < terms.size(); ++i)
    flags[i] = TermFound(i < termForms.size() ? termForms[i] : AllForms(terms[i]), finds, pageIsUtf8);
  return ApplyPostfix(postfix, flags);
}

namespace {

bool ApplyPostfix(const QList<TPostfixEntry> &postfix, const QVarLengthArray<bool, 32> &flags) {
  TStack values;
  for (const TPostfixEntry &e : postfix) {
    switch (e.Kind) {
    case TToken::Word: values.Push(flags[e.Term]); break;
    case TToken::And: {
      const bool a = values.Pop(), b = values.Pop();
      values.Push(a && b);
      break;
    }
    case TToken::Or: {
      const bool a = values.Pop(), b = values.Pop();
      values.Push(a || b);
      break;
    }
    case TToken::Not: values.Push(!values.Pop()); break;
    default: break;
    }
  }
  return values.Pop();
}

} // namespace

bool TParser::Evaluate(const QString &documentPath) {
  if (terms.isEmpty())
    return false;
  thread_local QByteArray buffer;
  ReadDocument(documentPath, buffer);
  return EvaluateRaw(buffer.constData(), buffer.size());
}
