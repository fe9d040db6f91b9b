#pragma once
// How the source editor reads and writes a page, without a window.
//
// Loading keeps every byte: a Windows-1252 file decodes one character per
// byte (the five bytes the code page leaves undefined become U+0081 ...
// U+009D and are written back as the same bytes), a valid UTF-8 file stays
// UTF-8, and line ends stay as they were, because the text goes to the
// editor unchanged. Saving writes the seven umlauts as entities, a character
// Windows-1252 cannot hold as a numeric character reference, and replaces the
// file only once the new text is safely on disc.

#include <QByteArray>
#include <QString>

class SourceFile {
public:
  enum class Encoding { Windows1252, Utf8 };

  // Files above this size are refused: typing in the editor slows down with
  // the size of the text (about 5 ms per MB), above this the author could
  // hardly work in it.
  static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

  // Reads the file and decides its encoding and line ends. Throws
  // EInOutError when it cannot be read, LumarixError with a German message
  // for a binary or too big file.
  QString Load(const QString &path);
  // A new text from the template: Windows-1252, CR LF.
  void Reset();

  // Writes the text to path. An empty text writes nothing and returns false.
  // Throws EInOutError (the old file stays where it was) when the new text
  // cannot be written completely.
  bool Save(const QString &path, const QString &text) const;

  QString Decode(const QByteArray &bytes); // decides the format
  QByteArray Encode(const QString &text) const;

  Encoding FileEncoding() const { return encoding; }
  bool ByteOrderMark() const { return bom; }
  // The line end new lines get: the file's own (LF when it has LF but no CR LF).
  bool LineFeedOnly() const { return lfOnly; }

  // True for bytes that are no text: many control characters (over 5 %) in the first 64 KB.
  static bool LooksBinary(const QByteArray &bytes);
  static QString DecodeWindows1252(const QByteArray &bytes);
  // Umlauts as entities; characters outside the code page as "&#N;".
  static QByteArray EncodeWindows1252(const QString &text);
  // Writes bytes under a temporary name in the folder of path, flushes them to
  // the disc, moves the old file to the trash and renames the new one into
  // place. Throws EInOutError with nothing changed when a step before the
  // trash fails. A read-only file is not replaced (error 5).
  static void WriteReplacing(const QString &path, const QByteArray &bytes);

private:
  Encoding encoding = Encoding::Windows1252;
  bool bom = false;
  bool lfOnly = false;
};
