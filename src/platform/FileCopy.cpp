#include "FileCopy.h"

#include "Files.h"
#include "Prompts.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include <memory>

namespace {

struct CopyJob {
  struct Item {
    QString source;
    QString target;
    bool folder;
  };
  QList<Item> items;
  qint64 totalBytes = 0;
};

void Collect(CopyJob &job, const QString &source, const QString &target) {
  const QFileInfo fi(source);
  if (fi.isDir() && !fi.isSymLink()) {
    job.items.append({source, target, true});
    const QDir dir(source);
    for (const QFileInfo &child :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
      Collect(job, child.filePath(), target + '/' + child.fileName());
  } else {
    job.items.append({source, target, false});
    job.totalBytes += fi.size();
  }
}

// Writes source to a temporary name beside target and renames it when complete.
bool CopyOneFile(const QString &source, const QString &target, const std::function<bool(qint64)> &progress,
                 QString *error) {
  QFile in(source);
  if (!Files::OpenRegular(in)) {
    *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(QDir::toNativeSeparators(source));
    return false;
  }
  const QString partial = target + QStringLiteral(".lumarix-part");
  QFile out(partial);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    *error = QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(QDir::toNativeSeparators(target));
    return false;
  }
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    if (n < 0 || (n > 0 && out.write(buffer.constData(), n) != n)) {
      out.close();
      QFile::remove(partial);
      *error = QStringLiteral("Fehler beim Kopieren von %1.").arg(QDir::toNativeSeparators(source));
      return false;
    }
    if (n == 0)
      break;
    if (!progress(n)) {
      out.close();
      QFile::remove(partial);
      return false;
    }
  }
  if (!out.flush()) {
    out.close();
    QFile::remove(partial);
    *error = QStringLiteral("Fehler beim Schreiben von %1.").arg(QDir::toNativeSeparators(target));
    return false;
  }
  out.close();
  if (QFile::exists(target) && !QFile::remove(target)) {
    QFile::remove(partial);
    *error = QStringLiteral("Die Datei %1 kann nicht ersetzt werden.").arg(QDir::toNativeSeparators(target));
    return false;
  }
  if (!QFile::rename(partial, target)) {
    QFile::remove(partial);
    *error = QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(QDir::toNativeSeparators(target));
    return false;
  }
  QFile::setPermissions(target, in.permissions() | QFile::WriteOwner);
  return true;
}

} // namespace

CopyResult CopyWithProgress(const QString &source, const QString &targetFolder, QString *errorText) {
  QString error;
  auto fail = [&](const QString &text) {
    if (errorText)
      *errorText = text;
    return CopyResult::Failed;
  };
  // Folder variables end with the separator; the names below add their own.
  const QString target = QDir::cleanPath(QDir::fromNativeSeparators(Files::Resolve(targetFolder)));
  const QString into = target.endsWith('/') ? target : target + '/';
  if (!QDir().mkpath(target))
    return fail(QStringLiteral("Verzeichnis %1 konnte nicht angelegt werden!").arg(targetFolder));

  // "folder/*.*" copies everything inside the folder, as the shell does.
  CopyJob job;
  QString src = QDir::fromNativeSeparators(source);
  if (src.endsWith(QStringLiteral("/*.*")) || src.endsWith(QStringLiteral("/*"))) {
    const QString folder = Files::Resolve(src.left(src.lastIndexOf('/')));
    const QDir dir(folder);
    if (!dir.exists())
      return fail(QStringLiteral("Das Verzeichnis %1 wurde nicht gefunden.").arg(QDir::toNativeSeparators(folder)));
    for (const QFileInfo &child :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
      Collect(job, child.filePath(), into + child.fileName());
  } else {
    const QString resolved = Files::Resolve(src);
    if (!QFileInfo::exists(resolved))
      return fail(QStringLiteral("Die Datei %1 wurde nicht gefunden.").arg(QDir::toNativeSeparators(source)));
    Collect(job, resolved, into + QFileInfo(resolved).fileName());
  }

  std::unique_ptr<QProgressDialog> dialog;
  if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
    dialog = std::make_unique<QProgressDialog>(QStringLiteral("Kopieren..."), QStringLiteral("Abbrechen"), 0, 1000);
    dialog->setWindowTitle(QStringLiteral("Kopieren"));
    dialog->setMinimumDuration(700); // short copies show nothing
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAutoClose(false);
  }
  qint64 done = 0;
  bool cancelled = false;
  auto progress = [&](qint64 bytes) {
    done += bytes;
    if (dialog) {
      dialog->setValue(job.totalBytes > 0 ? int(done * 1000 / job.totalBytes) : 0);
      QCoreApplication::processEvents();
      cancelled = dialog->wasCanceled();
    }
    return !cancelled;
  };

  bool overwriteAll = false;
  for (const CopyJob::Item &item : job.items) {
    if (item.folder) {
      if (!QDir().mkpath(item.target))
        return fail(
            QStringLiteral("Verzeichnis %1 konnte nicht angelegt werden!").arg(QDir::toNativeSeparators(item.target)));
      continue;
    }
    if (dialog)
      dialog->setLabelText(QDir::toNativeSeparators(item.source));
    if (QFileInfo::exists(item.target) && !overwriteAll) {
      const Prompts::Answer answer =
          AppPrompts().Message(Prompts::Icon::Question, QStringLiteral("Ersetzen bestätigen"),
                               QStringLiteral("Die Datei %1 existiert bereits.\nSoll sie ersetzt werden?")
                                   .arg(QDir::toNativeSeparators(item.target)),
                               Prompts::Buttons::YesNoCancel, Prompts::Answer::Yes);
      if (answer == Prompts::Answer::Cancel)
        return CopyResult::Cancelled;
      if (answer == Prompts::Answer::No)
        continue;
    }
    if (!CopyOneFile(item.source, item.target, progress, &error)) {
      if (cancelled)
        return CopyResult::Cancelled;
      return fail(error);
    }
  }
  return CopyResult::Done;
}

bool MoveToTrash(const QString &path) { return QFile::moveToTrash(Files::Resolve(path)); }
