#pragma once
// Reading ahead for the scan search: worker threads list the disc's folders
// and test its documents against the query before the walk reaches them.
// The walk still reports, counts and writes everything itself, in its own
// order on the user-interface thread; it takes the listings, the verdicts and
// the bytes it will write for a hit from here.

#include "search/FileSearch.h"
#include "search/TextSearch/SimpleParser.h"

#include "platform/OrderedWork.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class ScanReadAhead {
public:
  // What a hit of a document adds to the result page; called on the workers.
  using HitBytes = std::function<QByteArray(const QString &path)>;

  // parser must stay unchanged while this object lives. excluded: documents
  // whose folder begins with it are not read (the walk skips them too).
  ScanReadAhead(const QString &startFolder, const TParser &parser, const QString &excluded, int workers,
                HitBytes hitBytes);
  ~ScanReadAhead();
  ScanReadAhead(const ScanReadAhead &) = delete;
  ScanReadAhead &operator=(const ScanReadAhead &) = delete;

  // The walk entering a folder: its entries as listed here (the walk's
  // TFileSearch::Listing). False when the folder is not one listed here.
  bool Listing(const QString &folder, QList<TSearchRec> &entries);

  struct Verdict {
    int result = -1;                   // 1 or 0; -1 when the read-ahead does not have it
    const QByteArray *bytes = nullptr; // for a hit: what it adds to the result page, until the next Listing
  };
  // The verdict for the next document of the walk, the entry name in the
  // folder fullpath. -1 when the walk is out of step with the listings (it
  // listed a folder itself); then the caller tests the document itself, and
  // the read-ahead gives up.
  Verdict Take(const QString &fullpath, const QString &name);
  // True when the entry is the walk's next document as listed here: an HTML
  // document, without looking at its name.
  bool NextIs(const QString &name) const {
    return walkFolder && walkDocument < walkFolder->documents.size() &&
           walkFolder->documents[walkDocument].name.constData() == name.constData();
  }

private:
  struct Document {
    QString path;
    QString name;     // shares its characters with the entry's Name
    qint64 size = -1; // as listed, when known
    bool excluded = false;
    int result = 0; // 1 or 0, once the pool hands it over
    QByteArray bytes;
  };
  struct Folder {
    QString path; // with trailing separator
    bool listed = false;
    bool queued = false; // its documents are in the pool, from `first` on
    size_t first = 0;
    QList<TSearchRec> entries;
    std::deque<Document> documents; // the HTML entries in listing order
    std::vector<Folder *> subfolders;
  };

  bool Feed(bool documentsWait);
  void ListNext(std::unique_lock<std::mutex> &lock); // lists the folder last found
  void Queue(); // the documents of the listed folders next in walk order go to the pool
  void Test(Document &d);
  // Takes the pool's documents up to end, unused; false when they are not all there.
  bool PassOver(size_t end);
  void GiveUp();

  const TParser &parser;
  QString excludedLower;
  HitBytes hitBytes;

  std::mutex m;
  std::condition_variable listed; // the walk waits for a folder's listing
  std::deque<Folder> folders;
  QHash<QString, Folder *> byPath;
  std::vector<Folder *> toList; // the last found is listed first, so listing runs in walk order
  std::vector<Folder *> spent;  // folders the walk has left: their documents are freed by the workers
  std::atomic<size_t> toListCount{0}, spentCount{0}; // their sizes, for a look without the lock
  std::atomic<int> listing{0};                       // folders being listed now
  int listers = 1;                                   // workers listing at once while documents wait
  bool stop = false;

  // Where the pool is in walk order: a folder, and above it the folders
  // with their next subfolder.
  Folder *cursor = nullptr;
  std::vector<std::pair<Folder *, size_t>> cursorParents;
  size_t queuedDocuments = 0;

  // The walk's side, on its own thread only.
  Folder *walkFolder = nullptr;
  const QChar *walkPath = nullptr; // the characters of the walk's own path of walkFolder
  size_t walkDocument = 0;
  bool outOfStep = false;

  std::optional<OrderedWork<Document *>> pool; // last: its workers stop first
};
