#include "UNZIP/UnzipCommand.h"

#include "UNZIP/StopOnSignals.h"
#include "engines/zip/ZipEngine.h"
#include "platform/Errors.h"
#include "platform/Output.h"

#include <QDir>
#include <QTextStream>
#include <cstdio>

namespace {

QString OutcomeText(TVCLUnZip::Outcome outcome) {
  switch (outcome) {
  case TVCLUnZip::Outcome::Written: return QStringLiteral("entpackt");
  case TVCLUnZip::Outcome::WrittenUnverified: return QStringLiteral("entpackt (ungeprüft)");
  case TVCLUnZip::Outcome::Skipped: return QStringLiteral("übersprungen");
  case TVCLUnZip::Outcome::Refused: return QStringLiteral("abgewiesen");
  case TVCLUnZip::Outcome::BadPassword: return QStringLiteral("falsches Paßwort");
  case TVCLUnZip::Outcome::CrcError: return QStringLiteral("CRC-Fehler");
  case TVCLUnZip::Outcome::Damaged: return QStringLiteral("beschädigt");
  case TVCLUnZip::Outcome::Unsupported: return QStringLiteral("Methode nicht unterstützt");
  case TVCLUnZip::Outcome::WriteFailed: return QStringLiteral("nicht geschrieben");
  }
  return {};
}

bool Failed(TVCLUnZip::Outcome outcome) {
  return outcome != TVCLUnZip::Outcome::Written && outcome != TVCLUnZip::Outcome::WrittenUnverified &&
         outcome != TVCLUnZip::Outcome::Skipped;
}

} // namespace

namespace {

// Standard output for the listing, in pieces as the text stream fills them:
// a listing of 100,000 entries is not held whole. The first failed write
// keeps the system's reason.
class StandardOutput : public QIODevice {
public:
  StandardOutput() { open(QIODevice::WriteOnly); }
  QString failure;

protected:
  qint64 readData(char *, qint64) override { return -1; }
  qint64 writeData(const char *data, qint64 size) override {
    if (!failure.isEmpty() || WriteStandardOutput(QByteArray::fromRawData(data, size), &failure))
      return failure.isEmpty() ? size : -1;
    return -1;
  }
};

} // namespace

int RunUnzipCommand(const QStringList &args) {
  StandardOutput listing;
  QTextStream out(&listing), err(stderr);
  const StopOnSignals stopOnSignals; // a signal that stops the run ends the process after the listing
  int result = RunUnzipCommand(args, out, err);
  out.flush();
  if (!listing.failure.isEmpty()) {
    err << "cannot write standard output: " << listing.failure << '\n';
    err.flush();
    result = 1;
  }
  return result;
}

int RunUnzipCommand(const QStringList &args, QTextStream &out, QTextStream &err) {
  QString archive, target, password;
  bool haveTarget = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString &a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == QLatin1String("--unzip") && hasValue)
      archive = args[++i];
    else if (a == QLatin1String("--to") && hasValue) {
      target = args[++i];
      haveTarget = true;
    } else if (a == QLatin1String("--password") && hasValue)
      password = args[++i];
    else {
      err << "Aufruf: lumarix --unzip ARCHIV [--to ORDNER] [--password PASSWORT]\n";
      err.flush();
      return 2;
    }
  }
  if (archive.isEmpty() || (haveTarget && target.isEmpty())) {
    err << "Aufruf: lumarix --unzip ARCHIV [--to ORDNER] [--password PASSWORT]\n";
    err.flush();
    return 2;
  }

  TVCLUnZip zip;
  zip.SetZipName(archive);
  try {
    zip.ReadDirectory();
    if (!haveTarget) {
      qint64 packed = 0, unpacked = 0;
      for (int i = 0; i < zip.Count(); ++i) {
        out << zip.DateTime(i).toString(QStringLiteral("yyyy-MM-dd hh:mm")) << '\t' << zip.CompressedSize(i) << '\t'
            << zip.UnCompressedSize(i) << '\t' << zip.MethodName(i) << '\t' << zip.FullName(i) << '\n';
        packed += zip.CompressedSize(i);
        unpacked += zip.UnCompressedSize(i);
      }
      out << zip.Count() << " Einträge, " << packed << " Bytes gepackt, " << unpacked << " Bytes entpackt\n";
      out.flush();
      return 0;
    }
    QDir().mkpath(target);
    zip.SetDestDir(QDir(target).absolutePath());
    zip.OverwriteMode = TUZOverwriteMode::Always;
    zip.RecreateDirs = true;
    zip.Password = password;
    zip.DoAll = true;
    zip.ProcessMessages = [&zip] { // no window to keep live
      if (StopOnSignals::Requested())
        zip.Cancel();
    };
  } catch (const LumarixError &e) {
    out.flush();
    err << e.Message() << '\n';
    err.flush();
    return 1;
  }
  // Every outcome is listed, also those before an error that ended the run.
  QString stopped;
  try {
    zip.Extract();
  } catch (const LumarixError &e) {
    stopped = e.Message();
  }
  int written = 0, failed = 0;
  for (const TVCLUnZip::EntryResult &r : zip.Results) {
    out << OutcomeText(r.outcome) << '\t' << zip.FullName(r.index);
    if (!r.target.isEmpty() && !zip.IsFolder(r.index))
      out << '\t' << QDir::toNativeSeparators(r.target);
    out << '\n';
    if (!r.message.isEmpty())
      err << r.message << '\n';
    if (Failed(r.outcome))
      ++failed;
    else if (r.outcome != TVCLUnZip::Outcome::Skipped && !zip.IsFolder(r.index))
      ++written;
  }
  out << written << " Dateien entpackt, " << failed << " fehlgeschlagen\n";
  out.flush();
  if (!stopped.isEmpty()) {
    err << stopped << '\n';
    err.flush();
    return 1;
  }
  return failed ? 1 : 0;
}
