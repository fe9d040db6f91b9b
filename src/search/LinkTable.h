#pragma once
// Link.iDB in memory for the quick search, and the reading of it afresh that
// the in-memory table must agree with.

#include "platform/Memory.h"
#include "search/IndexFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The occurrences of one keyword: (document number, count) in file order.
struct Occurrence {
  int FileNumber;
  QString Count;
};

// One row of a keyword in LinkTable: the count text is Zeros '0's followed by
// the decimal Count, which is how a count of the file is shown exactly.
struct LinkRow {
  int FileNumber;
  quint32 Count;
  quint8 Zeros;
  QString CountText() const;
};

// Link.iDB held in memory, so a keyword click does not re-read the file. The
// occurrences of a keyword come out in the order of the file's lines, so
// results are those of reading the file again. A large index (13 M rows and
// more) must load in a fraction of a second and fit in a few bytes a row:
// each keyword's rows stand back to back as varints (file number as the
// difference to the keyword's previous row, count), decoded at the click.
class LinkTable {
public:
  LinkTable();
  ~LinkTable();
  LinkTable(const LinkTable &) = delete;
  LinkTable &operator=(const LinkTable &) = delete;

  // knownKeywords, the bytes of Keyword.iDB, name the keywords to expect:
  // the threads that read a large file then share one keyword table. Rows of
  // other keywords are kept all the same.
  void Load(const QString &path, const QByteArray &knownKeywords = {}); // throws EInOutError
  void LoadBytes(const QByteArray &bytes, const QByteArray &knownKeywords = {});
  void Clear();
  // Lookups lay out the groups they need: call them from one thread.
  QList<Occurrence> Find(const QString &keyword) const;
  QList<LinkRow> RowsOf(const QString &keyword) const;
  int RowCount(const QString &keyword) const;
  qint64 Rows() const;
  // Bytes held by the table once laid out (for the benchmark).
  qint64 MemoryBytes() const;
  // Load returns as soon as the rows are read; each group of keywords gets
  // its layout from threads of their own, or from the first lookup that
  // needs it. This waits for all.
  void Settle() const;
  // Whether the keyword's group is laid out; lays out nothing (for tests).
  bool LaidOut(const QString &keyword) const;
  // Tests: a layout thread calls this with each group it took, before it
  // lays it out. Set before Load.
  static void SetLayoutHold(std::function<void(quint32 group)> hold);

private:
  class Builder;
  struct Pending;
  mutable std::unique_ptr<Pending> pending; // until all groups are laid out
  void Ready(quint32 group) const;
  // Keywords by number, found by their bytes: those of the keyword list
  // first, then others in order of appearance.
  struct Keywords {
    struct Key {
      quint32 start, length; // in known (numbers below knownCount) or in extra
    };
    QByteArray known, extra;
    quint32 knownCount = 0;
    std::vector<Key> keys;
    // A keyword's slot holds its first bytes, so that most lookups read one
    // cache line and not the keyword list too.
    struct Slot {
      quint32 hash, number; // number + 1; 0 is empty
      quint32 length;
      char head[20]; // padded with zeros
    };
    LargeBuffer slotMemory;
    Slot *hashSlots = nullptr;
    size_t slotCount = 0, mask = 0;
    static constexpr quint32 None = 0xFFFFFFFFu;
    const char *Bytes(quint32 number) const {
      return (number < knownCount ? known.constData() : extra.constData()) + keys[number].start;
    }
    quint32 Find(const char *key, quint32 length, quint32 hash) const;
    quint32 Find(const char *key, quint32 length, quint32 hash, const struct LinkKeyHead &head) const;
    const Slot *SlotFor(quint32 hash) const { return hashSlots ? &hashSlots[hash & mask] : nullptr; }
    void Know(const QByteArray &keywordFile, int threads = 1); // numbers its lines
    struct KeyLine {
      const char *p;
      quint32 length, hash;
    };
    template <typename Take> void ForEachLineAhead(const char *from, const char *end, bool forWriting, Take take) const;
    void KnowAtOnce(int threads);
    quint32 Add(const char *key, quint32 length, quint32 hash); // a new keyword
    void Reserve(size_t count);
    void Place(quint32 number, quint32 hash);
    qint64 MemoryBytes() const;
  };
  Keywords keywords;
  // The rows of keywords number >> GroupBits stand in one buffer, each
  // keyword's back to back.
  static constexpr quint32 GroupBits = 8;
  std::vector<const char *> groups; // in rowMemory
  LargeBuffer rowMemory;            // reserved for the largest rows, used as laid out
  std::vector<quint32> groupBytes;
  std::vector<quint32> rowStart; // in its group
  std::vector<quint32> rowCount;
  mutable qint64 rows = 0;
};

// Reads Link.iDB afresh and returns the occurrences of keyword (exact match).
QList<Occurrence> ScanLinkFile(const QString &path, const QString &keyword);
QList<Occurrence> ScanLinkBytes(const QByteArray &bytes, const QString &keyword);
