#include "search/QuickSearch.h"

#include "links/Global.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

void IndexLines::Read(const QString &path) {
  QFile f(Files::Resolve(path));
  if (!Files::OpenRegular(f)) // 2 file not found (anything but a file), 5 access denied
    throw EInOutError(!QFileInfo(f.fileName()).isFile() ? 2 : 5, path);
  SetBytes(f.readAll());
}

void IndexLines::SetBytes(const QByteArray &b) {
  bytes = b;
  start.clear();
  const char *base = bytes.constData(), *end = base + bytes.size();
  for (const char *p = base; p < end;) {
    start.push_back(p - base);
    const char *nl = static_cast<const char *>(memchr(p, '\n', end - p));
    p = nl ? nl + 1 : end;
  }
  start.shrink_to_fit();
}

void IndexLines::Clear() {
  bytes.clear();
  start.clear();
}

QByteArrayView IndexLines::Bytes(int line) const {
  const qsizetype s = start[line];
  qsizetype e = line + 1 < Count() ? start[line + 1] - 1 : bytes.size();
  if (line + 1 == Count() && e > s && bytes[e - 1] == '\n')
    --e;
  if (e > s && bytes[e - 1] == '\r')
    --e;
  return QByteArrayView(bytes.constData() + s, e - s);
}

QString IndexLines::Text(int line) const { return DecodeWin1252(Bytes(line).toByteArray()); }

qint64 IndexLines::MemoryBytes() const { return bytes.size() + qint64(start.capacity() * sizeof(qsizetype)); }

void QuickSearchIndex::Clear() {
  keywords.Clear();
  files.Clear();
  links.Clear();
}

void QuickSearchIndex::Load(const IndexPaths &paths) {
  Clear();
  // The document table is read beside the rest; the errors come in the
  // files' order all the same.
  std::exception_ptr filesError;
  std::thread fileReader([&] {
    try {
      files.Read(paths.File);
    } catch (...) {
      filesError = std::current_exception();
    }
  });
  std::exception_ptr keywordsError, linksError;
  try {
    keywords.Read(paths.Keyword);
  } catch (...) {
    keywordsError = std::current_exception();
  }
  if (!keywordsError && QFileInfo(Files::Resolve(paths.File)).isFile()) // else File.iDB's error
    try {
      links.Load(paths.Link, keywords.File());
    } catch (...) {
      linksError = std::current_exception();
    }
  fileReader.join();
  if (const std::exception_ptr error = keywordsError ? keywordsError : filesError ? filesError : linksError) {
    Clear();
    std::rethrow_exception(error);
  }
}

bool QuickSearchIndex::StartsWithCapital(const QString &keyword) {
  if (keyword.isEmpty())
    return false;
  const ushort c = keyword[0].unicode();
  return (c >= 'A' && c <= 'Z') || c == 0xC4 || c == 0xD6 || c == 0xDC;
}

bool QuickSearchIndex::StartsWithCapital(QByteArrayView keyword) {
  if (keyword.isEmpty())
    return false;
  const quint8 c = quint8(keyword[0]);
  return (c >= 'A' && c <= 'Z') || c == 0xC4 || c == 0xD6 || c == 0xDC;
}

QStringList QuickSearchIndex::Keywords(bool capitalsOnly) const {
  QStringList out;
  for (int i = 0; i < keywords.Count(); ++i)
    if (!capitalsOnly || StartsWithCapital(keywords.Bytes(i)))
      out << keywords.Text(i);
  return out;
}

void QuickSearchIndex::SortByCount(QList<QuickSearchRow> &rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const QuickSearchRow &a, const QuickSearchRow &b) {
    return a.Count.toLongLong() > b.Count.toLongLong();
  });
}

QList<QuickSearchHit> QuickSearchIndex::Hits(const QString &keyword) const {
  const QList<LinkRow> found = links.RowsOf(keyword);
  const int fileCount = files.Count();
  const auto known = [fileCount](const LinkRow &r) { return r.FileNumber - 1 < fileCount; }; // else beyond File.iDB
  quint32 most = 0;
  qsizetype count = 0;
  for (const LinkRow &r : found)
    if (known(r)) {
      most = qMax(most, r.Count);
      ++count;
    }
  QList<QuickSearchHit> hits;
  // Counts are small numbers: sorted by counting them (stable, so documents
  // of one count keep file order), unless one is too large for that; the
  // rows go straight to their places, as a click on a keyword of every page
  // must show its first rows at once.
  if (count < 64 || most > 4 * quint32(count) + 1024) {
    hits.reserve(count);
    for (const LinkRow &r : found)
      if (known(r))
        hits.append({r.FileNumber - 1, r});
    std::stable_sort(hits.begin(), hits.end(),
                     [](const QuickSearchHit &a, const QuickSearchHit &b) { return a.Link.Count > b.Link.Count; });
    return hits;
  }
  std::vector<qsizetype> at(size_t(most) + 2, 0);
  for (const LinkRow &r : found)
    if (known(r))
      ++at[most - r.Count + 1]; // highest count first
  for (size_t i = 1; i < at.size(); ++i)
    at[i] += at[i - 1];
  hits.resize(count);
  QuickSearchHit *out = hits.data();
  for (const LinkRow &r : found)
    if (known(r))
      out[at[most - r.Count]++] = {r.FileNumber - 1, r};
  return hits;
}

QuickSearchRow QuickSearchIndex::Row(const QuickSearchHit &hit) const {
  const FileEntry f = File(hit.FileIndex);
  return {f.Path, f.Title, hit.Link.CountText()};
}

QList<QuickSearchRow> QuickSearchIndex::Results(const QString &keyword) const {
  QList<QuickSearchRow> rows;
  for (const QuickSearchHit &h : Hits(keyword))
    rows.append(Row(h));
  return rows;
}

int QuickSearchIndex::FindKeywordPrefix(const QStringList &list, const QString &text) {
  const QString wanted = TrimBlanks(LowerCaseAZ(text));
  if (wanted.isEmpty())
    return -1;
  for (int i = 0; i < list.size(); ++i)
    if (LowerCaseAZ(list[i].left(wanted.size())) == wanted)
      return i;
  return -1;
}

int QuickSearchIndex::FindKeywordPrefix(const IndexLines &lines, const std::vector<int> &which, const QString &text) {
  const QString wanted = TrimBlanks(LowerCaseAZ(text));
  if (wanted.isEmpty())
    return -1;
  // Each byte of the list is one character: compare bytes, unless the text
  // holds a character no keyword can hold.
  const QByteArray bytes = EncodeWin1252(wanted);
  if (DecodeWin1252(bytes) != wanted)
    return -1;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  for (size_t i = 0; i < which.size(); ++i) {
    const QByteArrayView line = lines.Bytes(which[i]);
    if (line.size() < bytes.size())
      continue;
    qsizetype j = 0;
    while (j < bytes.size() && lower(line[j]) == bytes[j])
      ++j;
    if (j == bytes.size())
      return int(i);
  }
  return -1;
}
