#include "search/ScanSearch.h"

#include "search/ScanReadAhead.h"
#include <cstring>
#include <thread>

#include "links/Global.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompts.h"
#include "platform/SystemInfo.h"

namespace {

// LowerCaseAZ(text.left(lower.size())) == lower, without the copies.
bool StartsWithLowerAZ(const QString &text, const QString &lower) {
  if (text.size() < lower.size())
    return false;
  for (qsizetype i = 0; i < lower.size(); ++i) {
    char16_t c = text[i].unicode();
    if (c >= u'A' && c <= u'Z')
      c += 32;
    if (c != lower[i].unicode())
      return false;
  }
  return true;
}

QByteArray LineBytes(const QString &text) { return EncodeWin1252(text, Unmappable::HtmlReference) + "\r\n"; }

// Escaped() and EncodeWin1252 in one step for the characters that stand for
// themselves in Windows-1252; false for any other.
bool AppendEscaped(QByteArray &out, const QString &text, bool slashes) {
  const qsizetype start = out.size();
  out.resize(start + 6 * text.size()); // "&quot;" at most per character
  char *p = out.data() + start;
  const auto put = [&p](const char *s, int n) {
    memcpy(p, s, n);
    p += n;
  };
  for (const QChar qc : text) {
    char16_t c = qc.unicode();
    if (slashes && c == u'\\')
      c = u'/';
    switch (c) {
    case u'<': put("&lt;", 4); continue;
    case u'>': put("&gt;", 4); continue;
    case u'&': put("&amp;", 5); continue;
    case u'"': put("&quot;", 6); continue;
    default: break;
    }
    if (c >= 0x80 && (c < 0xA0 || c > 0xFF)) {
      out.resize(start);
      return false;
    }
    *p++ = char(c);
  }
  out.resize(p - out.constData());
  return true;
}

// File names go into the page as text and as an attribute value.
QString Escaped(const QString &s) { return s.toHtmlEscaped(); }

} // namespace

QString ExcludeFolderFor(const QString &rootFolder, const QString &excludePath,
                         const std::function<bool(const QString &)> &folderExists) {
  QString exclude = TrimBlanks(UpperCaseAZ(excludePath));
  if (exclude.isEmpty())
    return {};
  if (exclude.startsWith('\\') || exclude.startsWith('/'))
    exclude.remove(0, 1);
  exclude.replace('\\', Files::PathDelim());
  exclude = rootFolder + exclude;
  return folderExists(exclude) ? exclude : QString();
}

int DefaultReadAheadThreads() {
  const int cores = int(std::thread::hardware_concurrency());
  return qBound(0, cores - 1, 12);
}

namespace {
// begin + LineBytes(LinkLine(path)) + end, in one piece of memory and
// without the copies on the way for usual names.
QByteArray HitLines(const QByteArray &begin, const QString &path, const QByteArray &end) {
  QByteArray out;
  out.reserve(begin.size() + 12 * path.size() + 24 + end.size());
  out += begin;
  out += "<A HREF=\"";
  if (!AppendEscaped(out, path, true))
    return begin + LineBytes(ScanSearch::LinkLine(path)) + end;
  out += "\"> ";
  AppendEscaped(out, path, false);
  out += "</A>\r\n";
  out += end;
  return out;
}
} // namespace

ScanSearch::~ScanSearch() = default;

ScanSearch::ScanSearch(ScanSearchSettings s, ScanSearchHost h) : settings(std::move(s)), host(std::move(h)) {
  walker.RecurseSubFolders = true;
  walker.OnFileFind = [this](const QString &fullpath, const TSearchRec &info) { FileFind(fullpath, info); };
  walker.OnFinish = [this](TFileSearch &) { Finish(); };
  walker.Listing = [this](const QString &folder, QList<TSearchRec> &entries) {
    return readAhead && readAhead->Listing(folder, entries);
  };
}

uint32_t ScanSearch::Tick() const { return host.Tick ? host.Tick() : TickCount(); }

