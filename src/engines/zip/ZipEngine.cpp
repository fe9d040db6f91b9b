#include "engines/zip/ZipEngine.h"

#include "engines/zip/Decoders.h"
#include "engines/zip/SplitArchive.h"
#include "engines/zip/ZipPaths.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <filesystem>
#include <vector>
#include <zip.h>
#include <zlib.h>

struct TVCLUnZip::Archive {
  zip_t *za = nullptr;
  QList<uint16_t> flags;
  bool flagsKnown = false;
  QString path;
  ~Archive() {
    if (za)
      zip_discard(za);
  }
};

namespace {

constexpr size_t kBlock = 256 * 1024;

// Hourglass while the directory is read, when there is a screen at all.
class WaitCursor {
public:
  WaitCursor() : active(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr) {
    if (active)
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~WaitCursor() {
    if (active)
      QGuiApplication::restoreOverrideCursor();
  }

private:
  bool active;
};

QString LibzipMessage(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

bool IsAes(uint16_t encryption) {
  return encryption == ZIP_EM_AES_128 || encryption == ZIP_EM_AES_192 || encryption == ZIP_EM_AES_256;
}

// An entry's file under a temporary name beside its target; only Commit puts
// it in place (replacing an older file in one step), anything else removes it.
// Unlike QSaveFile it does not force every file to disk, which on an archive
// of thousands of files costs more than the extraction itself.
class PendingFile {
public:
  explicit PendingFile(const QString &target) : targetName(target) {}
  ~PendingFile() {
    if (!committed && temp.isOpen()) {
      temp.close();
      temp.remove();
    }
  }
  // A fresh name of our own: a nameless temporary file would cost one more
  // link call per entry before the rename.
  bool Open() {
    const QString prefix = Files::ExtractFilePath(targetName) + QStringLiteral(".lumarix-");
    for (int attempt = 0; attempt < 16; ++attempt) {
      temp.setFileName(prefix + QString::number(QRandomGenerator::global()->generate64(), 36));
      if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
      if (temp.exists())
        continue; // taken: another name
      return false;
    }
    return false;
  }
  bool Write(const uint8_t *data, size_t n) {
    return temp.write(reinterpret_cast<const char *>(data), qint64(n)) == qint64(n);
  }
  bool Commit(const QDateTime &time) {
    if (!temp.flush())
      return false;
    if (time.isValid())
      temp.setFileTime(time, QFileDevice::FileModificationTime);
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    temp.close();
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temp.fileName()).toStdString(),
                            QFile::encodeName(targetName).toStdString(), error);
    if (error) {
      temp.remove();
      return false;
    }
    committed = true;
    return true;
  }

private:
  QString targetName;
  QFile temp;
  bool committed = false;
};

} // namespace

TVCLUnZip::TVCLUnZip() = default;
TVCLUnZip::~TVCLUnZip() = default;

void TVCLUnZip::SetZipName(const QString &path) {
  zipName = path;
  Close();
}

void TVCLUnZip::Close() {
  archive.reset();
  entries.clear();
}

void TVCLUnZip::SetDestDir(const QString &folder) {
  destDir = folder;
  if (destDir.size() > 1 && destDir.endsWith(Files::PathDelim()))
    destDir.chop(1);
}

