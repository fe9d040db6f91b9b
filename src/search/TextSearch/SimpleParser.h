#pragma once
// The scan search's query language: words and 'quoted phrases' joined by
// AND, OR, NOT and parentheses. TScanner cuts the query into tokens, TParser
// turns them into a postfix list and decides per document whether it
// satisfies the query, TStack is the Boolean stack of that evaluation.

#include "platform/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

// Pop on an empty stack.
class EStackError : public LumarixError {
public:
  EStackError() : LumarixError(QStringLiteral("Cannot pop from empty stack!")) {}
};

class TStack {
public:
  void Push(bool value) { values.append(value); }
  bool Pop(); // throws EStackError when empty
  int Count() const { return int(values.size()); }
  void Clear() { values.clear(); }

private:
  QVarLengthArray<bool, 32> values; // a query's stack stays on the machine stack
};

enum class TToken : unsigned char { Word = 0, End = 1, And = 2, Or = 3, Not = 4, LeftParen = 5, RightParen = 6 };

class TScanner {
public:
  void SetText(const QString &text);
  void NextChar();
  bool AtEnd() const;
  TToken NextToken();
  void AddError(const QString &message) { errors.append(message); }
  const QStringList &Errors() const { return errors; }
  QString TokenText() const { return tokenText; }

private:
  QString text;
  QStringList errors;
  int position = 0; // 1-based
  QChar current;
  QString tokenText;
};

struct TPostfixEntry {
  TToken Kind;
  int Term; // for word entries only
};

class TParser {
public:
  void SetText(const QString &query);
  void Parse();
  const QStringList &Errors() const { return scanner.Errors(); }
  // True when the document satisfies the parsed query. Every term is tested
  // once, before the operators are applied. Throws EStackError only for a
  // query that did not parse.
  bool Evaluate(const QString &documentPath);
  // The same on a document's bytes as read from its file.
  bool EvaluateBytes(const QByteArray &document) const { return EvaluateRaw(document.constData(), document.size()); }
  // The same on raw bytes, looked at in place (no upper-cased copy). Like
  // EvaluatePrepared it touches no member, so worker threads may call it
  // while the query is not changed.
  bool EvaluateRaw(const char *data, qsizetype size) const;
  // The plain evaluation on a prepared text (PrepareText): what EvaluateRaw
  // must agree with.
  bool EvaluatePrepared(const QByteArray &upperText) const;

  const QStringList &Terms() const { return terms; }
  const QList<TPostfixEntry> &Postfix() const { return postfix; }

  // The document text the terms are looked for in: bytes up to the first
  // NUL, a-z upper-cased. Empty for files that are not .HTM/.HTML or that
  // cannot be read.
  static QByteArray DocumentText(const QString &documentPath);
  static QByteArray PrepareText(const QByteArray &bytes);
  // The document's bytes as they are into buffer (whose memory is reused);
  // false and an empty buffer for the same files as above. sizeHint: the
  // size the listing gave, if known (saves asking the disc).
  static bool ReadDocument(const QString &documentPath, QByteArray &buffer, qint64 sizeHint = -1);
  // A term as matched: EntityUpperCase, in Windows-1252.
  static QByteArray NormalizedTerm(const QString &term);
  // The other forms a term with umlauts or ß stands on pages in: as plain
  // Windows-1252 bytes and, on UTF-8 pages, as UTF-8; each with a mask of the
  // bytes whose letter case does not count (a-z and the umlauts). Empty for
  // a term without umlauts.
  struct TermForm {
    QByteArray bytes, caseless; // caseless: 0x20 where bit 5 may differ
    bool utf8 = false;          // only on pages that are UTF-8
  };
  static QList<TermForm> UmlautForms(const QString &term);
  // The entity form first, then the umlaut forms.
  static QList<TermForm> AllForms(const QString &term);
  // True when the normalized term stands inside one text run between two
  // tags; text after the last "<" is never tested.
  static bool TermInText(const QByteArray &upperText, const QByteArray &normalizedTerm);
  static bool TermInText(const QByteArray &upperText, const TermForm &form);
  // The same answer on the raw bytes of a document up to its first NUL
  // (size excludes it): letters a-z match either case.
  static bool TermInRaw(const char *data, qsizetype size, const QByteArray &normalizedTerm);
  static bool TermInRaw(const char *data, qsizetype size, const TermForm &form);
  bool TermInDocument(const QString &documentPath, const QString &term);

private:
  void ParseExpression();
  void ParseTerm();
  void ParseFactor();

  QList<TPostfixEntry> postfix;
  TScanner scanner;
  QString query;
  TToken token = TToken::End;
  QStringList terms;
  QList<QList<TermForm>> termForms; // per term, the entity form first; filled by Parse
};