void ScanSearch::Line(const QString &text) { Write(LineBytes(text)); }

void ScanSearch::Write(const QByteArray &bytes) {
  // Collected and written in large pieces: one write per hit was a good
  // part of the walk's own time.
  pending += bytes;
  if (pending.size() >= (1 << 18))
    Flush();
}

void ScanSearch::Flush() {
  const qsizetype n = pending.size();
  const bool written = n == 0 || page.write(pending) == n;
  pending.resize(0); // the memory stays for the next piece
  if (!written)
    throw EInOutError(101, page.fileName());
}

bool ScanSearch::StartScanSearch(const QString &query) {
  firstError.clear();
  // A second start while a walk runs (the main window stays usable) would
  // write into the page of the first; it is ignored.
  if (query.isEmpty() || running)
    return false;
  const QString previous = resultPage;
  resultPage = settings.WorkFolder + QStringLiteral("@@TRES") + QString::number(Tick()) + QStringLiteral(".HTM");
  page.close();
  pending.clear();
  pending.reserve((1 << 18) + 4096); // one piece, filled up to its size
  page.setFileName(resultPage);
  if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(5, resultPage);
  Line(QStringLiteral("<HTML>"));
  Line(QStringLiteral("<HEAD>"));
  Line(QStringLiteral("  <TITLE>Suchergebnisse</TITLE>"));
  Line(QStringLiteral("</HEAD>"));
  Line(settings.body);
  Line(settings.header);
  parser.SetText(query);
  parser.Parse();
  if (!parser.Errors().isEmpty()) {
    firstError = parser.Errors().first();
    // The page of a rejected query would never be shown; it goes again.
    pending.clear();
    page.close();
    QFile::remove(resultPage);
    resultPage = previous;
    if (host.ShowMessage)
      host.ShowMessage(firstError);
    else
      AppPrompts().ShowMessage(firstError);
    return false;
  }
  ::ResultPage = resultPage;
  RunScanSearch();
  return true;
}

void ScanSearch::RunScanSearch() {
  scannedDocuments = 0;
  scannedBytes = 0;
  walker.SetSearchFile(settings.RootFolder + QStringLiteral("*.*"));
  startTick = Tick();
  running = true;
  if (host.ShowProgress)
    host.ShowProgress();
  excludedLower = LowerCaseAZ(settings.ExcludeFolder);
  if (settings.ReadAheadThreads > 0) {
    // what a hit writes, made on the workers; written by the walk in its order
    ScanReadAhead::HitBytes hitBytes = [begin = LineBytes(settings.begin_entry), end = LineBytes(settings.end_entry)](
                                           const QString &path) { return HitLines(begin, path, end); };
    readAhead = std::make_unique<ScanReadAhead>(WalkStartFolder(walker.SearchFile()), parser, settings.ExcludeFolder,
                                                settings.ReadAheadThreads, std::move(hitBytes));
  }
  try {
    walker.Execute();
  } catch (...) {
    readAhead.reset();
    running = false;
    try {
      Flush(); // what was found until the failure
    } catch (const LumarixError &) {
    }
    page.close();
    if (host.HideProgress)
      host.HideProgress();
    throw;
  }
  readAhead.reset();
  running = false;
  if (host.HideProgress)
    host.HideProgress();
}

void ScanSearch::FileFind(const QString &fullpath, const TSearchRec &info) {
  if (info.Directory || (!(readAhead && readAhead->NextIs(info.Name)) && !IsHtmlDocumentName(info.Name)))
    return;
  // the full path is made only where something needs it
  QString path;
  if (host.ShowFile || host.ShowStatus)
    path = fullpath + info.Name;
  if (host.ShowFile)
    host.ShowFile(path);
  if (host.ShowStatus)
    host.ShowStatus(QStringLiteral("Suchen:"), path + QStringLiteral(" ... "));
  ++scannedDocuments;
  scannedBytes += static_cast<quint32>(info.Size);
  ScanReadAhead::Verdict verdict;
  if (readAhead)
    verdict = readAhead->Take(fullpath, info.Name);
  if (!excludedLower.isEmpty() && StartsWithLowerAZ(fullpath, excludedLower))
    return;
  if (verdict.result == 1) {
    Write(*verdict.bytes);
    return;
  }
  if (verdict.result == 0)
    return;
  if (path.isEmpty())
    path = fullpath + info.Name;
  if (parser.Evaluate(path)) {
    Line(settings.begin_entry);
    Line(LinkLine(path));
    Line(settings.end_entry);
  }
}

