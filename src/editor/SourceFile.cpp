#include "editor/SourceFile.h"

#include "platform/Errors.h"
#include "platform/FileCopy.h"
#include "platform/Files.h"
#include "platform/SafeReplace.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// 0x80..0x9F; the five undefined bytes keep their own code so that they are
// written back unchanged.
constexpr char16_t HighTable[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte for a character of the code page's upper half, or -1.
int HighByte(char16_t c) {
  for (int i = 0; i < 32; ++i)
    if (HighTable[i] == c)
      return 0x80 + i;
  return -1;
}

const char *UmlautEntity(char16_t c) {
  switch (c) {
  case 0xC4: return "&Auml;";
  case 0xD6: return "&Ouml;";
  case 0xDC: return "&Uuml;";
  case 0xDF: return "&szlig;";
  case 0xE4: return "&auml;";
  case 0xF6: return "&ouml;";
  case 0xFC: return "&uuml;";
  default: return nullptr;
  }
}

bool HasHighBytes(QByteArrayView bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80)
      return true;
  return false;
}

} // namespace

QString SourceFile::DecodeWindows1252(const QByteArray &bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  char16_t *out = reinterpret_cast<char16_t *>(text.data());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    *out++ = (b >= 0x80 && b < 0xA0) ? HighTable[b - 0x80] : char16_t(b);
  }
  return text;
}

QByteArray SourceFile::EncodeWindows1252(const QString &text) {
  QByteArray out;
  out.reserve(text.size() + text.size() / 16);
  const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
  const char16_t *end = p + text.size();
  for (; p < end; ++p) {
    const char16_t c = *p;
    if (c < 0x80) {
      out.append(char(c));
    } else if (const char *entity = UmlautEntity(c)) {
      out.append(entity);
    } else if (c >= 0xA0 && c <= 0xFF) {
      out.append(char(c));
    } else if (const int b = HighByte(c); b >= 0) {
      out.append(char(b));
    } else {
      char32_t code = c;
      if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]))
        code = QChar::surrogateToUcs4(c, *++p);
      out.append("&#").append(QByteArray::number(uint(code))).append(';');
    }
  }
  return out;
}

QString SourceFile::Decode(const QByteArray &bytes) {
  lfOnly = bytes.contains('\n') && !bytes.contains("\r\n");
  bom = false;
  encoding = Encoding::Windows1252;
  const bool marked = bytes.startsWith("\xEF\xBB\xBF");
  const QByteArrayView body = marked ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
  if (marked || HasHighBytes(body)) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8.decode(body);
    // Only a text that encodes back to the very same bytes is taken as UTF-8.
    if (!utf8.hasError() && text.toUtf8() == body) {
      encoding = Encoding::Utf8;
      bom = marked;
      return text;
    }
  }
  return DecodeWindows1252(bytes);
}

QByteArray SourceFile::Encode(const QString &text) const {
  if (encoding == Encoding::Windows1252)
    return EncodeWindows1252(text);
  QString withEntities;
  withEntities.reserve(text.size());
  for (QChar c : text) {
    if (const char *entity = UmlautEntity(c.unicode()))
      withEntities.append(QLatin1String(entity));
    else
      withEntities.append(c);
  }
  QByteArray out = bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  out.append(withEntities.toUtf8());
  return out;
}

bool SourceFile::LooksBinary(const QByteArray &bytes) {
  const qsizetype sample = qMin<qsizetype>(bytes.size(), 64 * 1024);
  qsizetype controls = 0;
  for (qsizetype i = 0; i < sample; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Tab, line ends, form feed, the old end-of-file mark and escape occur in text.
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1A && b != 0x1B)
      ++controls;
  }
  return controls >= 8 && controls * 20 > sample;
}

QString SourceFile::Load(const QString &path) {
  QFile file(Files::Resolve(path));
  if (!Files::OpenRegular(file))
    throw EInOutError(file.exists() ? 5 : 2);
  if (file.size() > MaxFileSize)
    throw LumarixError(QStringLiteral("Die Datei %1 ist zu groß für den Quelltext-Editor (%2 MB, höchstens %3 MB).")
                           .arg(path)
                           .arg((file.size() + 1024 * 1024 - 1) / (1024 * 1024))
                           .arg(MaxFileSize / (1024 * 1024)));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EInOutError(5);
  if (LooksBinary(bytes))
    throw LumarixError(
        QStringLiteral("Die Datei %1 ist keine Textdatei und wird nicht im Quelltext-Editor geöffnet.").arg(path));
  return Decode(bytes);
}

void SourceFile::Reset() {
  encoding = Encoding::Windows1252;
  bom = false;
  lfOnly = false;
}

bool SourceFile::Save(const QString &path, const QString &text) const {
  if (text.isEmpty())
    return false;
  WriteReplacing(path, Encode(text));
  return true;
}

void SourceFile::WriteReplacing(const QString &path, const QByteArray &bytes) {
  // The old file goes to the trash, as the editor always did.
  ReplaceFileSafely(path, bytes, true);
}
