#include "search/QuickSearch.h"

#include "links/Global.h"

#include <algorithm>

void QuickSearchIndex::Clear() {
  keywords.clear();
  fileTable.clear();
  links.Clear();
}

void QuickSearchIndex::Load(const IndexPaths &paths) {
  Clear();
  keywords = ReadIndexLines(paths.Keyword);
  fileTable = ReadIndexLines(paths.File);
  links.Load(paths.Link);
}

bool QuickSearchIndex::StartsWithCapital(const QString &keyword) {
  if (keyword.isEmpty())
    return false;
  const ushort c = keyword[0].unicode();
  return (c >= 'A' && c <= 'Z') || c == 0xC4 || c == 0xD6 || c == 0xDC;
}

QStringList QuickSearchIndex::Keywords(bool capitalsOnly) const {
  if (!capitalsOnly)
    return keywords;
  QStringList out;
  for (const QString &k : keywords)
    if (StartsWithCapital(k))
      out << k;
  return out;
}

void QuickSearchIndex::SortByCount(QList<QuickSearchRow> &rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const QuickSearchRow &a, const QuickSearchRow &b) {
    return a.Count.toLongLong() > b.Count.toLongLong();
  });
}

QList<QuickSearchHit> QuickSearchIndex::Hits(const QString &keyword) const {
  QList<QuickSearchHit> hits;
  const QList<LinkRow> found = links.RowsOf(keyword);
  hits.reserve(found.size());
  for (const LinkRow &r : found)
    if (r.FileNumber - 1 < fileTable.size()) // else a number beyond File.iDB
      hits.append({r.FileNumber - 1, r});
  std::stable_sort(hits.begin(), hits.end(),
                   [](const QuickSearchHit &a, const QuickSearchHit &b) { return a.Link.Count > b.Link.Count; });
  return hits;
}

QuickSearchRow QuickSearchIndex::Row(const QuickSearchHit &hit) const {
  const FileEntry f = SplitFileLine(fileTable[hit.FileIndex]);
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
