#pragma once
// The ZIP engine: reads an archive's directory and extracts entries, with
// passwords, checksums, the legacy methods and split archives.
//
// Safety: nothing is ever written outside DestDir; every entry is written
// as an unnamed file (or under a temporary name) and put in place only when
// it is complete and its checksum matches; an entry never yields more than
// the size its directory entry announces.

#include "engines/zip/ZipDirectory.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ZipWork {
struct Decoded;
struct Job;
class Pool;
} // namespace ZipWork

enum class TUZOverwriteMode { Prompt, Always, Never, ifNewer, ifOlder };

class TVCLUnZip {
public:
  TVCLUnZip();
  ~TVCLUnZip();
  TVCLUnZip(const TVCLUnZip &) = delete;
  TVCLUnZip &operator=(const TVCLUnZip &) = delete;

  // ---- the archive
  QString ZipName() const { return zipName; }
  void SetZipName(const QString &path); // forgets any open archive
  // Reads the central directory (hourglass while it reads). Raises a
  // LumarixError with a clear message when the archive cannot be read.
  void ReadDirectory();

  int Count() const;
  QString Filename(int index) const; // without folder; empty for a folder entry
  QString Pathname(int index) const; // folder path inside the archive, ending with "/" unless empty
  QString FullName(int index) const; // Pathname + Filename
  QDateTime DateTime(int index) const;
  qint64 CompressedSize(int index) const;
  qint64 UnCompressedSize(int index) const;
  int Method(int index) const;
  QString MethodName(int index) const; // "STOR", "DEF", ...; other numbers as the number
  static QString MethodShortName(int method);
  bool IsEncrypted(int index) const;
  bool IsFolder(int index) const;
  uint32_t Crc(int index) const;

  // ---- extraction options
  QString DestDir() const { return destDir; }
  void SetDestDir(const QString &folder); // drops one trailing separator
  TUZOverwriteMode OverwriteMode = TUZOverwriteMode::Prompt;
  bool RecreateDirs = true;
  QString Password;
  bool DoAll = true;
  QStringList FilesList; // wildcard patterns against FullName, any case
  // When DoAll is false and this is not empty, exactly these entries are
  // extracted and FilesList is ignored (one row of a list, whatever its name).
  QList<int> EntryIndexes;

  // Extracts the chosen entries; returns the number of files written.
  // FilesList and EntryIndexes are emptied afterwards. A cancel request is
  // raised as a LumarixError.
  int Extract();
  void Cancel() { cancelRequested = true; }
  // Threads that decompress ahead of the entry in turn: 0 decides by the
  // job (small jobs, split archives and encrypted entries stay on the
  // calling thread), 1 keeps everything there. Events, questions, putting
  // files in place and the count stay on the calling thread and in entry
  // order either way.
  int Threads = 0;
  // Files are written unnamed (O_TMPFILE) and linked into place where the
  // file system allows; false takes the hidden name and rename everywhere.
  bool UnnamedFiles = true;

  // ---- events
  std::function<void(TVCLUnZip &sender, int fileIndex, QString &fName, bool &skip)> OnStartUnZip;
  std::function<void(TVCLUnZip &sender, int percent)> OnTotalPercentDone;
  std::function<void(TVCLUnZip &sender, int fileIndex, QString &newPassword)> OnBadPassword;
  std::function<void(TVCLUnZip &sender, uint32_t calcCRC, uint32_t storedCRC, int fileIndex)> OnBadCRC;
  // Lets the window handle its messages while extracting; default: the event loop's pending events.
  std::function<void()> ProcessMessages;

