#include "editor/LinkCheck.h"

#include "engines/html/HtmlPrePass.h"

#include "platform/Files.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QChar Upper(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 32) : c; }

// Calls tag(text) for every complete tag, upper-cased, as the editor scans:
// "<" opens a tag only outside one, ">" closes it, text outside is ignored.
template <typename F> void ForEachTag(const QString &text, F tag) {
  bool inside = false;
  QString buffer;
  for (const QChar raw : text) {
    const QChar c = Upper(raw);
    if (!inside) {
      if (c == QLatin1Char('<')) {
        inside = true;
        buffer = c;
      }
    } else if (c == QLatin1Char('>')) {
      buffer += c;
      inside = false;
      tag(buffer);
    } else {
      buffer += c;
    }
  }
}

bool IsLinkTag(const QString &tag) { return tag.startsWith(QLatin1String("<A HREF")); }

QString QuotedAddress(const QString &tag) {
  const int first = tag.indexOf(QLatin1Char('"'));
  if (first < 0)
    return {};
  const int second = tag.indexOf(QLatin1Char('"'), first + 1);
  if (second < 0)
    return {};
  return tag.mid(first + 1, second - first - 1);
}

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == '\r' || c == '\n'; }

// The tag's name and its attributes (names and values as written, in the
// tag's capitals); values in double or single quotes or bare.
struct ParsedTag {
  QString name;
  QHash<QString, QString> attributes;
};

ParsedTag Parse(const QString &tag) {
  ParsedTag out;
  int i = 1;
  const int end = tag.size() - 1; // the closing ">"
  while (i < end && !IsBlank(tag[i]) && tag[i] != QLatin1Char('/'))
    out.name += tag[i++];
  while (i < end) {
    while (i < end && (IsBlank(tag[i]) || tag[i] == QLatin1Char('/')))
      ++i;
    QString name;
    while (i < end && !IsBlank(tag[i]) && tag[i] != QLatin1Char('=') && tag[i] != QLatin1Char('/'))
      name += tag[i++];
    while (i < end && IsBlank(tag[i]))
      ++i;
    QString value;
    if (i < end && tag[i] == QLatin1Char('=')) {
      ++i;
      while (i < end && IsBlank(tag[i]))
        ++i;
      if (i < end && (tag[i] == QLatin1Char('"') || tag[i] == QLatin1Char('\''))) {
        const QChar quote = tag[i++];
        const int close = tag.indexOf(quote, i);
        const int stop = close < 0 || close > end ? end : close;
        value = tag.mid(i, stop - i);
        i = stop + 1;
      } else {
        while (i < end && !IsBlank(tag[i]))
          value += tag[i++];
      }
    }
    if (!name.isEmpty() && !out.attributes.contains(name))
      out.attributes.insert(name, value);
  }
  return out;
}

// web, mail and other addresses that name no local file ("C:" is a drive)
bool HasScheme(const QString &address) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Z][A-Z0-9+.-]+:"));
  return scheme.match(address).hasMatch();
}

} // namespace