QString ScanSearch::LinkLine(const QString &path) {
  QString href = path;
  BackslashesToSlashes(href);
  return QStringLiteral("<A HREF=\"") + Escaped(href) + QStringLiteral("\"> ") + Escaped(path) + QStringLiteral("</A>");
}

QStringList ScanSearch::StatisticsLines(uint32_t elapsedTicks, int documents, qint64 bytes) {
  const qint64 elapsed = static_cast<qint32>(elapsedTicks);
  const QString n = QString::number(documents);
  QStringList lines;
  lines << QStringLiteral("<HR><P><SMALL>");
  if (elapsed < 1000)
    lines << QString::number(elapsed) + QStringLiteral(" ms für ") + n + QStringLiteral(" HTML-Dokumente.<BR>");
  else if (elapsed <= 60000)
    lines << QString::number(elapsed / 1000) + QStringLiteral(" Sekunde(n) für ") + n +
                 QStringLiteral(" HTML-Dokumente.<BR>");
  else
    lines << QString::number(elapsed / 60000) + QStringLiteral(" Min") + QString::number((elapsed % 60000) / 1000) +
                 QStringLiteral("Sek für ") + n + QStringLiteral(" HTML-Dokumente.<BR>");
  if (bytes >= 1048576)
    lines << QStringLiteral("Datenvolumen ") + QString::number(bytes / 1048576) + QStringLiteral(" MByte.<BR>");
  else
    lines << QStringLiteral("Datenvolumen ") + QString::number(bytes / 1024) + QStringLiteral(" KByte.<BR>");
  // A search quicker than the tick resolution counts as one millisecond.
  const qint64 divisor = elapsed > 0 ? elapsed : 1;
  lines << QStringLiteral("Datendurchsatz ") + QString::number(((bytes / divisor) * 1000) / 1024) +
               QStringLiteral(" KBytes/sek.<BR>");
  lines << QStringLiteral("</SMALL></P><HR>");
  return lines;
}

void ScanSearch::Finish() {
  const uint32_t elapsed = Tick() - startTick;
  Line(settings.footer);
  if (settings.ShowPerformance)
    for (const QString &l : StatisticsLines(elapsed, scannedDocuments, scannedBytes))
      Line(l);
  Line(QStringLiteral("</BODY>"));
  Line(QStringLiteral("</HTML>"));
  Line(QString());
  Flush();
  const bool complete = page.flush();
  page.close();
  if (!complete)
    throw EInOutError(101, resultPage);
  if (host.ShowResult) {
    try {
      host.ShowResult(resultPage);
    } catch (const LumarixError &) {
      // a page that does not load into its frame is not reported
    }
  }
  if (host.ShowStatus)
    host.ShowStatus(QStringLiteral("Anzeige"), QString());
}

bool SaveSearchEnabled(bool hasFocusedViewer, const QString &focusedViewerFile, const QString &resultPage) {
  return hasFocusedViewer && focusedViewerFile == resultPage;
}

QString SaveSearchResult(const QString &resultPage) {
  const std::optional<QString> chosen =
      AppPrompts().SaveFileName(QString(), Files::ExtractFilePath(resultPage), QString(),
                                QStringLiteral("HTML-Dokumente (*.htm *.html)"), QStringLiteral("HTM"));
  if (!chosen || chosen->isEmpty())
    return {};
  CopyFileBlocks(*chosen, resultPage);
  return Files::FileExists(*chosen) ? *chosen : QString();
}
