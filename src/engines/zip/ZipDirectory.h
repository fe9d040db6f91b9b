#pragma once
// An archive's entries in one flat table: fixed records and all names in one
// byte buffer (a QString or QByteArray per entry and libzip's own directory
// cost about 60 MB at 100,000 entries, this about 8).
//
// ReadOrdinary reads the central directory of an ordinary archive itself:
// one part, entries stored or deflated, none encrypted, every record and end
// record consistent. Anything else is left to libzip (ReadWithLibzip), which
// also gives the error for a damaged archive; for the archives both read,
// both give the same names, times, sizes and checksums.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>
#include <zip.h>

namespace ZipDirectory {

constexpr int64_t kNoTime = INT64_MIN;

struct Record {
  uint64_t offset = 0; // of the local header; UINT64_MAX: not known
  uint64_t packed = 0, unpacked = 0;
  int64_t time = kNoTime; // seconds since 1970
  uint32_t crc = 0;
  uint32_t nameEnd = 0; // in Table::names; the name starts where the one before ends
  uint16_t method = 0, encryption = 0, flags = 0;
};

struct Table {
  std::vector<Record> records;
  QByteArray names; // UTF-8, "\" read as "/"

  size_t Size() const { return records.size(); }
  QByteArrayView Name(size_t i) const {
    const uint32_t from = i ? records[i - 1].nameEnd : 0;
    return QByteArrayView(names.constData() + from, records[i].nameEnd - from);
  }
  void Clear() {
    records = {};
    names = {};
  }
  // False when the names would pass 4 GB.
  bool Append(Record r, QByteArrayView name);
};

// False: not an ordinary archive (or not readable), table left empty.
bool ReadOrdinary(const QString &path, Table &table);

// The directory as libzip reads it; false when an entry cannot be read.
// Local header offsets are not known this way (UINT64_MAX).
bool ReadWithLibzip(zip_t *za, Table &table);

// A name from the central directory as libzip gives it: UTF-8 when marked
// so or when it is valid UTF-8, else read as code page 437. False when it is
// marked UTF-8 and is not (libzip refuses the archive then).
bool NameAsUtf8(QByteArrayView raw, bool markedUtf8, QByteArray &out);

} // namespace ZipDirectory