namespace LinkCheck {

QStringList LinkAddresses(const QString &text) {
  QStringList out;
  ForEachTag(text, [&](const QString &tag) {
    if (IsLinkTag(tag))
      out << QuotedAddress(tag);
  });
  return out;
}

QString TargetPath(const QString &baseFolder, const QString &address) {
  QString a = address;
  if (a.startsWith(QLatin1Char('/')))
    a.remove(0, 1);
  const QChar delim = Files::PathDelim();
  a.replace(QLatin1Char('/'), delim);
  a.replace(QLatin1Char('\\'), delim);
  return baseFolder + a;
}

QString BaseFolder(const QString &editFile) {
  return Files::IncludeTrailingDelim(Files::ExtractFilePath(Files::ExpandFileName(editFile)));
}

QStringList FaultyLinks(const QString &text, const QString &editFile) {
  TLinkTargets targets;
  return FaultyLinks(text, editFile, targets);
}

QStringList FaultyLinks(const QString &text, const QString &editFile, TLinkTargets &targets) {
  const QString base = BaseFolder(editFile);
  QStringList out;
  ForEachTag(text, [&](const QString &tag) {
    if (!IsLinkTag(tag))
      return;
    const QString address = QuotedAddress(tag);
    if (address.contains(QLatin1Char('#')))
      return;
    QString shown = address;
    if (shown.startsWith(QLatin1Char('/')))
      shown.remove(0, 1);
    if (!targets.FileExists(TargetPath(base, address)))
      out << shown;
  });
  return out;
}

QSet<QString> AnchorNames(const QString &text) {
  QSet<QString> out;
  ForEachTag(text, [&](const QString &tag) {
    if (tag.startsWith(QLatin1String("<!")) || tag.startsWith(QLatin1String("</")))
      return;
    const ParsedTag parsed = Parse(tag);
    if (parsed.name == QLatin1String("A") && parsed.attributes.contains(QStringLiteral("NAME")))
      out.insert(parsed.attributes.value(QStringLiteral("NAME")));
    if (parsed.attributes.contains(QStringLiteral("ID")))
      out.insert(parsed.attributes.value(QStringLiteral("ID")));
  });
  return out;
}

QStringList FaultyLinksAllTags(const QString &text, const QString &editFile, TLinkTargets &targets) {
  static const QHash<QString, QString> tested = {
      {QStringLiteral("A"), QStringLiteral("HREF")},    {QStringLiteral("IMG"), QStringLiteral("SRC")},
      {QStringLiteral("FRAME"), QStringLiteral("SRC")}, {QStringLiteral("AREA"), QStringLiteral("HREF")},
      {QStringLiteral("LINK"), QStringLiteral("HREF")}, {QStringLiteral("BODY"), QStringLiteral("BACKGROUND")}};
  const QString base = BaseFolder(editFile);
  QStringList out;
  bool ownKnown = false;
  QSet<QString> own;
  auto strip = [](QString a) {
    if (a.startsWith(QLatin1Char('/')))
      a.remove(0, 1);
    return a;
  };
  auto anchored = [&](const QString &address) {
    if (HasScheme(address))
      return;
    const int hash = address.indexOf(QLatin1Char('#'));
    const QString file = address.left(hash);
    const QString anchor = address.mid(hash + 1);
    if (file.isEmpty()) {
      if (!ownKnown) {
        own = AnchorNames(text);
        ownKnown = true;
      }
      if (!anchor.isEmpty() && !own.contains(anchor))
        out << strip(address);
      return;
    }
    const QString path = TargetPath(base, file);
    if (!targets.FileExists(path) || (!anchor.isEmpty() && !targets.Anchors(path).contains(anchor)))
      out << strip(address);
  };
  ForEachTag(text, [&](const QString &tag) {
    if (IsLinkTag(tag)) {
      const QString address = QuotedAddress(tag);
      if (address.contains(QLatin1Char('#')))
        anchored(address);
      else if (!targets.FileExists(TargetPath(base, address)))
        out << strip(address);
      return;
    }
    if (tag.startsWith(QLatin1String("<!")) || tag.startsWith(QLatin1String("</")))
      return;
    const ParsedTag parsed = Parse(tag);
    const auto attribute = tested.constFind(parsed.name);
    if (attribute == tested.constEnd() || !parsed.attributes.contains(*attribute))
      return;
    const QString address = parsed.attributes.value(*attribute);
    if (HasScheme(address))
      return;
    if (address.contains(QLatin1Char('#')))
      anchored(address);
    else if (!targets.FileExists(TargetPath(base, address)))
      out << strip(address);
  });
  return out;
}

} // namespace LinkCheck

bool TLinkTargets::FileExists(const QString &path) {
  auto it = files.constFind(path);
  if (it != files.constEnd())
    return *it;
  // No file name holds a NUL; the system would cut the name there.
  const bool exists = !path.contains(QChar(0)) && Files::FileExists(path);
  files.insert(path, exists);
  return exists;
}

const QSet<QString> &TLinkTargets::Anchors(const QString &pagePath) {
  const QString resolved = Files::Resolve(pagePath);
  auto it = anchors.find(resolved);
  if (it == anchors.end()) {
    QFile file(resolved);
    it = anchors.insert(resolved, Files::OpenRegular(file) ? LinkCheck::AnchorNames(DecodePageBytes(file.readAll()))
                                                           : QSet<QString>());
  }
  return *it;
}
