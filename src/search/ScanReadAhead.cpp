#include "search/ScanReadAhead.h"

#include "search/FileSearch.h"

#include "platform/Files.h"

#include <QFileInfo>

namespace {
constexpr size_t Window = 512; // documents tested ahead of the walk at most

QString LowerAZ(const QString &s) {
  QString out = s;
  for (QChar &c : out)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + 32);
  return out;
}
} // namespace

ScanReadAhead::ScanReadAhead(const QString &startFolder, const TParser &p, const QString &excluded, int workers)
    : parser(p), excludedLower(LowerAZ(excluded)) {
  threads.emplace_back([this, startFolder] { Lister(startFolder); });
  for (int i = 0; i < qMax(1, workers); ++i)
    threads.emplace_back([this] { Worker(); });
}

ScanReadAhead::~ScanReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  work.notify_all();
  done.notify_all();
  for (std::thread &t : threads)
    t.join();
}

void ScanReadAhead::List(const QString &folder) {
  const QFileInfoList entries = FolderListing(folder);
  {
    std::lock_guard<std::mutex> lock(m);
    if (stop)
      return;
    const bool excluded = !excludedLower.isEmpty() && LowerAZ(folder.left(excludedLower.size())) == excludedLower;
    for (const QFileInfo &fi : entries)
      if (IsHtmlDocumentName(fi.fileName()))
        items.push_back({folder + fi.fileName(), excluded});
  }
  work.notify_all();
  done.notify_all();
  for (const QFileInfo &fi : entries)
    if (fi.isDir() && !fi.isSymLink())
      List(folder + fi.fileName() + Files::PathDelim());
}

void ScanReadAhead::Lister(QString start) {
  if (!start.isEmpty())
    List(start);
  {
    std::lock_guard<std::mutex> lock(m);
    listingDone = true;
  }
  work.notify_all();
  done.notify_all();
}

void ScanReadAhead::Worker() {
  for (;;) {
    size_t i;
    QString path;
    {
      std::unique_lock<std::mutex> lock(m);
      work.wait(lock, [this] {
        return stop || (nextToAssign < items.size() && nextToAssign < consumed + Window) ||
               (listingDone && nextToAssign >= items.size());
      });
      if (stop || nextToAssign >= items.size())
        return;
      i = nextToAssign++;
      if (items[i].excluded) {
        items[i].result = 0;
        if (i == consumed)
          done.notify_one();
        continue;
      }
      path = items[i].path;
    }
    int result;
    try {
      result = parser.EvaluatePrepared(TParser::DocumentText(path)) ? 1 : 0;
    } catch (...) {
      result = -1;
    }
    bool awaited;
    {
      std::lock_guard<std::mutex> lock(m);
      items[i].result = result;
      awaited = i == consumed;
    }
    if (awaited)
      done.notify_one();
  }
}

int ScanReadAhead::Take(const QString &path) {
  std::unique_lock<std::mutex> lock(m);
  if (stop)
    return -1;
  done.wait(lock, [this] { return consumed < items.size() || listingDone; });
  if (consumed >= items.size() || items[consumed].path != path) {
    stop = true; // out of step with the walk: the walk goes on alone
    lock.unlock();
    work.notify_all();
    return -1;
  }
  done.wait(lock, [this] { return items[consumed].result != -2; });
  const int r = items[consumed].result;
  items[consumed].path.clear();
  ++consumed;
  const bool windowWasFull = nextToAssign + 1 >= consumed + Window && nextToAssign < items.size();
  lock.unlock();
  if (windowWasFull)
    work.notify_one();
  return r;
}
