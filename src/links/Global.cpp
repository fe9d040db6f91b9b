#include "Global.h"

#include "Plugins.h"

#include "platform/Codec.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Processes.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

QString RootFolder;
QString WorkFolder;
QString CopyFolder;
QString IniPath;
QString StartPage;
QString StartFolder;
QString HelpPage;
QString IndexFolder;
QString ArchiveFile;
QString EditFile;
QString ResultPage;

const QStringList CommandKeywords = {QStringLiteral("OPEN"),     QStringLiteral("PRINT"),    QStringLiteral("PREVIEW"),
                                     QStringLiteral("EXIT"),     QStringLiteral("PREVIOUS"), QStringLiteral("NEXT"),
                                     QStringLiteral("SEARCH"),   QStringLiteral("HELP"),     QStringLiteral("INDEX"),
                                     QStringLiteral("BOOKMARK"), QStringLiteral("RELOAD")};
QString PluginSubfolder = QStringLiteral("PLUGIN32") + Files::PathDelim();
QStringList PluginFolders;
QStringList PluginCaptions;
QStringList PluginExtensions;
int PluginCount = 0;

int CommandNumber(const QString &word) { return CommandKeywords.indexOf(UpperCaseAZ(word)); }

// ---- text helpers

QString TrimBlanks(const QString &text) {
  int first = 0, last = text.size() - 1;
  while (first <= last && text[first] == ' ')
    ++first;
  while (last >= first && text[last] == ' ')
    --last;
  return text.mid(first, last - first + 1);
}

QString RemoveAmpersands(const QString &text) { return TrimBlanks(text).remove('&'); }

void SplitOff(QString &text, const QString &separator, QString &head) {
  const int p = separator.isEmpty() ? -1 : text.indexOf(separator);
  if (p < 0) {
    head = text;
    text.clear();
    return;
  }
  head = text.left(p);
  text = text.mid(p + 1); // exactly one character goes, whatever the separator's length
}

QString LastChar(const QString &text) { return text.isEmpty() ? QString() : text.right(1); }

void DropTrailingBackslash(QString &path) {
  if (!path.isEmpty() && path.endsWith(Files::PathDelim()))
    path.chop(1);
}

void BackslashesToSlashes(QString &text) { text.replace('\\', '/'); }
void SlashesToBackslashes(QString &text) { text.replace('/', '\\'); }

QString UpperCaseAZ(const QString &text) {
  QString out = text;
  for (QChar &c : out)
    if (c >= 'a' && c <= 'z')
      c = QChar(c.unicode() - 32);
  return out;
}

QString LowerCaseAZ(const QString &text) {
  QString out = text;
  for (QChar &c : out)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + 32);
  return out;
}

QString EntityUpperCase(const QString &text) {
  const QString upper = UpperCaseAZ(TrimBlanks(text));
  QString out;
  out.reserve(upper.size() + 8);
  for (QChar c : upper) {
    switch (c.unicode()) {
    case 0xC4:
    case 0xE4: out += QStringLiteral("&AUML;"); break;
    case 0xD6:
    case 0xF6: out += QStringLiteral("&OUML;"); break;
    case 0xDC:
    case 0xFC: out += QStringLiteral("&UUML;"); break;
    case 0xDF: out += QStringLiteral("&SZLIG;"); break;
    default: out += c;
    }
  }
  return out;
}

QColor HexToColor(const QString &text) {
  const QString six = (QStringLiteral("000000") + text).right(6);
  const int red = StrToInt('$' + six.mid(0, 2));
  const int green = StrToInt('$' + six.mid(2, 2));
  const int blue = StrToInt('$' + six.mid(4, 2));
  return QColor(red, green, blue);
}

// ---- files and programs

bool FolderExists(const QString &path) {
  QString folder = path;
  if (folder.size() > 1 && folder.endsWith(Files::PathDelim()))
    folder.chop(1); // the root "/" stays as it is
  if (folder.isEmpty())
    return false;
  const QString remembered = Files::CurrentFolder();
  const bool exists = Files::SetCurrentFolder(folder) == 0;
  if (exists) {
    if (const int error = Files::SetCurrentFolder(remembered))
      throw EInOutError(error, remembered);
  }
  return exists;
}

bool IsCDROMPath(const QString &path) {
  if (!QDir::isAbsolutePath(path))
    return false; // no drive to ask about
  return IsCdromDrive(path);
}

