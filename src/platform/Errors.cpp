#include "Errors.h"

int StrToInt(const QString &text) {
  QString t = text;
  bool negative = false;
  int pos = 0;
  if (pos < t.size() && (t[pos] == '-' || t[pos] == '+')) {
    negative = t[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < t.size() && t[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos + 1 < t.size() && t[pos] == '0' && (t[pos + 1] == 'x' || t[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  const QString digits = t.mid(pos);
  if (digits.isEmpty())
    throw EConvertError(text);
  for (QChar c : digits) {
    const bool ok =
        base == 10 ? (c >= '0' && c <= '9') : ((c >= '0' && c <= '9') || (c.toLower() >= 'a' && c.toLower() <= 'f'));
    if (!ok)
      throw EConvertError(text);
  }
  bool ok = false;
  const qint64 value = digits.toLongLong(&ok, base);
  if (!ok)
    throw EConvertError(text);
  const qint64 signedValue = negative ? -value : value;
  if (base == 10 && (signedValue < INT32_MIN || signedValue > INT32_MAX))
    throw EConvertError(text);
  if (base == 16 && value > 0xFFFFFFFFLL)
    throw EConvertError(text);
  return static_cast<int>(static_cast<qint32>(signedValue));
}
