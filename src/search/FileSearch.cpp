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
  r.Size = static_cast<qint32>(static_cast<quint32>(fi.size()));
  r.Directory = fi.isDir();
  r.Hidden = r.Name.startsWith(QLatin1Char('.'));
  r.ReadOnly = !(fi.permissions() & QFileDevice::WriteUser); // from the listing, no extra system call
  r.Time = fi.lastModified();
  return r;
}

} // namespace

QFileInfoList FolderListing(const QString &folder) {
  QDir dir(folder);
  return dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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
  QString ext = Files::ExtractFileExt(name);
  for (QChar &c : ext)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      c = QChar(c.unicode() - 32);
  return ext == QLatin1String(".HTM") || ext == QLatin1String(".HTML");
}

void TFileSearch::Pump() {
  if (ProcessMessages)
    ProcessMessages();
  else if (QCoreApplication::instance())
    QCoreApplication::processEvents();
}

void TFileSearch::Execute() {
  Stop = false;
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
  const QFileInfoList entries = FolderListing(folder.isEmpty() ? QStringLiteral(".") : folder);
  for (const QFileInfo &fi : entries) {
    if (Stop)
      break;
    if (!MatchesMask(fi.fileName(), mask))
      continue;
    if (OnFileFind)
      OnFileFind(folder, RecordOf(fi));
    Pump();
  }
  for (const QFileInfo &fi : entries) {
    if (Stop)
      break;
    Pump();
    if (fi.isDir() && !fi.isSymLink() && RecurseSubFolders)
      Visit(folder + fi.fileName() + Files::PathDelim(), RecordOf(fi), mask);
    Pump();
  }
}
