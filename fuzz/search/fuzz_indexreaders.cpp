// The index readers on arbitrary bytes: Link.iDB held in memory must agree
// with re-reading, File.iDB and Link.iDB lines must split without a crash.
#include "search/LinkTable.h"
#include "search/QuickSearch.h"

#include "platform/Codec.h"

#include <QSet>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  LinkTable table, listed;
  table.LoadBytes(bytes);
  listed.LoadBytes(bytes, bytes); // its bare lines stand for a keyword list
  const QStringList lines = SplitIndexLines(bytes);
  QStringList fileTable;
  QSet<QString> compared;
  for (const QString &line : lines) {
    const FileEntry fe = SplitFileLine(line);
    fileTable << fe.Path + QLatin1Char('\t') + fe.Title;
    const LinkEntry e = SplitLinkLine(line);
    if (!e.Valid)
      continue;
    if (e.FileNumber <= 0)
      std::abort();
    if (compared.size() >= 4 || compared.contains(e.Keyword))
      continue; // re-reading the file per keyword is the slow part
    compared.insert(e.Keyword);
    const QList<Occurrence> file = ScanLinkBytes(bytes, e.Keyword);
    for (const LinkTable *t : {&table, &listed}) {
      const QList<Occurrence> mem = t->Find(e.Keyword);
      if (mem.size() != file.size())
        std::abort();
      for (int i = 0; i < mem.size(); ++i)
        if (mem[i].FileNumber != file[i].FileNumber || mem[i].Count != file[i].Count)
          std::abort();
    }
  }
  QList<QuickSearchRow> rows;
  for (const QString &l : fileTable)
    rows.append({l, QString(), l.right(3)});
  QuickSearchIndex::SortByCount(rows);
  QuickSearchIndex::FindKeywordPrefix(lines, lines.isEmpty() ? QString() : lines.first().left(3));
  return 0;
}
