#include "search/TextSearch/SimpleParser.h"

#include "links/Global.h"
#include "platform/Codec.h"
#include "platform/Files.h"
#include "search/FileSearch.h"

#include <QFile>
#include <cstring>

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
  normalized.clear();
  postfix.clear();
  scanner.SetText(q);
}

void TParser::Parse() {
  token = scanner.NextToken();
  ParseExpression();
  if (token != TToken::End)
    scanner.AddError(QStringLiteral("Syntax error"));
  normalized.clear();
  for (const QString &t : terms)
    normalized.append(NormalizedTerm(t));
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
  if (term.isEmpty() || text.isEmpty())
    return false;
  const char *begin = text.constData();
  const char *end = begin + text.size();
  const size_t len = term.size();
  // Most documents lack a term altogether; the run walk is only needed when
  // it occurs somewhere.
  if (!memmem(begin, text.size(), term.constData(), len))
    return false;
  const char *p = begin;
  while (p < end) {
    // p is outside a tag: the run lasts until the next "<"
    const char *lt = static_cast<const char *>(memchr(p, '<', end - p));
    if (!lt)
      return false; // text after the last "<" is never tested
    if (static_cast<size_t>(lt - p) >= len && memmem(p, lt - p, term.constData(), len))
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

inline unsigned char FoldAZ(unsigned char c) { return unsigned(c - 'a') < 26u ? c - 32 : c; }

// A term as searched for in raw bytes: two probe bytes, compared with bit 5
// set where the term has a letter (which makes 'a' and 'A' one value and
// nothing else), then the whole term with a-z folded.
struct Needle {
  const unsigned char *bytes;
  qsizetype size;
  qsizetype lastAt;
  unsigned char first, firstOr, last, lastOr;

  explicit Needle(const QByteArray &term)
      : bytes(reinterpret_cast<const unsigned char *>(term.constData())), size(term.size()), lastAt(term.size() - 1) {
    const auto probe = [](unsigned char c, unsigned char &value, unsigned char &orMask) {
      orMask = unsigned(c - 'A') < 26u ? 0x20 : 0;
      value = c | orMask;
    };
    probe(bytes[0], first, firstOr);
    probe(bytes[lastAt], last, lastOr);
  }
  bool At(const unsigned char *p) const {
    for (qsizetype j = 0; j < size; ++j)
      if (FoldAZ(p[j]) != bytes[j])
        return false;
    return true;
  }
  // The first place at or after p where the term stands (a-z folded), or null.
  const unsigned char *Find(const unsigned char *p, const unsigned char *end) const {
#if defined(__SSE2__)
    const __m128i firstV = _mm_set1_epi8(char(first)), firstOrV = _mm_set1_epi8(char(firstOr));
    const __m128i lastV = _mm_set1_epi8(char(last)), lastOrV = _mm_set1_epi8(char(lastOr));
    for (; end - p >= 16 + lastAt; p += 16) {
      const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), firstOrV);
      const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + lastAt)), lastOrV);
      unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firstV), _mm_cmpeq_epi8(b, lastV))));
      while (mask) {
        const unsigned char *candidate = p + __builtin_ctz(mask);
        if (At(candidate))
          return candidate;
        mask &= mask - 1;
      }
    }
#endif
    for (; end - p >= size; ++p)
      if ((p[0] | firstOr) == first && (p[lastAt] | lastOr) == last && At(p))
        return p;
    return nullptr;
  }
};

} // namespace

bool TParser::TermInRaw(const char *data, qsizetype size, const QByteArray &term) {
  // A run of text never holds a "<", and the text ends at its first NUL.
  if (term.isEmpty() || size < term.size() || term.contains('<') || term.contains('\0'))
    return false;
  const Needle needle(term);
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

bool TParser::TermInDocument(const QString &documentPath, const QString &term) {
  return TermInText(DocumentText(documentPath), NormalizedTerm(term));
}

namespace {

// Applies the postfix list to the found flags of the terms.
bool ApplyPostfix(const QList<TPostfixEntry> &postfix, const QVarLengthArray<bool, 32> &flags);

} // namespace

bool TParser::EvaluateRaw(const char *data, qsizetype size) const {
  if (terms.isEmpty())
    return false;
  const char *nul = static_cast<const char *>(memchr(data, 0, size));
  if (nul)
    size = nul - data;
  QVarLengthArray<bool, 32> flags(terms.size());
  for (int i = 0; i < terms.size(); ++i)
    flags[i] = TermInRaw(data, size, i < normalized.size() ? normalized[i] : NormalizedTerm(terms[i]));
  return ApplyPostfix(postfix, flags);
}

bool TParser::EvaluatePrepared(const QByteArray &text) const {
  if (terms.isEmpty())
    return false;
  QVarLengthArray<bool, 32> flags(terms.size());
  for (int i = 0; i < terms.size(); ++i)
    flags[i] = TermInText(text, i < normalized.size() ? normalized[i] : NormalizedTerm(terms[i]));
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