  // What became of each entry of the last extraction, in order.
  enum class Outcome : uint8_t {
    Written,
    WrittenUnverified,
    Skipped,
    Refused,
    BadPassword,
    CrcError,
    Damaged,
    Unsupported,
    WriteFailed // message says why
  };
  struct EntryResult {
    int index;
    Outcome outcome;
    QString target;  // the file (or folder) it went to, when any
    QString message; // what went wrong, when something did
  };
  // The results in a compact form (a QString per target took 20 MB at
  // 100,000 entries): read like a list, each EntryResult made when read.
  class ResultList {
  public:
    qsizetype size() const { return qsizetype(rows.size()); }
    bool isEmpty() const { return rows.empty(); }
    EntryResult at(qsizetype i) const;
    EntryResult operator[](qsizetype i) const { return at(i); }
    class const_iterator {
    public:
      const_iterator(const ResultList *list, qsizetype i) : list(list), i(i) {}
      EntryResult operator*() const { return list->at(i); }
      const_iterator &operator++() {
        ++i;
        return *this;
      }
      bool operator==(const const_iterator &o) const { return i == o.i; }
      bool operator!=(const const_iterator &o) const { return i != o.i; }

    private:
      const ResultList *list;
      qsizetype i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void clear();
    void reserve(qsizetype n) { rows.reserve(size_t(n)); }
    void append(const EntryResult &r);
    void SetOutcome(qsizetype i, Outcome outcome, const QString &message);
    int IndexAt(qsizetype i) const { return rows[size_t(i)].index; }
    bool TargetIs(qsizetype i, const QString &target) const;

  private:
    static constexpr uint32_t kNoTarget = UINT32_MAX;
    struct Row {
      int index;
      Outcome outcome;
      uint32_t folder;  // in folders, or kNoTarget
      uint32_t nameEnd; // in fileNames; the name starts where the one before ends
    };
    QStringView FileName(qsizetype i) const;
    std::vector<Row> rows;
    QString fileNames;
    QStringList folders; // with their trailing "/"
    QHash<QString, uint32_t> folderIds;
    QHash<qsizetype, QString> messages;
  };
  ResultList Results;

private:
  struct Archive;
  void Close();
  void EnsureOpen();
  const ZipDirectory::Record &At(int index) const;
  QByteArrayView Name(int index) const { return entries.Name(size_t(index)); }
  bool Overlapping();
  struct zip *Libzip(); // the archive's libzip handle, opened again when it was let go
  bool Chosen(int index) const;
  Outcome ExtractOne(int index, const QString &target);
  Outcome ExtractStraight(int index, const QString &target, uint64_t expected);
  Outcome Unsound(int index, const ZipWork::Decoded *d, bool complete);
  int WorkerCount(const QList<int> &chosen) const;
  bool MayRunAhead(int index) const;
  std::unique_ptr<ZipWork::Job> PlanJob(int index, const QString &base);
  Outcome FinishJob(ZipWork::Pool &pool, ZipWork::Job &job, int index, const QString &target);
  void Progress(uint64_t bytes);
  bool AskPassword(int index);
  bool MayOverwrite(int index, const QString &target);
  bool ImplodeFlags(int index, bool &bigWindow, bool &literalTree);
  QString NameInFolder(const QString &folder, const QString &name, bool &absent);
  void FolderMade(const QString &base, QString folder);
  static QHash<QString, QString> ListFolder(const QString &folder);

  QString zipName, destDir;
  std::unique_ptr<Archive> archive;
  ZipDirectory::Table entries;
  // What this run knows of a folder's names: its listing (case-folded name
  // -> name), and the files it wrote there (hash of the case-folded name ->
  // the result of the entry last written there).
  struct FolderNames {
    bool listed = false;
    QHash<QString, QString> names;
    QHash<size_t, qsizetype> written;
  };
  QHash<QString, FolderNames> knownNames; // by folder
  QHash<QString, QString> checkedFolders; // folder as named in the archive -> existing folder
  QSet<QString> madeFolders;              // folders this run made or found, minus names it wrote files under
  bool cancelRequested = false;
  uint64_t jobTotal = 0, jobDone = 0;
  int lastPercent = -1;
  uint64_t sinceMessages = 0;
};
