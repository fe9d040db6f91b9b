#include "Codec.h"

#include "Files.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

QString DecodeWin1252(const QByteArray &bytes) {
  // Outside 0x80..0x9F Windows-1252 is Latin-1; opening the converter costs
  // far more than most texts need.
  bool latin1 = true;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0) {
      latin1 = false;
      break;
    }
  if (latin1)
    return QString::fromLatin1(bytes);
  QStringDecoder decoder("windows-1252");
  if (!decoder.isValid())
    return QString::fromLatin1(bytes);
  return decoder.decode(bytes);
}

QByteArray EncodeWin1252(const QString &text, Unmappable mode) {
  QByteArray out;
  out.reserve(text.size());
  std::optional<QStringEncoder> encoder; // opened only when a character needs it
  // Fast path: Latin-1 range except 0x80..0x9F maps one to one.
  const auto units = text.toUcs4();
  for (char32_t cp : units) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.append(static_cast<char>(cp));
      continue;
    }
    QByteArray one;
    if (!encoder)
      encoder.emplace("windows-1252", QStringEncoder::Flag::Stateless);
    if (encoder->isValid()) {
      const QString s = QString::fromUcs4(&cp, 1);
      one = encoder->encode(s);
      if (encoder->hasError()) {
        one.clear();
        encoder->resetState();
      }
    }
    if (one.size() == 1 && static_cast<unsigned char>(one[0]) >= 0x80 && static_cast<unsigned char>(one[0]) < 0xA0) {
      out.append(one);
    } else if (mode == Unmappable::HtmlReference) {
      out.append("&#" + QByteArray::number(static_cast<uint>(cp)) + ";");
    } else {
      out.append('?');
    }
  }
  return out;
}

bool ReadWin1252File(const QString &path, QString &text) {
  QFile f(path);
  if (!Files::OpenRegular(f))
    return false;
  text = DecodeWin1252(f.readAll());
  return true;
}
