#include "Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {
QString &ProgramFolderOverride() {
  static QString folder;
  return folder;
}

struct Remembered {
  QHash<QString, bool> exists;
  QHash<QString, QHash<QString, QString>> folders; // folder -> case-folded name -> first entry
};
thread_local Remembered *remembered = nullptr;
thread_local int rememberedDepth = 0;

QStringList Entries(const QString &folder) {
  QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The one entry of folder that matches name without regard to case, the first
// in sorted order when several do; empty when none does.
QString MatchEntry(const QString &folder, const QString &name) {
  if (remembered) {
    auto it = remembered->folders.find(folder);
    if (it == remembered->folders.end()) {
      it = remembered->folders.insert(folder, {});
      for (const QString &entry : Entries(folder)) {
        const QString key = entry.toCaseFolded();
        if (!it->contains(key))
          it->insert(key, entry);
      }
    }
    return it->value(name.toCaseFolded());
  }
  for (const QString &entry : Entries(folder))
    if (entry.compare(name, Qt::CaseInsensitive) == 0)
      return entry;
  return {};
}

bool Exists(const QString &path) {
  if (!remembered)
    return QFileInfo::exists(path);
  auto it = remembered->exists.find(path);
  if (it == remembered->exists.end())
    it = remembered->exists.insert(path, QFileInfo::exists(path));
  return *it;
}
} // namespace

ResolveCache::ResolveCache() {
  if (rememberedDepth++ == 0)
    remembered = new Remembered;
}

ResolveCache::~ResolveCache() {
  if (--rememberedDepth == 0) {
    delete remembered;
    remembered = nullptr;
  }
}

QChar PathDelim() { return QDir::separator(); }

QString Resolve(const QString &path) {
  if (path.isEmpty() || Exists(path))
    return path;
  const QString native = QDir::fromNativeSeparators(path);
  const bool absolute = native.startsWith('/');
  const QStringList parts = native.split('/', Qt::KeepEmptyParts);
  QString resolved = absolute ? QStringLiteral("/") : QString();
  for (int i = 0; i < parts.size(); ++i) {
    const QString &part = parts[i];
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
      if (!part.isEmpty()) {
        resolved += part;
        if (i + 1 < parts.size())
          resolved += '/';
      } else if (i + 1 == parts.size() && i > 0 && !resolved.endsWith('/')) {
        resolved += '/';
      }
      continue;
    }
    const QString candidate = resolved + part;
    QString actual = part;
    if (!Exists(candidate)) {
      const QString match = MatchEntry(resolved, part);
      if (match.isEmpty())
        return path; // a missing component: give back what was asked for
      actual = match;
    }
    resolved += actual;
    if (i + 1 < parts.size())
      resolved += '/';
  }
  return QDir::toNativeSeparators(resolved);
}

bool FileExists(const QString &path) {
  if (path.isEmpty())
    return false;
  return QFileInfo(Resolve(path)).isFile();
}

bool OpenRegular(QFile &file, QIODevice::OpenMode mode) {
  const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
}

bool FolderExists(const QString &path) {
  if (path.isEmpty())
    return false;
  return QFileInfo(Resolve(path)).isDir();
}

bool PathExists(const QString &path) { return !path.isEmpty() && QFileInfo::exists(Resolve(path)); }

QString CurrentFolder() { return QDir::toNativeSeparators(QDir::currentPath()); }

int SetCurrentFolder(const QString &path) {
  const QString resolved = Resolve(path);
  if (::chdir(QFile::encodeName(resolved).constData()) == 0) {
    QDir::setCurrent(resolved); // keeps Qt's idea in step
    return 0;
  }
  return errno ? errno : ENOENT;
}

QString TempFolder() {
  // Qt gives an empty path for a TMPDIR that does not exist, which would make
  // the root of the file system the work folder.
  const QString temp = QDir::tempPath();
  if (!temp.isEmpty() && QFileInfo(temp).isDir())
    return IncludeTrailingDelim(QDir::toNativeSeparators(temp));
  return QStringLiteral("/tmp/");
}

QString ProgramFile() {
  if (!ProgramFolderOverride().isEmpty())
    return ProgramFolderOverride() + QStringLiteral("lumarix");
  return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QString ProgramFolder() { return ExtractFilePath(ProgramFile()); }

void SetProgramFolderOverride(const QString &folder) {
  ProgramFolderOverride() = folder.isEmpty() ? QString() : IncludeTrailingDelim(ExpandFileName(folder));
}

bool ProgramFolderOverridden() { return !ProgramFolderOverride().isEmpty(); }

bool IsReadOnly(const QString &path) {
  const QString resolved = Resolve(path);
  if (!QFileInfo::exists(resolved))
    return false;
  return ::access(QFile::encodeName(resolved).constData(), W_OK) != 0;
}

bool IsHidden(const QString &path) { return ExtractFileName(path).startsWith('.'); }

QString ExtractFileName(const QString &path) {
  const int i = path.lastIndexOf(PathDelim());
  return i < 0 ? path : path.mid(i + 1);
}

QString ExtractFilePath(const QString &path) {
  const int i = path.lastIndexOf(PathDelim());
  return i < 0 ? QString() : path.left(i + 1);
}

QString ExtractFileExt(const QString &path) {
  const int dot = path.lastIndexOf('.');
  const int delim = path.lastIndexOf(PathDelim());
  if (dot < 0 || dot < delim)
    return {};
  return path.mid(dot);
}

QString IncludeTrailingDelim(const QString &path) {
  if (path.endsWith(PathDelim()))
    return path;
  return path + PathDelim();
}

QString ExpandFileName(const QString &path) {
  if (path.isEmpty())
    return CurrentFolder();
  QString p = QDir::fromNativeSeparators(path);
  const bool trailing = p.endsWith('/') && p.size() > 1;
  QString abs = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(p));
  if (trailing && !abs.endsWith('/'))
    abs += '/';
  return QDir::toNativeSeparators(abs);
}

} // namespace Files