void TVCLUnZip::ReadDirectory() {
  Close();
  WaitCursor wait;
  const QString path = Files::Resolve(zipName);
  if (!Files::FileExists(path))
    throw LumarixError(QStringLiteral("Das Archiv %1 wurde nicht gefunden.").arg(zipName));
  auto opened = std::make_unique<Archive>();
  opened->path = path;
  int error = 0;
  opened->za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!opened->za && (error == ZIP_ER_MULTIDISK || SplitArchive::IsSplit(path))) {
    opened->za = SplitArchive::Open(path, &opened->flags);
    opened->flagsKnown = true;
  }
  if (!opened->za)
    throw LumarixError(
        QStringLiteral("Das Archiv %1 kann nicht gelesen werden (%2).").arg(zipName, LibzipMessage(error)));

  const zip_int64_t n = zip_get_num_entries(opened->za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(opened->za, zip_uint64_t(i), 0, &st) != 0)
      throw LumarixError(QStringLiteral("Das Archiv %1 ist beschädigt.").arg(zipName));
    Entry e;
    e.name = QString::fromUtf8(st.name ? st.name : "");
    e.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    e.time = (st.valid & ZIP_STAT_MTIME) ? QDateTime::fromSecsSinceEpoch(st.mtime) : QDateTime();
    e.packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
    e.unpacked = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    e.method = (st.valid & ZIP_STAT_COMP_METHOD) ? int(st.comp_method) : 0;
    e.encryption = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) ? st.encryption_method : 0;
    e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    entries.append(e);
  }
  archive = std::move(opened);
}

void TVCLUnZip::EnsureOpen() {
  if (!archive)
    ReadDirectory();
}

int TVCLUnZip::Count() const { return int(entries.size()); }

