#pragma once
// The folder walker shared by the index builder, the scan search and the
// editor's URL listing. It reports every entry through callbacks and lets
// pending events through after each one, so cancel buttons keep working.

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfoList>
#include <QList>
#include <QString>
#include <functional>

// One directory-listing record.
struct TSearchRec {
  QString Name;
  qint32 Size = 0;     // bytes, wraps like the 32-bit field it stands for
  qint64 FullSize = 0; // the same without wrapping
  bool Directory = false;
  bool Hidden = false;
  bool SymLink = false; // a link is reported but never entered
  QString Path;         // the entry's full path
  // Read when asked, as no walk needs them and each costs the listing a
  // system call or a lock per entry: the modification time (local) and
  // whether the entry may not be written.
  QDateTime Time() const;
  bool ReadOnly() const;
};

class TFileSearch {
public:
  using TFindFileEvent = std::function<void(const QString &fullpath, const TSearchRec &info)>;
  using TChangeFolderEvent = std::function<void(const QString &fullpath, const TSearchRec &info)>;
  using TNotifyEvent = std::function<void(TFileSearch &Sender)>;

  bool Stop = false;
  bool RecurseSubFolders = true;
  TFindFileEvent OnFileFind;
  TChangeFolderEvent OnChangeFolder;
  TNotifyEvent OnFinish;

  // Start folder with trailing separator plus the mask, e.g. root + "*.*";
  // cut to 255 characters like the short string it stands for.
  void SetSearchFile(const QString &value) { searchFile = value.left(255); }
  QString SearchFile() const { return searchFile; }

  // Runs the whole walk; returns after OnFinish.
  void Execute();

  // What the walk does between entries; tests may replace it.
  std::function<void()> ProcessMessages;
  // Where the walk gets a folder's entries from: true with the entries in
  // listing order, false to let the walk list the folder itself. A reader
  // ahead of the walk hands over what it has listed already.
  std::function<bool(const QString &folder, QList<TSearchRec> &entries)> Listing;

private:
  void Visit(const QString &folder, const TSearchRec &record, const QString &mask);
  void Pump(bool justDone = false); // justDone: nothing happened since the last pump
  QString searchFile;
  QElapsedTimer sinceEvents;
};

// True when name matches a mask of the listing's kind ("*", "?", "*.*" for everything).
bool MatchesMask(const QString &name, const QString &mask);

// Whether a name or path is one of the documents the search looks at:
// extension .HTM or .HTML in any letter case.
bool IsHtmlDocumentName(const QString &name);

// The entries of a folder in the walk's order: by name, as CD-ROM file
// systems list them, so walks (and the index they build) do not depend on
// the disc's file system.
QFileInfoList FolderListing(const QString &folder);
// The same as records of the walk.
QList<TSearchRec> FolderRecords(const QString &folder);
// The start folder of a walk over searchFile, as the handlers see it.
QString WalkStartFolder(const QString &searchFile);
