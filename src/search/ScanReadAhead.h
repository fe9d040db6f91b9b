#pragma once
// Reading ahead for the scan search: worker threads list the disc in the
// walk's order and test the documents against the query before the walk
// reaches them. The walk still reports, counts and writes everything itself,
// in its own order on the user-interface thread; it only takes the verdicts.

#include "search/TextSearch/SimpleParser.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class ScanReadAhead {
public:
  // parser must stay unchanged while this object lives. excluded: documents
  // whose folder begins with it are not read (the walk skips them too).
  ScanReadAhead(const QString &startFolder, const TParser &parser, const QString &excluded, int workers);
  ~ScanReadAhead();
  ScanReadAhead(const ScanReadAhead &) = delete;
  ScanReadAhead &operator=(const ScanReadAhead &) = delete;

  // The verdict for the next document of the walk: 1 or 0, or -1 when the
  // read-ahead does not have it (the disc changed under the walk); then the
  // caller tests the document itself, and the read-ahead gives up.
  int Take(const QString &path);

private:
  struct Item {
    QString path;
    bool excluded;
    int result = -2; // pending
  };
  void List(const QString &folder);
  void Lister(QString start);
  void Worker();

  const TParser &parser;
  QString excludedLower;
  std::mutex m;
  std::condition_variable work; // workers wait for documents
  std::condition_variable done; // the walk waits for verdicts
  std::deque<Item> items;
  size_t nextToAssign = 0, consumed = 0;
  bool listingDone = false, stop = false;
  std::vector<std::thread> threads;
};