QString TVCLUnZip::Filename(int index) const {
  const QString &name = entries.at(index).name;
  return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString TVCLUnZip::Pathname(int index) const {
  const QString &name = entries.at(index).name;
  return name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString TVCLUnZip::FullName(int index) const { return Pathname(index) + Filename(index); }
QDateTime TVCLUnZip::DateTime(int index) const { return entries.at(index).time; }
qint64 TVCLUnZip::CompressedSize(int index) const { return entries.at(index).packed; }
qint64 TVCLUnZip::UnCompressedSize(int index) const { return entries.at(index).unpacked; }
int TVCLUnZip::Method(int index) const { return entries.at(index).method; }
bool TVCLUnZip::IsEncrypted(int index) const { return entries.at(index).encryption != 0; }
bool TVCLUnZip::IsFolder(int index) const { return entries.at(index).name.endsWith(QLatin1Char('/')); }
uint32_t TVCLUnZip::Crc(int index) const { return entries.at(index).crc; }
QString TVCLUnZip::MethodName(int index) const { return MethodShortName(Method(index)); }

QString TVCLUnZip::MethodShortName(int method) {
  static const char *const names[] = {"STOR", "SHR", "RED1", "RED2", "RED3", "RED4", "IMP", "TOK", "DEF"};
  if (method >= 0 && method <= 8)
    return QString::fromLatin1(names[method]);
  return QString::number(method);
}

bool TVCLUnZip::Chosen(int index) const {
  if (DoAll)
    return true;
  if (!EntryIndexes.isEmpty())
    return EntryIndexes.contains(index);
  const QString full = FullName(index);
  for (const QString &mask : FilesList)
    if (ZipPaths::MatchesMask(mask, full))
      return true;
  return false;
}

void TVCLUnZip::Progress(uint64_t bytes) {
  jobDone += bytes;
  const int percent = jobTotal ? int(std::min<uint64_t>(100, jobDone * 100 / jobTotal)) : 100;
  if (percent != lastPercent) {
    lastPercent = percent;
    if (OnTotalPercentDone)
      OnTotalPercentDone(*this, percent);
  }
  // Messages every 256K written and between entries, so the window stays live.
  sinceMessages += bytes;
  if (sinceMessages >= kBlock || bytes == 0) {
    sinceMessages = 0;
    if (ProcessMessages)
      ProcessMessages();
    else if (QCoreApplication::instance())
      QCoreApplication::processEvents();
  }
  if (cancelRequested)
    throw LumarixError(QStringLiteral("Das Entpacken wurde abgebrochen."));
}

bool TVCLUnZip::AskPassword(int index) {
  QString offered = Password;
  if (OnBadPassword)
    OnBadPassword(*this, index, offered);
  if (offered == Password)
    return false;
  Password = offered;
  return true;
}

bool TVCLUnZip::MayOverwrite(int index, const QString &target) {
  const QDateTime existing = QFileInfo(target).lastModified();
  switch (OverwriteMode) {
  case TUZOverwriteMode::Always: return true;
  case TUZOverwriteMode::Never: return false;
  case TUZOverwriteMode::ifNewer: return DateTime(index) > existing;
  case TUZOverwriteMode::ifOlder: return DateTime(index) < existing;
  case TUZOverwriteMode::Prompt:
    return AppPrompts().Message(Prompts::Icon::Question, QStringLiteral("File Exists Alert"),
                                QStringLiteral("Replace existing file ") + Filename(index) + QStringLiteral("?"),
                                Prompts::Buttons::YesNo, Prompts::Answer::Yes) == Prompts::Answer::Yes;
  }
  return false;
}

bool TVCLUnZip::ImplodeFlags(int index, bool &bigWindow, bool &literalTree) {
  if (!archive->flagsKnown) {
    archive->flags = SplitArchive::GeneralFlags(archive->path);
    archive->flagsKnown = true;
  }
  if (archive->flags.size() != entries.size())
    return false;
  const uint16_t flags = archive->flags.at(index);
  bigWindow = flags & 2;
  literalTree = flags & 4;
  return true;
}

// The file's name as it exists in the folder, whatever its letter case (as
// Files::Resolve finds it), from one listing per folder instead of one per
// entry: an archive of many files in one folder stays linear.
QString TVCLUnZip::NameInFolder(const QString &folder, const QString &name) {
  const QString exact = folder + name;
  if (QFileInfo::exists(exact))
    return exact;
  auto it = knownNames.find(folder);
  if (it == knownNames.end()) {
    QHash<QString, QString> names;
    const QStringList listing =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : listing)
      if (!names.contains(entry.toCaseFolded()))
        names.insert(entry.toCaseFolded(), entry);
    it = knownNames.insert(folder, names);
  }
  const auto match = it->constFind(name.toCaseFolded());
  return match == it->constEnd() ? exact : folder + *match;
}

int TVCLUnZip::Extract() {
  cancelRequested = false;
  knownNames.clear();
  madeFolders.clear();
  resolvedFolders.clear();
  Results.clear();
  int written = 0;
  try {
    EnsureOpen();
    QList<int> chosen;
    jobTotal = jobDone = 0;
    lastPercent = -1;
    for (int i = 0; i < Count(); ++i) {
      if (Chosen(i)) {
        chosen.append(i);
        if (!IsFolder(i))
          jobTotal += uint64_t(std::max<qint64>(0, UnCompressedSize(i)));
      }
    }
    const QString base = Files::Resolve(destDir);
    for (int i : chosen) {
      Progress(0);
      const QString relative = ZipPaths::SafeRelativePath(entries.at(i).name, RecreateDirs);
      QString target;
      if (IsFolder(i)) {
        if (RecreateDirs && ZipPaths::JoinInside(base, relative, target)) {
          QDir().mkpath(target);
          Results.append({i, Outcome::Written, target});
        } else {
          Results.append({i, Outcome::Skipped, {}});
        }
        continue;
      }
      const uint64_t size = uint64_t(std::max<qint64>(0, UnCompressedSize(i)));
      if (!ZipPaths::JoinInside(base, relative, target)) {
        Results.append({i, Outcome::Refused, {}});
        Progress(size);
        continue;
      }
      // Existing folders are found whatever their letter case.
      const QString wanted = Files::ExtractFilePath(target);
      const auto known = resolvedFolders.constFind(wanted);
      const QString folder = known != resolvedFolders.constEnd() ? *known : Files::Resolve(wanted);
      target = NameInFolder(Files::IncludeTrailingDelim(folder), Files::ExtractFileName(target));
      bool skip = false;
      QString fName = target;
      if (OnStartUnZip)
        OnStartUnZip(*this, i, fName, skip);
      if (skip) {
        Results.append({i, Outcome::Skipped, {}});
        Progress(size);
        continue;
      }
      target = fName;
      // The target is resolved already; a second lookup per entry would list its folder again.
      const QFileInfo existing(target);
      if (existing.exists() && !existing.isFile()) {
        Results.append({i, Outcome::Refused, target}); // a folder or something else has that name
        Progress(size);
        continue;
      }
      if (existing.isFile() && !MayOverwrite(i, target)) {
        Results.append({i, Outcome::Skipped, target});
        Progress(size);
        continue;
      }
      // A file of the same archive may stand where a folder is needed; each
      // folder is made and checked once per run.
      const QString parent = Files::ExtractFilePath(target);
      if (!madeFolders.contains(parent)) {
        if (!QDir().mkpath(parent) || !QFileInfo(parent).isDir()) {
          Results.append({i, Outcome::Refused, target});
          Progress(size);
          continue;
        }
        madeFolders.insert(parent);
      }
      // Only folders that exist are remembered: one made later in another
      // letter case must still be found for a name not yet resolved.
      if (parent == Files::IncludeTrailingDelim(folder))
        resolvedFolders.insert(wanted, folder);
      const uint64_t before = jobDone;
      const Outcome outcome = ExtractOne(i, target);
      if (jobDone < before + size)
        Progress(before + size - jobDone);
      Results.append({i, outcome, target});
      if (outcome == Outcome::Written || outcome == Outcome::WrittenUnverified) {
        ++written;
        madeFolders.remove(target); // no longer a folder, should a later entry need one there
        madeFolders.remove(Files::IncludeTrailingDelim(target));
        const auto cached = knownNames.find(Files::ExtractFilePath(target));
        if (cached != knownNames.end())
          cached->insert(Files::ExtractFileName(target).toCaseFolded(), Files::ExtractFileName(target));
      }
    }
    Progress(0);
  } catch (...) {
    FilesList.clear();
    EntryIndexes.clear();
    throw;
  }
  FilesList.clear();
  EntryIndexes.clear();
  return written;
}

TVCLUnZip::Outcome TVCLUnZip::ExtractOne(int index, const QString &target) {
  const Entry &e = entries.at(index);
  const bool encrypted = e.encryption != 0;
  const bool aes = IsAes(e.encryption);
  const bool traditional = e.encryption == ZIP_EM_TRAD_PKWARE;
  // Methods we decode ourselves from the raw (decrypted) data: that also
  // spares libzip's second pass over every byte for stored and deflated
  // entries, and avoids its false checksum error on AES entries.
  const bool known = e.method <= 6 || e.method == 8 || e.method == 9;
  const bool ours = known;
  if (aes && !known)
    return Outcome::Unsupported;
  bool bigWindow = false, literalTree = false;
  if (e.method == 6 && !ImplodeFlags(index, bigWindow, literalTree))
    return Outcome::Unsupported;
  const uint64_t expected = uint64_t(std::max<qint64>(0, e.unpacked));
  static thread_local std::vector<uint8_t> buffer(kBlock); // reused: see InflateZlib

  for (;;) {
    const zip_flags_t flags = ours ? ZIP_FL_COMPRESSED : 0;
    const QByteArray password = Password.toUtf8();
    zip_file_t *zf = encrypted
                         ? zip_fopen_index_encrypted(archive->za, zip_uint64_t(index), flags, password.constData())
                         : zip_fopen_index(archive->za, zip_uint64_t(index), flags);
    if (!zf) {
      const int code = zip_error_code_zip(zip_get_error(archive->za));
      zip_error_clear(archive->za);
      if (encrypted && (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)) {
        if (AskPassword(index))
          continue;
        return Outcome::BadPassword;
      }
      if (code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP)
        return Outcome::Unsupported;
      if (OnBadCRC)
        OnBadCRC(*this, 0, e.crc, index);
      return Outcome::Damaged;
    }

    PendingFile out(target);
    if (!out.Open()) {
      zip_fclose(zf);
      throw LumarixError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(target));
    }
    uLong crc = crc32(0, nullptr, 0);
    uint64_t produced = 0;
    bool oversized = false, dataError = false, writeError = false, authenticationDoubtful = false;
    auto sink = [&](const uint8_t *data, size_t n) {
      if (produced + n > expected) {
        n = size_t(expected - produced);
        oversized = true;
      }
      if (n == 0)
        return;
      if (!out.Write(data, n))
        writeError = true;
      crc = crc32_z(crc, data, n);
      produced += n;
      Progress(n);
    };
    try {
      if (!ours) {
        for (;;) {
          const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
          if (n < 0) {
            // A checksum error comes after all data; our own check reports it.
            if (zip_error_code_zip(zip_file_get_error(zf)) != ZIP_ER_CRC)
              dataError = true;
            break;
          }
          if (n == 0)
            break;
          sink(buffer.data(), size_t(n));
          if (oversized)
            break;
        }
      } else {
        bool readFailed = false;
        const ZipDecoders::ReadFn read = [&](uint8_t *data, size_t size) -> size_t {
          const zip_int64_t n = zip_fread(zf, data, size);
          if (n < 0) {
            // libzip checks stored entries itself; our own check reports it.
            // On raw AES data the same code means the authentication failed,
            // except that libzip 1.7.3 may say so falsely for stored entries.
            if (zip_error_code_zip(zip_file_get_error(zf)) != ZIP_ER_CRC)
              readFailed = true;
            else if (aes && e.method == 0)
              authenticationDoubtful = true;
            else if (aes)
              readFailed = true;
            return 0;
          }
          return size_t(n);
        };
        const ZipDecoders::WriteFn write = [&](const uint8_t *data, size_t n) { sink(data, n); };
        ZipDecoders::Result result = ZipDecoders::Result::Ok;
        switch (e.method) {
        case 0:
          for (;;) {
            const size_t n = read(buffer.data(), buffer.size());
            if (n == 0)
              break;
            sink(buffer.data(), n);
          }
          result = produced == expected ? ZipDecoders::Result::Ok : ZipDecoders::Result::Damaged;
          break;
        case 1: result = ZipDecoders::Unshrink(read, write, expected); break;
        case 6: result = ZipDecoders::Explode(read, write, expected, bigWindow, literalTree); break;
        case 8: result = ZipDecoders::InflateZlib(read, write, expected); break;
        case 9: result = ZipDecoders::Inflate(read, write, expected, true); break;
        default: result = ZipDecoders::Unreduce(read, write, expected, e.method - 1); break;
        }
        if (result == ZipDecoders::Result::Oversized)
          oversized = true;
        else if (result != ZipDecoders::Result::Ok || readFailed)
          dataError = true;
      }
    } catch (...) {
      zip_fclose(zf);
      throw; // a cancel request; the pending file removes itself
    }
    zip_fclose(zf);
    if (writeError)
      throw LumarixError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(target));

    const bool complete = !dataError && !oversized && produced == expected;
    // AE-2 entries carry no checksum; their authentication code was checked
    // while reading, unless libzip could not tell (a stored entry).
    const bool noChecksum = aes && e.crc == 0;
    const bool crcMatches = noChecksum || uint32_t(crc) == e.crc;
    if (complete && crcMatches) {
      if (!out.Commit(e.time))
        throw LumarixError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(target));
      return (noChecksum && authenticationDoubtful) ? Outcome::WrittenUnverified : Outcome::Written;
    }
    if (traditional) {
      // About one wrong password in 256 passes the header check and shows up here.
      if (AskPassword(index))
        continue;
      return Outcome::BadPassword;
    }
    if (OnBadCRC)
      OnBadCRC(*this, uint32_t(crc), e.crc, index);
    return complete ? Outcome::CrcError : Outcome::Damaged;
  }
}
