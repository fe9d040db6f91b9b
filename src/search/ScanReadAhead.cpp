#include "search/ScanReadAhead.h"

#include "links/Global.h"
#include "platform/Files.h"

namespace {
constexpr size_t Window = 2048; // documents tested ahead of the walk at most
constexpr size_t Batch = 8;     // documents a worker takes at once
} // namespace

ScanReadAhead::ScanReadAhead(const QString &startFolder, const TParser &p, const QString &excluded, int workers,
                             HitBytes hit)
    : parser(p), excludedLower(LowerCaseAZ(excluded)), hitBytes(std::move(hit)) {
  if (!startFolder.isEmpty()) {
    Folder &root = folders.emplace_back();
    root.path = startFolder;
    byPath.insert(root.path, &root);
    toList.push_back(&root);
    toListCount = 1;
    cursor = &root;
  }
  listers = qMax(1, workers / 2);
  pool.emplace(
      qMax(1, workers), Window, [this](int, size_t, Document *d) { Test(*d); },
      [this](int, bool documentsWait) { return Feed(documentsWait); }, Batch);
}

ScanReadAhead::~ScanReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  listed.notify_all();
  pool.reset();
}

// Before a worker tests documents: memory to give back, folders to list.
bool ScanReadAhead::Feed(bool documentsWait) {
  // a look without the lock first: this runs before every document
  if (spentCount.load() == 0 &&
      (toListCount.load() == 0 || (documentsWait && listing.load(std::memory_order_relaxed) >= listers)))
    return false;
  std::unique_lock<std::mutex> lock(m);
  if (stop)
    return false;
  if (!spent.empty()) {
    // Freed here, not on the walk's thread (memory the workers allocated).
    std::deque<Document> gone;
    gone.swap(spent.back()->documents);
    spent.pop_back();
    --spentCount;
    lock.unlock();
    gone.clear();
    return true;
  }
  // Half the workers at most list folders while documents are waiting, so
  // testing starts early and listing still keeps ahead.
  if (!toList.empty() && (listing < listers || !documentsWait)) {
    ListNext(lock);
    return true;
  }
  return false;
}

void ScanReadAhead::ListNext(std::unique_lock<std::mutex> &lock) {
  Folder &folder = *toList.back();
  toList.pop_back();
  --toListCount;
  ++listing;
  const QString path = folder.path;
  lock.unlock();
  // Nobody looks at the folder's entries and documents before it is marked
  // listed under the lock.
  folder.entries = FolderRecords(path);
  const bool excluded = !excludedLower.isEmpty() && LowerCaseAZ(path.left(excludedLower.size())) == excludedLower;
  QStringList subfolders;
  for (const TSearchRec &r : std::as_const(folder.entries)) {
    if (!r.Directory && IsHtmlDocumentName(r.Name)) {
      Document &d = folder.documents.emplace_back();
      d.path = r.Path.size() == path.size() + r.Name.size() && r.Path.startsWith(path) ? r.Path : path + r.Name;
      d.name = r.Name;
      d.size = r.Size; // negative beyond 2 GiB: unknown
      d.excluded = excluded;
    }
    if (r.Directory && !r.SymLink)
      subfolders.append(path + r.Name + Files::PathDelim());
  }
  lock.lock();
  for (const QString &sub : std::as_const(subfolders)) {
    Folder &f = folders.emplace_back();
    f.path = sub;
    byPath.insert(f.path, &f);
    folder.subfolders.push_back(&f);
  }
  for (auto it = folder.subfolders.rbegin(); it != folder.subfolders.rend(); ++it)
    toList.push_back(*it);
  toListCount += folder.subfolders.size();
  folder.listed = true;
  --listing;
  Queue();
  if (!folder.subfolders.empty())
    pool->Wake(); // workers with nothing to test may list them
  listed.notify_all();
}

void ScanReadAhead::Queue() {
  std::vector<Document *> documents;
  while (cursor && cursor->listed) {
    Folder &f = *cursor;
    f.first = queuedDocuments;
    documents.clear();
    for (Document &d : f.documents)
      documents.push_back(&d);
    queuedDocuments += documents.size();
    pool->Add(documents.begin(), documents.end());
    f.queued = true;
    // on to the next folder in walk order: the subfolders, then those of the parents
    cursorParents.emplace_back(cursor, 0);
    cursor = nullptr;
    while (!cursorParents.empty()) {
      auto &[parent, next] = cursorParents.back();
      if (next < parent->subfolders.size()) {
        cursor = parent->subfolders[next++];
        break;
      }
      cursorParents.pop_back();
    }
  }
}

void ScanReadAhead::Test(Document &d) {
  // A throw leaves the document to the walk, which meets the failure there.
  thread_local QByteArray buffer;
  if (d.excluded) {
    d.result = 0;
    return;
  }
  TParser::ReadDocument(d.path, buffer, d.size);
  d.result = parser.EvaluateRaw(buffer.constData(), buffer.size()) ? 1 : 0;
  if (d.result == 1)
    d.bytes = hitBytes(d.path);
}

bool ScanReadAhead::Listing(const QString &folder, QList<TSearchRec> &entries) {
  std::unique_lock<std::mutex> lock(m);
  if (stop)
    return false;
  const auto it = byPath.constFind(folder);
  if (it == byPath.constEnd())
    return false;
  Folder *f = it.value();
  listed.wait(lock, [&] { return f->queued || stop; });
  if (!f->queued)
    return false;
  entries = f->entries;
  Folder *left = walkFolder;
  walkFolder = f;
  walkPath = folder.constData();
  walkDocument = 0;
  lock.unlock(); // passing over may wait for the workers, which may want the lock
  // The documents of the folder left are freed once none is in the pool.
  if (left && PassOver(left->first + left->documents.size())) {
    std::lock_guard<std::mutex> relock(m);
    spent.push_back(left);
    ++spentCount;
  }
  return true;
}

bool ScanReadAhead::PassOver(size_t end) {
  while (pool->Taken() < end) {
    const size_t before = pool->Taken();
    pool->Take();
    if (pool->Taken() == before)
      return false;
  }
  return true;
}

void ScanReadAhead::GiveUp() {
  outOfStep = true;
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  listed.notify_all();
  pool->Cancel();
}

ScanReadAhead::Verdict ScanReadAhead::Take(const QString &fullpath, const QString &name) {
  if (outOfStep)
    return {};
  Folder *f = walkFolder;
  Document *d = f && walkDocument < f->documents.size() ? &f->documents[walkDocument] : nullptr;
  // The walk reports the entries it got from Listing: the same characters,
  // so comparing them is for the case it listed a folder itself.
  const bool same =
      d && fullpath.constData() == walkPath && name.constData() == d->name.constData() && name.size() == d->name.size();
  if (!same && (!d || d->path.size() != fullpath.size() + name.size() || !d->path.startsWith(fullpath) ||
                !d->path.endsWith(name))) {
    GiveUp(); // the walk listed a folder itself: it goes on alone
    return {};
  }
  // Documents of folders the walk did not enter are passed over.
  const size_t index = f->first + walkDocument;
  if (!PassOver(index) || pool->Taken() != index) {
    GiveUp();
    return {};
  }
  ++walkDocument;
  if (!pool->Take())
    return {}; // the walk tests it itself
  return {d->result, &d->bytes};
}
