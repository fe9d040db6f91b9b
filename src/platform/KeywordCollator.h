#pragma once
// Locale collation in place of CompareStringA: case-sensitive, the user's
// locale; under the C/POSIX locale the root collation, so the order is still
// the one people expect rather than plain code points.

#include <QCollator>
#include <QString>

class KeywordCollator {
public:
  KeywordCollator();
  int Compare(const QString &a, const QString &b) const;
  int Compare(QStringView a, QStringView b) const;
  bool operator()(const QString &a, const QString &b) const { return Compare(a, b) < 0; }

private:
  QCollator collator;
};
