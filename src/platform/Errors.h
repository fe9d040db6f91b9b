#pragma once
// The program's error kinds. Each carries its fixed, user-visible message;
// the application's general error report shows it and the program goes on.

#include <QString>
#include <stdexcept>

class LumarixError : public std::runtime_error {
public:
  explicit LumarixError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
  QString Message() const { return text; }

private:
  QString text;
};

// A failed number conversion: "'%s' ist kein gültiger Integerwert".
class EConvertError : public LumarixError {
public:
  explicit EConvertError(const QString &offendingText)
      : LumarixError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(offendingText)) {}
};

// A failed file or folder operation: "E/A-Fehler %d", then the file when known.
class EInOutError : public LumarixError {
public:
  explicit EInOutError(int errorCode, const QString &file = QString())
      : LumarixError(QStringLiteral("E/A-Fehler %1").arg(errorCode) +
                     (file.isEmpty() ? QString() : QStringLiteral(": ") + file)),
        code(errorCode) {}
  int ErrorCode() const { return code; }

private:
  int code;
};

// The page view's load error: "Can't locate file: " + name.
class ELoadError : public LumarixError {
public:
  explicit ELoadError(const QString &fileName) : LumarixError(QStringLiteral("Can't locate file: ") + fileName) {}
};

// Strict decimal integer conversion as the framework does it: optional sign,
// optional "$" prefix for hexadecimal, surrounding blanks not allowed.
// Throws EConvertError with the text itself.
int StrToInt(const QString &text);
