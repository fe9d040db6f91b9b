#include "ProfileString.h"

#include "Codec.h"
#include "Files.h"

#include <QFile>

namespace {
QString TrimSpaces(const QString &s) {
  int b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t'))
    ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
    --e;
  return s.mid(b, e - b);
}
} // namespace

QString ReadProfileString(const QString &section, const QString &key, const QString &defaultValue,
                          const QString &fileName) {
  QFile f(Files::Resolve(fileName));
  if (!Files::OpenRegular(f))
    return defaultValue.left(ProfileValueMaxLength);
  const QString text = DecodeWin1252(f.readAll());
  bool inSection = false;
  // The first matching key of the first matching section wins, as the system reader does.
  for (QStringView rawLine : QStringView(text).split(u'\n')) {
    QString line = TrimSpaces(rawLine.toString().remove(QLatin1Char('\r')));
    if (line.isEmpty() || line.startsWith(';'))
      continue;
    if (line.startsWith('[')) {
      const int close = line.indexOf(']');
      const QString name = TrimSpaces(line.mid(1, close < 0 ? -1 : close - 1));
      inSection = name.compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection)
      continue;
    const int eq = line.indexOf('=');
    if (eq < 0)
      continue;
    if (TrimSpaces(line.left(eq)).compare(key, Qt::CaseInsensitive) != 0)
      continue;
    QString value = TrimSpaces(line.mid(eq + 1));
    return value.left(ProfileValueMaxLength);
  }
  return defaultValue.left(ProfileValueMaxLength);
}