bool CopyFileBlocks(const QString &target, const QString &source) {
  QFile in(Files::Resolve(source));
  if (!Files::OpenRegular(in))
    return false;
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  constexpr qint64 BlockSize = 32000;
  QByteArray block(BlockSize, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(block.data(), BlockSize);
    // A failed read or write must not pass for a complete copy.
    if (n < 0 || out.write(block.constData(), n) != n) {
      out.close();
      out.remove();
      return false;
    }
    if (n < BlockSize)
      break;
  }
  if (!out.flush()) {
    out.close();
    out.remove();
    return false;
  }
  out.setPermissions(in.permissions() | QFileDevice::WriteOwner);
  return true;
}

bool IsDosProgram(const QString &path) {
  if (UpperCaseAZ(Files::ExtractFileExt(path)) != QLatin1String(".EXE"))
    return false;
  QFile f(Files::Resolve(path));
  if (!Files::OpenRegular(f))
    return false;
  const QByteArray header = f.read(26);
  if (header.size() < 2 || header[0] != 'M' || header[1] != 'Z')
    return false;
  if (header.size() < 26)
    return true; // the word at 24 is missing, so it is not the Windows value
  const int relocationOffset = static_cast<unsigned char>(header[24]) | (static_cast<unsigned char>(header[25]) << 8);
  return relocationOffset != 64;
}

void RunProgram(const QString &path) {
  if (!IsDosProgram(path) || !IsCDROMPath(path)) {
    StartProgram(path);
    return;
  }
  const QString question = QStringLiteral("Die gewählte Datei ist ein DOS-Programm und sollte nicht direkt von der CD "
                                          "gestartet werden!") +
                           QStringLiteral("\n\r") +
                           QStringLiteral("Soll die Datei erst auf Festplatte kopiert und dann ausgeführt werden?");
  if (!AppPrompts().Confirm(question))
    return;
  std::optional<QString> chosen = AppPrompts().ChooseFolder(QStringLiteral("Verzeichnis auswählen"), WorkFolder);
  if (!chosen)
    return;
  QString folder = *chosen;
  QDir().mkpath(folder);
  if (!FolderExists(folder)) {
    AppPrompts().ShowMessage(QStringLiteral("Verzeichnis ") + folder +
                             QStringLiteral(" konnte nicht angelegt werden!"));
    return;
  }
  if (LastChar(folder) != QString(Files::PathDelim()))
    folder += Files::PathDelim();
  const QString copy = folder + Files::ExtractFileName(path);
  if (!CopyFileBlocks(copy, path)) {
    // Starting a missing or partial copy would be worse than saying so.
    AppPrompts().ShowMessage(QStringLiteral("Die Datei ") + Files::ExtractFileName(path) +
                             QStringLiteral(" konnte nicht nach ") + folder + QStringLiteral(" kopiert werden!"));
    return;
  }
  StartProgram(copy);
}

void OpenWithAssociation(const QString &path) {
  if (Files::ExtractFileExt(path) == QLatin1String(".EXE")) {
    RunProgram(path);
    return;
  }
  if (OpenWithSystem(path) < 32)
    AppPrompts().ShowMessage(QStringLiteral("Keine Verknüpfung für ") + path + QStringLiteral(" definiert!"));
}

namespace {
// The framework's extension: from the last "." after the last separator or ":".
QString DocumentExtension(const QString &path) {
  const int dot = path.lastIndexOf('.');
  const int delim = std::max({path.lastIndexOf('/'), path.lastIndexOf('\\'), path.lastIndexOf(':')});
  return dot > delim ? path.mid(dot) : QString();
}

} // namespace

void OpenDocument(const QString &pathOrAddress) {
  if (PluginCount == 0) {
    OpenWithAssociation(pathOrAddress);
    return;
  }
  const QString extension = UpperCaseAZ(DocumentExtension(pathOrAddress));
  QString plugin;
  bool matched = false;
  if (!extension.isEmpty()) {
    for (int i = 0; i < PluginCount && i < PluginExtensions.size() && i < PluginFolders.size(); ++i) {
      if (UpperCaseAZ(PluginExtensions[i]).contains(extension)) {
        plugin = PluginFolders[i];
        matched = true;
      }
    }
  }
  if (!matched) {
    OpenWithAssociation(pathOrAddress);
    return;
  }
  // Reported nothing when the plug-in cannot be started.
  StartProgram(PluginProgram(plugin), {Files::Resolve(Files::ExpandFileName(pathOrAddress))});
}

QIcon GetShellFileInfo(const QString &fileName) {
  static QFileIconProvider provider;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  const QIcon fallback = provider.icon(QFileIconProvider::File);
  return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
}
