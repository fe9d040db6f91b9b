#include "ProfileString.h"

#include "Codec.h"
#include "Files.h"

#include <QFile>
#include <QHash>

namespace {
// A file parsed once; within a ProfileReadScope the last one is kept.
struct ParsedProfile {
  QString path;
  qint64 size = -1; // below 0: nothing read yet
  bool exists = false;
  QString text;
  // Where the first value of each section and key stands in text, by a hash
  // of both names without regard to letter case: no copy of the names.
  struct Entry {
    qsizetype section, key, value;
    int sectionLength, keyLength, valueLength;
  };
  QHash<quint64, Entry> keys;
  bool partial = false; // some names are not in the index: a miss needs a scan
};

QStringView Trimmed(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t'))
    ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
    --e;
  return s.mid(b, e - b);
}

quint64 NameHash(QStringView section, QStringView key) {
  quint64 h = 1469598103934665603ull;
  auto add = [&h](QStringView s) {
    for (QChar c : s) {
      h ^= c.toCaseFolded().unicode();
      h *= 1099511628211ull;
    }
  };
  add(section);
  h ^= 0x10000;
  h *= 1099511628211ull;
  add(key);
  return h;
}

// Calls found(section, key, value) for every key line in file order until it
// returns true. A carriage return anywhere in a line is not part of it.
template <class Found> void Scan(const QString &text, Found found) {
  QStringView section;
  bool haveSection = false;
  QString withoutCr;
  for (QStringView rawLine : QStringView(text).split(u'\n')) {
    QStringView line = rawLine;
    if (line.endsWith(u'\r'))
      line.chop(1);
    if (line.contains(u'\r')) {
      withoutCr = line.toString().remove(QLatin1Char('\r'));
      line = withoutCr; // such a line is never kept in the index
    }
    line = Trimmed(line);
    if (line.isEmpty() || line.startsWith(u';'))
      continue;
    if (line.startsWith(u'[')) {
      const qsizetype close = line.indexOf(u']');
      section = Trimmed(close < 0 ? line.mid(1) : line.mid(1, close - 1));
      haveSection = true;
      continue;
    }
    if (!haveSection)
      continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
      continue;
    if (found(section, Trimmed(line.left(eq)), Trimmed(line.mid(eq + 1))))
      return;
  }
}

bool InText(const QString &text, QStringView s) {
  return s.isEmpty() || (s.data() >= text.constData() && s.data() + s.size() <= text.constData() + text.size());
}

void Parse(ParsedProfile &p, QFile &f) {
  QByteArray bytes = f.readAll();
  // A byte-order mark says UTF-8; without it the file is Windows-1252.
  if (bytes.startsWith("\xEF\xBB\xBF"))
    p.text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  else
    p.text = DecodeWin1252(bytes);
  bytes = QByteArray();
  const QChar *base = p.text.constData();
  Scan(p.text, [&](QStringView section, QStringView key, QStringView value) {
    // Names and values from a line rebuilt without its carriage returns are
    // looked up by a scan instead.
    if (!InText(p.text, section) || !InText(p.text, key) || !InText(p.text, value)) {
      p.partial = true;
      return false;
    }
    const quint64 h = NameHash(section, key);
    const auto at = p.keys.constFind(h);
    if (at == p.keys.constEnd())
      p.keys.insert(h, {section.data() - base, key.data() - base, value.data() - base, int(section.size()),
                        int(key.size()), int(value.size())});
    else if (QStringView(p.text).mid(at->section, at->sectionLength).compare(section, Qt::CaseInsensitive) != 0 ||
             QStringView(p.text).mid(at->key, at->keyLength).compare(key, Qt::CaseInsensitive) != 0)
      p.partial = true; // two names share a hash
    return false;
  });
}

thread_local int scopes = 0;
thread_local ParsedProfile kept;

} // namespace

ProfileReadScope::ProfileReadScope() { ++scopes; }

ProfileReadScope::~ProfileReadScope() {
  if (--scopes == 0)
    kept = ParsedProfile();
}

QString ReadProfileString(const QString &section, const QString &key, const QString &defaultValue,
                          const QString &fileName) {
  ParsedProfile fresh;
  ParsedProfile &last = scopes > 0 ? kept : fresh;
  const QString path = Files::Resolve(fileName);
  if (last.path != path || last.size < 0) {
    last = ParsedProfile();
    last.path = path;
    last.size = 0;
    QFile f(path);
    if (Files::OpenRegular(f)) {
      last.exists = true;
      Parse(last, f);
    }
  }
  if (!last.exists)
    return defaultValue.left(ProfileValueMaxLength);
  // The first matching key of the first matching section wins, as the system reader does.
  const auto found = last.keys.constFind(NameHash(section, key));
  if (found != last.keys.constEnd()) {
    const QStringView text(last.text);
    const ParsedProfile::Entry &e = *found;
    if (text.mid(e.section, e.sectionLength).compare(section, Qt::CaseInsensitive) == 0 &&
        text.mid(e.key, e.keyLength).compare(key, Qt::CaseInsensitive) == 0)
      return text.mid(e.value, e.valueLength).left(ProfileValueMaxLength).toString();
  }
  if (!last.partial)
    return defaultValue.left(ProfileValueMaxLength);
  // Not in the index (a hash shared by two names, or a line with a carriage
  // return inside): the first match in file order.
  QString value;
  bool have = false;
  Scan(last.text, [&](QStringView s, QStringView k, QStringView v) {
    have = s.compare(section, Qt::CaseInsensitive) == 0 && k.compare(key, Qt::CaseInsensitive) == 0;
    if (have)
      value = v.left(ProfileValueMaxLength).toString();
    return have;
  });
  if (have)
    return value;
  return defaultValue.left(ProfileValueMaxLength);
}
