#include "engines/zip/SplitArchive.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompts.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

namespace SplitArchive {
namespace {

uint16_t Get16(const QByteArray &b, qsizetype at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t Get32(const QByteArray &b, qsizetype at) { return uint32_t(Get16(b, at)) | uint32_t(Get16(b, at + 2)) << 16; }
uint64_t Get64(const QByteArray &b, qsizetype at) { return uint64_t(Get32(b, at)) | uint64_t(Get32(b, at + 4)) << 32; }
void Put16(QByteArray &b, qsizetype at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void Put32(QByteArray &b, qsizetype at, uint32_t v) {
  Put16(b, at, uint16_t(v & 0xFFFF));
  Put16(b, at + 2, uint16_t(v >> 16));
}
void Put64(QByteArray &b, qsizetype at, uint64_t v) {
  Put32(b, at, uint32_t(v & 0xFFFFFFFFu));
  Put32(b, at + 4, uint32_t(v >> 32));
}
void Append16(QByteArray &b, uint16_t v) {
  b.append(2, '\0');
  Put16(b, b.size() - 2, v);
}
void Append32(QByteArray &b, uint32_t v) {
  b.append(4, '\0');
  Put32(b, b.size() - 4, v);
}
void Append64(QByteArray &b, uint64_t v) {
  b.append(8, '\0');
  Put64(b, b.size() - 8, v);
}

[[noreturn]] void Damaged(const QString &path) {
  throw LumarixError(QStringLiteral("Das geteilte Archiv %1 ist beschädigt.").arg(path));
}

struct EndRecord {
  uint32_t disk = 0, cdDisk = 0;
  uint64_t entries = 0, cdSize = 0, cdOffset = 0;
};

QByteArray ReadAt(QFile &file, qint64 offset, qint64 size) {
  if (offset < 0 || size < 0 || !file.seek(offset))
    return {};
  return file.read(size);
}

bool ReadEndRecord(const QString &path, EndRecord &end) {
  QFile file(Files::Resolve(path));
  if (!Files::OpenRegular(file))
    return false;
  const qint64 size = file.size();
  const qint64 tailSize = std::min<qint64>(size, 22 + 65535 + 20);
  const QByteArray tail = ReadAt(file, size - tailSize, tailSize);
  for (qsizetype at = tail.size() - 22; at >= 0; --at) {
    if (Get32(tail, at) != 0x06054b50u || at + 22 + Get16(tail, at + 20) != tail.size())
      continue;
    end.disk = Get16(tail, at + 4);
    end.cdDisk = Get16(tail, at + 6);
    end.entries = Get16(tail, at + 10);
    end.cdSize = Get32(tail, at + 12);
    end.cdOffset = Get32(tail, at + 16);
    const bool wide = end.disk == 0xFFFF || end.cdDisk == 0xFFFF || end.entries == 0xFFFF ||
                      end.cdSize == 0xFFFFFFFFu || end.cdOffset == 0xFFFFFFFFu;
    if (wide && at >= 20 && Get32(tail, at - 20) == 0x07064b50u) {
      // The zip64 end record lies on the last disk in every writer we know of.
      const qint64 recordAt = qint64(Get64(tail, at - 20 + 8));
      const QByteArray record = ReadAt(file, recordAt, 56);
      if (record.size() != 56 || Get32(record, 0) != 0x06064b50u)
        return false;
      end.disk = Get32(record, 16);
      end.cdDisk = Get32(record, 20);
      end.entries = Get64(record, 32);
      end.cdSize = Get64(record, 40);
      end.cdOffset = Get64(record, 48);
    }
    return true;
  }
  return false;
}

// One piece of the virtual archive: a range of a part file or bytes in memory.
struct Segment {
  uint64_t start = 0, length = 0;
  int part = -1; // -1: memory
  uint64_t partOffset = 0;
  QByteArray memory;
};

struct Stream {
  std::vector<std::unique_ptr<QFile>> parts;
  std::vector<Segment> segments;
  uint64_t size = 0, position = 0;
  zip_error_t error;

  zip_int64_t Read(uint8_t *data, uint64_t want) {
    uint64_t done = 0;
    while (done < want && position < size) {
      size_t i = 0;
      while (i + 1 < segments.size() && segments[i + 1].start <= position)
        ++i;
      const Segment &s = segments[i];
      const uint64_t inSegment = position - s.start;
      const uint64_t n = std::min(want - done, s.length - inSegment);
      if (s.part < 0) {
        memcpy(data + done, s.memory.constData() + inSegment, n);
      } else {
        QFile &f = *parts[size_t(s.part)];
        if (!f.seek(qint64(s.partOffset + inSegment)) ||
            f.read(reinterpret_cast<char *>(data + done), qint64(n)) != qint64(n)) {
          zip_error_set(&error, ZIP_ER_READ, EIO);
          return -1;
        }
      }
      done += n;
      position += n;
    }
    return zip_int64_t(done);
  }
};

zip_int64_t Callback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
  Stream *s = static_cast<Stream *>(userdata);
  switch (cmd) {
  case ZIP_SOURCE_OPEN: s->position = 0; return 0;
  case ZIP_SOURCE_READ: return s->Read(static_cast<uint8_t *>(data), len);
  case ZIP_SOURCE_CLOSE: return 0;
  case ZIP_SOURCE_STAT: {
    zip_stat_t *st = static_cast<zip_stat_t *>(data);
    zip_stat_init(st);
    st->size = s->size;
    st->valid |= ZIP_STAT_SIZE;
    return sizeof(*st);
  }
  case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
  case ZIP_SOURCE_FREE:
    zip_error_fini(&s->error);
    delete s;
    return 0;
  case ZIP_SOURCE_SEEK: {
    const zip_int64_t to = zip_source_seek_compute_offset(s->position, s->size, data, len, &s->error);
    if (to < 0)
      return -1;
    s->position = uint64_t(to);
    return 0;
  }
  case ZIP_SOURCE_TELL: return zip_int64_t(s->position);
  case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_SEEKABLE;
  default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

QString PartName(const QString &zipPath, uint32_t k, uint32_t lastDisk) {
  if (k == lastDisk)
    return Files::ExtractFileName(zipPath);
  QString base = Files::ExtractFileName(zipPath);
  const QString ext = Files::ExtractFileExt(base);
  base.chop(ext.size());
  return base + QStringLiteral(".z%1").arg(k + 1, 2, 10, QLatin1Char('0'));
}

// Looks beside the archive first, then in the folders chosen for earlier parts.
QString FindPart(QStringList &folders, const QString &name) {
  for (;;) {
    for (const QString &folder : folders) {
      const QString path = Files::Resolve(Files::IncludeTrailingDelim(folder) + name);
      if (Files::FileExists(path))
        return path;
    }
    // The part may be on another disc or in another folder.
    const std::optional<QString> chosen =
        AppPrompts().BrowseFolder(QStringLiteral("Ordner mit dem Archivteil %1 wählen").arg(name), folders.last());
    if (!chosen)
      throw LumarixError(QStringLiteral("Der Archivteil %1 fehlt.").arg(name));
    folders.removeAll(*chosen);
    folders.append(*chosen);
  }
}

// The central directory of a one-part archive (at most 256 MB); empty when
// there is none to read.
QByteArray CentralDirectory(const QString &zipPath) {
  EndRecord end;
  if (!ReadEndRecord(zipPath, end) || end.disk != 0 || end.cdSize > 256u * 1024 * 1024)
    return {};
  QFile file(Files::Resolve(zipPath));
  if (!Files::OpenRegular(file))
    return {};
  return ReadAt(file, qint64(end.cdOffset), qint64(end.cdSize));
}

} // namespace

QList<uint16_t> GeneralFlags(const QString &zipPath) {
  QList<uint16_t> flags;
  const QByteArray cd = CentralDirectory(zipPath);
  for (qsizetype at = 0; at + 46 <= cd.size() && Get32(cd, at) == 0x02014b50u;) {
    flags.append(Get16(cd, at + 8));
    at += 46 + Get16(cd, at + 28) + Get16(cd, at + 30) + Get16(cd, at + 32);
  }
  return flags;
}

bool EntriesOverlap(const QString &zipPath, std::vector<uint64_t> *offsets) {
  const QByteArray cd = CentralDirectory(zipPath);
  // Each entry takes at least its local header and its packed data.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (qsizetype at = 0; at + 46 <= cd.size() && Get32(cd, at) == 0x02014b50u;) {
    const qsizetype nameLen = Get16(cd, at + 28), extraLen = Get16(cd, at + 30);
    uint64_t packed = Get32(cd, at + 20), offset = Get32(cd, at + 42);
    for (qsizetype e = at + 46 + nameLen; e + 4 <= at + 46 + nameLen + extraLen && e + 4 <= cd.size();) {
      const uint16_t id = Get16(cd, e), len = Get16(cd, e + 2);
      if (e + 4 + len > at + 46 + nameLen + extraLen || e + 4 + len > cd.size())
        break;
      if (id == 0x0001) {
        qsizetype f = e + 4;
        const qsizetype endOfField = f + len;
        if (Get32(cd, at + 24) == 0xFFFFFFFFu)
          f += 8;
        if (packed == 0xFFFFFFFFu && f + 8 <= endOfField) {
          packed = Get64(cd, f);
          f += 8;
        }
        if (offset == 0xFFFFFFFFu && f + 8 <= endOfField)
          offset = Get64(cd, f);
      }
      e += 4 + len;
    }
    offset = std::min<uint64_t>(offset, UINT64_MAX / 4); // damaged values must not wrap round
    if (offsets)
      offsets->push_back(offset);
    ranges.emplace_back(offset, offset + 30 + std::min<uint64_t>(packed, UINT64_MAX / 4));
    at += 46 + nameLen + extraLen + Get16(cd, at + 32);
  }
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second)
      return true;
  return false;
}

bool IsSplit(const QString &zipPath) {
  EndRecord end;
  return ReadEndRecord(zipPath, end) && end.disk > 0;
}

zip_t *Open(const QString &zipPath, QList<uint16_t> *flags) {
  EndRecord end;
  if (!ReadEndRecord(zipPath, end) || end.disk == 0 || end.disk > 9999 || end.cdDisk > end.disk)
    Damaged(zipPath);
  auto stream = std::make_unique<Stream>();
  zip_error_init(&stream->error);
  std::vector<uint64_t> partStart;
  uint64_t total = 0;
  // An archive named without a folder has its parts in the current one.
  QStringList folders = {Files::ExtractFilePath(Files::ExpandFileName(Files::Resolve(zipPath)))};
  for (uint32_t k = 0; k <= end.disk; ++k) {
    const QString path = k == end.disk ? Files::Resolve(zipPath) : FindPart(folders, PartName(zipPath, k, end.disk));
    auto file = std::make_unique<QFile>(path);
    if (!Files::OpenRegular(*file))
      throw LumarixError(QStringLiteral("Der Archivteil %1 kann nicht gelesen werden.").arg(path));
    partStart.push_back(total);
    total += uint64_t(file->size());
    stream->parts.push_back(std::move(file));
  }

  // The central directory, possibly running over several parts.
  const uint64_t cdStart = partStart[end.cdDisk] + end.cdOffset;
  if (end.cdSize > 256u * 1024 * 1024 || cdStart + end.cdSize > total)
    Damaged(zipPath);
  QByteArray cd;
  for (uint32_t k = end.cdDisk; k <= end.disk && uint64_t(cd.size()) < end.cdSize; ++k) {
    const uint64_t from = k == end.cdDisk ? end.cdOffset : 0;
    cd += ReadAt(*stream->parts[k], qint64(from), qint64(end.cdSize - uint64_t(cd.size())));
  }
  if (uint64_t(cd.size()) != end.cdSize)
    Damaged(zipPath);

  uint64_t entries = 0;
  for (qsizetype at = 0; at < cd.size(); ++entries) {
    if (at + 46 > cd.size() || Get32(cd, at) != 0x02014b50u)
      Damaged(zipPath);
    const qsizetype nameLen = Get16(cd, at + 28), extraLen = Get16(cd, at + 30), commentLen = Get16(cd, at + 32);
    const qsizetype next = at + 46 + nameLen + extraLen + commentLen;
    if (next > cd.size())
      Damaged(zipPath);
    if (flags)
      flags->append(Get16(cd, at + 8));
    uint64_t disk = Get16(cd, at + 34), offset = Get32(cd, at + 42);
    qsizetype diskField = -1, offsetField = -1;
    for (qsizetype e = at + 46 + nameLen; e + 4 <= at + 46 + nameLen + extraLen;) {
      const uint16_t id = Get16(cd, e), len = Get16(cd, e + 2);
      if (e + 4 + len > at + 46 + nameLen + extraLen)
        break;
      if (id == 0x0001) {
        qsizetype f = e + 4;
        const qsizetype endOfField = f + len;
        if (Get32(cd, at + 24) == 0xFFFFFFFFu)
          f += 8;
        if (Get32(cd, at + 20) == 0xFFFFFFFFu)
          f += 8;
        if (offset == 0xFFFFFFFFu && f + 8 <= endOfField) {
          offset = Get64(cd, f);
          offsetField = f;
          f += 8;
        }
        if (disk == 0xFFFF && f + 4 <= endOfField) {
          disk = Get32(cd, f);
          diskField = f;
        }
      }
      e += 4 + len;
    }
    if (disk > end.disk)
      Damaged(zipPath);
    const uint64_t absolute = partStart[disk] + offset;
    if (offsetField >= 0)
      Put64(cd, offsetField, absolute);
    else if (absolute < 0xFFFFFFFFu)
      Put32(cd, at + 42, uint32_t(absolute));
    else
      Damaged(zipPath);
    // A disk number in the zip64 field stays there (the header keeps
    // pointing to it): libzip rejects a zip64 field longer than it expects.
    if (diskField >= 0)
      Put32(cd, diskField, 0);
    else
      Put16(cd, at + 34, 0);
    at = next;
  }

  // New end records naming one disk.
  QByteArray tail = cd;
  const bool wide = entries >= 0xFFFF || cdStart >= 0xFFFFFFFFu || end.cdSize >= 0xFFFFFFFFu;
  if (wide) {
    const uint64_t recordAt = cdStart + uint64_t(cd.size());
    Append32(tail, 0x06064b50u);
    Append64(tail, 44);
    Append16(tail, 45);
    Append16(tail, 45);
    Append32(tail, 0);
    Append32(tail, 0);
    Append64(tail, entries);
    Append64(tail, entries);
    Append64(tail, uint64_t(cd.size()));
    Append64(tail, cdStart);
    Append32(tail, 0x07064b50u);
    Append32(tail, 0);
    Append64(tail, recordAt);
    Append32(tail, 1);
  }
  Append32(tail, 0x06054b50u);
  Append16(tail, 0);
  Append16(tail, 0);
  Append16(tail, uint16_t(std::min<uint64_t>(entries, 0xFFFF)));
  Append16(tail, uint16_t(std::min<uint64_t>(entries, 0xFFFF)));
  Append32(tail, uint32_t(std::min<uint64_t>(uint64_t(cd.size()), 0xFFFFFFFFu)));
  Append32(tail, uint32_t(std::min<uint64_t>(cdStart, 0xFFFFFFFFu)));
  Append16(tail, 0);

  for (uint32_t k = 0; k <= end.disk && partStart[k] < cdStart; ++k) {
    const uint64_t partSize = uint64_t(stream->parts[k]->size());
    Segment s;
    s.start = partStart[k];
    s.length = std::min(partSize, cdStart - partStart[k]);
    s.part = int(k);
    if (s.length > 0)
      stream->segments.push_back(s);
  }
  Segment memory;
  memory.start = cdStart;
  memory.length = uint64_t(tail.size());
  memory.memory = tail;
  stream->segments.push_back(memory);
  stream->size = cdStart + uint64_t(tail.size());

  zip_error_t error;
  zip_error_init(&error);
  Stream *raw = stream.release();
  zip_source_t *source = zip_source_function_create(Callback, raw, &error);
  if (!source) {
    zip_error_fini(&raw->error);
    delete raw;
    zip_error_fini(&error);
    Damaged(zipPath);
  }
  zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);
    zip_error_fini(&error);
    Damaged(zipPath);
  }
  zip_error_fini(&error);
  return archive;
}

} // namespace SplitArchive
