#include "search/ScanReadAhead.h"

#include "links/Global.h"
#include "platform/Files.h"

namespace {
constexpr quint64 Window = 2048; // documents tested ahead of the walk at most
constexpr int Batch = 8;         // documents a worker takes at once

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

} // namespace

ScanReadAhead::ScanReadAhead(const QString &startFolder, const TParser &p, const QString &excluded, int workers,
                             HitBytes hit)
    : parser(p), excludedLower(LowerCaseAZ(excluded)), hitBytes(std::move(hit)) {
  if (!startFolder.isEmpty()) {
    Folder &root = folders.emplace_back();
    root.path = startFolder;
    byPath.insert(root.path, &root);
    toList.push_back(&root);
    cursor = &root;
  }
  listers = qMax(1, workers / 2);
  for (int i = 0; i < qMax(1, workers); ++i)
    threads.emplace_back([this] { Worker(); });
}

ScanReadAhead::~ScanReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  work.notify_all();
  listed.notify_all();
  for (std::thread &t : threads)
    t.join();
  // Freeing the listings and documents of a whole disc takes milliseconds the
  // walk's thread need not wait for.
  byPath.clear();
  std::thread([gone = std::move(folders)]() mutable { gone.clear(); }).detach();
}

void ScanReadAhead::Worker() {
  Document *batch[Batch];
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    if (stop)
      return;
    if (!spent.empty()) {
      // Freed here, not on the walk's thread (memory the workers allocated).
      std::deque<Document> gone;
      gone.swap(spent.back()->documents);
      spent.pop_back();
      lock.unlock();
      gone.clear();
      lock.lock();
      continue;
    }
    // Half the workers at most list folders while documents are waiting, so
    // testing starts early and listing still keeps ahead.
    if (!toList.empty() && listing < listers) {
      ListNext(lock);
      continue;
    }
    if (const int n = NextDocuments(batch, Batch)) {
      lock.unlock();
      TestDocuments(batch, n);
      lock.lock();
      continue;
    }
    if (!toList.empty()) {
      ListNext(lock);
      continue;
    }
    if (Finished())
      return;
    work.wait(lock);
  }
}

void ScanReadAhead::ListNext(std::unique_lock<std::mutex> &lock) {
  Folder &folder = *toList.back();
  toList.pop_back();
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
  folder.listed = true;
  --listing;
  work.notify_all();
  listed.notify_all();
}

int ScanReadAhead::NextDocuments(Document **out, int max) {
  int n = 0;
  while (n < max && cursor && cursor->listed) {
    if (cursorDocument < cursor->documents.size()) {
      if (handedOut >= consumed.load() + Window) {
        // Take wakes the workers when the walk has taken half the window;
        // setting the flag before looking again means no wake-up is lost.
        const quint64 wake = handedOut - Window / 2;
        wakeAt.store(wake);
        windowFull.store(true);
        if (consumed.load() < wake)
          break;
      }
      out[n++] = &cursor->documents[cursorDocument++];
      ++handedOut;
      continue;
    }
    // on to the next folder in walk order: the subfolders, then those of the parents
    cursorParents.emplace_back(cursor, 0);
    cursor = nullptr;
    while (!cursorParents.empty()) {
      auto &[parent, next] = cursorParents.back();
      if (next < parent->subfolders.size()) {
        cursor = parent->subfolders[next++];
        cursorDocument = 0;
        break;
      }
      cursorParents.pop_back();
    }
    if (!cursor)
      work.notify_all(); // all handed out: idle workers may go
  }
  return n;
}

bool ScanReadAhead::Finished() const { return !cursor && toList.empty() && listing == 0; }

void ScanReadAhead::TestDocuments(Document **documents, int count) {
  thread_local QByteArray buffer;
  for (int i = 0; i < count; ++i) {
    Document &d = *documents[i];
    int result = 0;
    if (!d.excluded) {
      try {
        TParser::ReadDocument(d.path, buffer, d.size);
        result = parser.EvaluateRaw(buffer.constData(), buffer.size()) ? 1 : 0;
        if (result == 1)
          d.bytes = hitBytes(d.path);
      } catch (...) {
        result = Failed; // the walk tests it itself and meets the failure there
      }
    }
    // Once stored, the document may be freed at any time: it is not
    // touched again. walkWaits is read after the store, and the walk sets it
    // before it looks at the verdict, so one of the two sees the other.
    d.result.store(result);
    if (walkWaits.load()) {
      { std::lock_guard<std::mutex> lock(m); }
      tested.notify_one();
    }
  }
}

bool ScanReadAhead::Listing(const QString &folder, QList<TSearchRec> &entries) {
  std::unique_lock<std::mutex> lock(m);
  if (stop)
    return false;
  const auto it = byPath.constFind(folder);
  if (it == byPath.constEnd())
    return false;
  Folder *f = it.value();
  listed.wait(lock, [&] { return f->listed || stop; });
  if (!f->listed)
    return false;
  entries = f->entries;
  if (walkFolder)
    spent.push_back(walkFolder); // all its documents taken
  walkFolder = f;
  walkPath = folder.constData();
  walkDocument = 0;
  return true;
}

void ScanReadAhead::GiveUp() {
  outOfStep = true;
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  work.notify_all();
  listed.notify_all();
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
  // a verdict is usually a few microseconds away: wait awake a little first
  int result = d->result.load();
  for (int spin = 0; result == Pending && spin < 200; ++spin) {
    if (spin < 150)
      Relax();
    else
      std::this_thread::yield();
    result = d->result.load();
  }
  if (result == Pending) {
    std::unique_lock<std::mutex> lock(m);
    walkWaits = true;
    tested.wait(lock, [&] { return (result = d->result.load()) != Pending; });
    walkWaits = false;
  }
  const Verdict v{result, &d->bytes};
  ++walkDocument;
  const quint64 taken = consumed.fetch_add(1) + 1;
  if (windowFull.load() && taken >= wakeAt.load()) {
    {
      std::lock_guard<std::mutex> lock(m);
      windowFull = false;
    }
    work.notify_all();
  }
  return v;
}
