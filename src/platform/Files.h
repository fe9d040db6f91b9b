#pragma once
// Files and folders. Discs are case-insensitive, Linux file systems are not:
// every path the program tests or opens goes through Resolve, which matches
// each component exactly when it exists, else the one entry of that folder
// that matches without regard to case (the first in sorted order when
// several do).

#include <QFile>
#include <QString>

namespace Files {

// The native separator ("/" here); folder variables end with it.
QChar PathDelim();

// The path as it exists on disc, or the input unchanged when a component is
// missing (so errors name what the caller asked for).
QString Resolve(const QString &path);

// While one lives on this thread, Resolve remembers what it learnt of each
// folder (its listing, which names exist), for walks that resolve many paths
// in folders that do not change meanwhile. Nested scopes share the outermost.
class ResolveCache {
public:
  ResolveCache();
  ~ResolveCache();
  ResolveCache(const ResolveCache &) = delete;
  ResolveCache &operator=(const ResolveCache &) = delete;
};

bool FileExists(const QString &path);   // a regular file (a FIFO, device or socket is none)
bool FolderExists(const QString &path); // a folder
bool PathExists(const QString &path);   // either

// Opens file's name for reading when it is a regular file, decided without
// blocking (a FIFO would wait for a writer); anything else fails like a
// missing file.
bool OpenRegular(QFile &file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

QString CurrentFolder(); // without trailing separator, like the system gives it
// Makes the folder current; on failure returns the system error number (errno), else 0.
int SetCurrentFolder(const QString &path);

// The system's temporary folder with a trailing separator.
QString TempFolder();

// The program file. SetProgramFileOverride makes the program behave as if its
// file lay in another folder (--disc); the override names that folder.
QString ProgramFile();
QString ProgramFolder(); // with a trailing separator
void SetProgramFolderOverride(const QString &folder);
bool ProgramFolderOverridden();

// "Read-only" on this system: not writable by this user.
bool IsReadOnly(const QString &path);
// A hidden file is one whose name starts with ".".
bool IsHidden(const QString &path);

// Path helpers that follow the framework's rules on native paths.
QString ExtractFileName(const QString &path); // after the last separator
QString ExtractFilePath(const QString &path); // up to and including the last separator
QString ExtractFileExt(const QString &path);  // from the last "." after the last separator, with the dot
QString IncludeTrailingDelim(const QString &path);
QString ExpandFileName(const QString &path); // absolute against the current folder, normalised

} // namespace Files
