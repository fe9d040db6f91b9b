#include "search/FileSearch.h"

#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

TSearchRec RecordOf(const QFileInfo &fi) {
  TSearchRec r;
  r.Name = fi.fileName();
  r.FullSize = fi.size();
  r.Size = static_cast<qint32>(static_cast<quint32>(r.FullSize));
  r.Directory = fi.isDir();
  r.Hidden = r.Name.startsWith(QLatin1Char('.'));
  r.SymLink = fi.isSymLink();
  r.Path = fi.filePath();
  return r;
}

} // namespace

QDateTime TSearchRec::Time() const { return Path.isEmpty() ? QDateTime() : QFileInfo(Path).lastModified(); }

bool TSearchRec::ReadOnly() const { return !Path.isEmpty() && !QFileInfo(Path).isWritable(); }

QFileInfoList FolderListing(const QString &folder) {
  QDir dir(folder);
  return dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QList<TSearchRec> FolderRecords(const QString &folder) {
  const QFileInfoList entries = FolderListing(folder);
  QList<TSearchRec> records;
  records.reserve(entries.size());
  for (const QFileInfo &fi : entries)
    if (fi.isDir() || fi.isFile()) // FIFOs, devices, sockets and dangling links hold no page
      records.append(RecordOf(fi));
  return records;
}

QString WalkStartFolder(const QString &searchFile) {
  const QChar delim = Files::PathDelim();
  const QString folder = searchFile.left(searchFile.lastIndexOf(delim) + 1);
  QString own = folder;
  if (own.size() > 1 && own.endsWith(delim))
    own.chop(1);
  return folder.isEmpty() ? folder : Files::IncludeTrailingDelim(Files::Resolve(own));
}

bool MatchesMask(const QString &name, const QString &mask) {
  // "*.*" matches names without a dot as well, as the listing always did.
  if (mask.isEmpty() || mask == QLatin1String("*") || mask == QLatin1String("*.*"))
    return true;
  static thread_local QString lastMask;
  static thread_local QRegularExpression re;
  if (mask != lastMask) {
    lastMask = mask;
    QString pattern = QRegularExpression::wildcardToRegularExpression(mask);
    re = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
  }
  return re.match(name).hasMatch();
}

bool IsHtmlDocumentName(const QString &name) {
  // the extension as Files::ExtractFileExt has it, compared without a copy
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const qsizetype length = name.size() - dot;
  if (dot < 0 || (length != 4 && length != 5) || name.indexOf(Files::PathDelim(), dot) >= 0)
    return false;
  static constexpr char upper[] = ".HTML";
  for (qsizetype i = 1; i < length; ++i) {
    char16_t c = name[dot + i].unicode();
    if (c >= u'a' && c <= u'z')
      c -= 32;
    if (c != char16_t(upper[i]))
      return false;
  }
  return true;
}

void TFileSearch::Pump(bool justDone) {
  if (ProcessMessages) {
    ProcessMessages();
    return;
  }
  if (!QCoreApplication::instance())
    return;
  // Asking the window system and the timers costs a poll each time, several
  // times per entry. Posted events (a cancel request, a deferred deletion)
  // still go through after every entry; input and timers at most a
  // millisecond later than they would have. Right after a pump nothing has
  // taken time, so the clock need not be read.
  if (sinceEvents.isValid() && (justDone || sinceEvents.nsecsElapsed() < 1000000)) {
    QCoreApplication::sendPostedEvents();
    return;
  }
  QCoreApplication::processEvents();
  sinceEvents.start();
}

void TFileSearch::Execute() {
  Stop = false;
  sinceEvents.invalidate();
  const QChar delim = Files::PathDelim();
  const int cut = searchFile.lastIndexOf(delim);
  const QString folder = searchFile.left(cut + 1);
  const QString mask = searchFile.mid(cut + 1);
  QString own = folder;
  if (own.size() > 1 && own.endsWith(delim))
    own.chop(1);
  TSearchRec record = RecordOf(QFileInfo(Files::Resolve(own)));
  // The folder as it exists on disc, so handlers get real paths.
  Visit(WalkStartFolder(searchFile), record, mask);
  if (OnFinish)
    OnFinish(*this);
}

void TFileSearch::Visit(const QString &folder, const TSearchRec &record, const QString &mask) {
  if (OnChangeFolder)
    OnChangeFolder(folder, record);
  QList<TSearchRec> entries;
  if (!Listing || !Listing(folder, entries))
    entries = FolderRecords(folder.isEmpty() ? QStringLiteral(".") : folder);
  for (const TSearchRec &r : std::as_const(entries)) {
    if (Stop)
      break;
    if (!MatchesMask(r.Name, mask))
      continue;
    if (OnFileFind)
      OnFileFind(folder, r);
    Pump();
  }
  for (const TSearchRec &r : std::as_const(entries)) {
    if (Stop)
      break;
    Pump();
    const bool visit = r.Directory && !r.SymLink && RecurseSubFolders;
    if (visit)
      Visit(folder + r.Name + Files::PathDelim(), r, mask);
    Pump(!visit);
  }
}
