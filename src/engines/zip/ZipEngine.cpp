#include "engines/zip/ZipEngine.h"

#include "engines/zip/Decoders.h"
#include "engines/zip/SplitArchive.h"
#include "engines/zip/ZipPaths.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/OrderedWork.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>

#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zip.h>
#include <zlib.h>

struct TVCLUnZip::Archive {
  zip_t *za = nullptr;
  QList<uint16_t> flags;
  bool flagsKnown = false;
  bool split = false;
  QString path;
  bool ownDirectory = false; // read by ZipDirectory::ReadOrdinary, local header offsets known
  int fd = -1;               // for entries read straight from the file on the calling thread
  ~Archive() {
    if (fd >= 0)
      ::close(fd);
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

enum class AesCheck { Authentic, WrongPassword, Tampered };

// The WinZip AES authentication code of an entry, checked over its encrypted
// bytes: libzip 1.7.3 cannot tell a tampered stored entry from its own false
// alarm, and it learns of a wrong password only from the two-byte verifier.
AesCheck CheckAes(zip_t *za, zip_uint64_t index, uint16_t encryption, const QByteArray &password) {
  const int keyLength = encryption == ZIP_EM_AES_128 ? 16 : encryption == ZIP_EM_AES_192 ? 24 : 32;
  const int saltLength = keyLength / 2;
  constexpr int kCodeLength = 10;
  zip_file_t *zf = zip_fopen_index(za, index, ZIP_FL_ENCRYPTED);
  if (!zf) {
    zip_error_clear(za);
    return AesCheck::Tampered;
  }
  struct Closer {
    zip_file_t *zf;
    EVP_MAC *mac = nullptr;
    EVP_MAC_CTX *ctx = nullptr;
    ~Closer() {
      EVP_MAC_CTX_free(ctx);
      EVP_MAC_free(mac);
      zip_fclose(zf);
    }
  } closer{zf};
  auto readFully = [&](uint8_t *data, size_t size) -> size_t {
    size_t done = 0;
    while (done < size) {
      const zip_int64_t n = zip_fread(zf, data + done, size - done);
      if (n <= 0)
        break;
      done += size_t(n);
    }
    return done;
  };
  uint8_t head[16 + 2];
  if (readFully(head, size_t(saltLength + 2)) != size_t(saltLength + 2))
    return AesCheck::Tampered;
  uint8_t keys[2 * 32 + 2];
  if (!PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), head, saltLength, 1000, 2 * keyLength + 2,
                              keys))
    return AesCheck::Tampered;
  if (std::memcmp(keys + 2 * keyLength, head + saltLength, 2) != 0)
    return AesCheck::WrongPassword;
  closer.mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  closer.ctx = closer.mac ? EVP_MAC_CTX_new(closer.mac) : nullptr;
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
  if (!closer.ctx || !EVP_MAC_init(closer.ctx, keys + keyLength, size_t(keyLength), params))
    return AesCheck::Tampered;
  // The last ten bytes are the code; they are held back until the end is seen.
  std::vector<uint8_t> buffer(1 << 16);
  size_t held = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(zf, buffer.data() + held, buffer.size() - held);
    // libzip checks a stored entry's checksum over these raw bytes too,
    // after delivering them all: that error is no fault of the data.
    if (n < 0 && zip_error_code_zip(zip_file_get_error(zf)) == ZIP_ER_CRC)
      break;
    if (n < 0)
      return AesCheck::Tampered;
    if (n == 0)
      break;
    held += size_t(n);
    if (held > kCodeLength) {
      const size_t ready = held - kCodeLength;
      if (!EVP_MAC_update(closer.ctx, buffer.data(), ready))
        return AesCheck::Tampered;
      std::memmove(buffer.data(), buffer.data() + ready, kCodeLength);
      held = kCodeLength;
    }
  }
  uint8_t code[EVP_MAX_MD_SIZE];
  size_t codeLength = 0;
  if (held != kCodeLength || !EVP_MAC_final(closer.ctx, code, &codeLength, sizeof code) || codeLength < kCodeLength)
    return AesCheck::Tampered;
  return std::memcmp(code, buffer.data(), kCodeLength) == 0 ? AesCheck::Authentic : AesCheck::Tampered;
}

// The archive opened again for reading entries: if it was swapped for a pipe
// or a device since its directory was read, the open must neither wait nor
// read from it.
int OpenArchiveForReading(const QString &path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

} // namespace

namespace ZipWork {

using ZipDirectory::kNoTime;

// An entry's file before it is in place; only MoveTo puts it there, anything
// else removes it. Where the file system allows, it is an unnamed file
// (O_TMPFILE) linked into place when complete: no name to clean up after a
// signal or a crash, and no rename per file. Elsewhere it is a hidden file
// in the target folder, renamed into place (replacing an older file in one
// step). Unlike QSaveFile it does not force every file to disk, which on an
// archive of thousands of files costs more than the extraction itself.
class PendingFile {
public:
  PendingFile(const QString &folder, bool unnamed) : folder(QFile::encodeName(folder)), unnamed(unnamed) {}
  ~PendingFile() { Discard(); }
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;
  bool Open() {
    if (unnamed && ProcFdWorks()) {
      // Nobody can open it before it is linked: it may have its final mode at once.
      fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kMode);
      if (fd >= 0)
        return true;
      // Not offered by this file system: a named file instead.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    }
    unnamed = false;
    return OpenNamed(folder, tempName, fd);
  }
  bool Write(const uint8_t *data, size_t n) {
    while (n > 0) {
      const ssize_t done = ::write(fd, data, n);
      if (done < 0 && errno == EINTR)
        continue;
      if (done <= 0)
        return false;
      data += done;
      n -= size_t(done);
    }
    return true;
  }
  // Complete: dated and readable, still not in place.
  // time: seconds since 1970, or kNoTime.
  bool Seal(int64_t time) {
    if (time != kNoTime) {
      timespec times[2] = {};
      times[0].tv_nsec = UTIME_OMIT;
      times[1].tv_sec = time_t(time);
      ::futimens(fd, times);
    }
    if (unnamed && UmaskKeepsMode())
      return true;
    return ::fchmod(fd, kMode) == 0 || errno == EPERM;
  }
  // False leaves the file pending (error tells why).
  bool MoveTo(const QString &target, std::error_code &error) {
    const QByteArray to = QFile::encodeName(target);
    if (unnamed) {
      const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
      if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
        return Placed();
      if (errno != EEXIST) {
        error = std::error_code(errno, std::generic_category());
        return false;
      }
      // An older file stands there: linked under a name of our own first,
      // then renamed over it in one step.
      const QByteArray targetFolder = to.left(to.lastIndexOf('/') + 1);
      for (int attempt = 0; attempt < 16 && tempName.isEmpty(); ++attempt) {
        const QByteArray name = TempName(targetFolder);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
          tempName = name;
        else if (errno != EEXIST)
          break;
      }
      if (tempName.isEmpty()) {
        error = std::error_code(errno ? errno : EIO, std::generic_category());
        return false;
      }
    }
    if (::rename(tempName.constData(), to.constData()) != 0) {
      error = std::error_code(errno, std::generic_category());
      return false;
    }
    tempName.clear();
    return Placed();
  }
  bool Commit(int64_t time, const QString &target) {
    std::error_code error;
    if (Seal(time) && MoveTo(target, error))
      return true;
    const int reason = error.value();
    Discard();
    errno = reason;
    return false;
  }
  void Discard() {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
    if (!tempName.isEmpty()) {
      ::unlink(tempName.constData());
      tempName.clear();
    }
  }

private:
  bool Placed() {
    ::close(fd);
    fd = -1;
    return true;
  }
  static QByteArray TempName(const QByteArray &folder) {
    return folder + ".lumarix-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
  }
  static bool OpenNamed(const QByteArray &folder, QByteArray &name, int &fd) {
    const QByteArray prefix = folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
    for (int attempt = 0; attempt < 16; ++attempt) {
      name = TempName(prefix);
      fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0)
        return true;
      if (errno != EEXIST)
        break;
    }
    name.clear();
    return false;
  }
  static constexpr mode_t kMode = 0644;
  // Whether the process's file mask leaves kMode as it is, read without
  // changing the mask (other threads may be making files).
  static bool UmaskKeepsMode() {
    static const bool keeps = [] {
      QFile status(QStringLiteral("/proc/self/status"));
      if (!status.open(QIODevice::ReadOnly))
        return false;
      for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Umask:")) {
          bool ok = false;
          const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
          return ok && (mask & kMode) == 0;
        }
      return false;
    }();
    return keeps;
  }
  // The unnamed file is linked through its /proc entry (linking the
  // descriptor itself needs a privilege).
  static bool ProcFdWorks() {
    static const bool works = ::access("/proc/self/fd", X_OK) == 0;
    return works;
  }

  QByteArray folder, tempName;
  bool unnamed;
  int fd = -1;
};

struct Decoded {
  uLong crc = crc32(0, nullptr, 0);
  uint64_t produced = 0;
  bool oversized = false, dataError = false, writeError = false, authenticationDoubtful = false;
  int writeErrno = 0; // the system's reason for a write error
};

// Ends decoding at the first write that fails (a full disc): the rest of a
// big entry would only be decoded to be thrown away.
struct WriteStopped {
  int error;
};

QString CannotWrite(const QString &target, int error) {
  QString text = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(target);
  if (error)
    text += QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(error));
  return text;
}

// Reads one entry into out: raw (decrypted) data through our own decoders
// when raw, else as libzip decodes it. The raw data comes from readRaw when
// given (the entry's bytes read straight from the archive), else from zf.
// progress hears of every piece written and may throw to stop.
Decoded DecodeEntryData(zip_file_t *zf, const ZipDecoders::ReadFn *readRaw, int method, bool aes, bool raw,
                        uint64_t expected, bool bigWindow, bool literalTree, PendingFile &out,
                        const std::function<void(size_t)> &progress) {
  static thread_local std::vector<uint8_t> buffer(kBlock); // reused: see InflateZlib
  Decoded d;
  auto sink = [&](const uint8_t *data, size_t n) {
    if (d.produced + n > expected) {
      n = size_t(expected - d.produced);
      d.oversized = true;
    }
    if (n == 0)
      return;
    errno = 0;
    if (!out.Write(data, n))
      throw WriteStopped{errno ? errno : EIO};
    d.crc = crc32_z(d.crc, data, n);
    d.produced += n;
    progress(n);
  };
  if (!raw) {
    for (;;) {
      const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
      if (n < 0) {
        // A checksum error comes after all data; our own check reports it.
        if (zip_error_code_zip(zip_file_get_error(zf)) != ZIP_ER_CRC)
          d.dataError = true;
        break;
      }
      if (n == 0)
        break;
      sink(buffer.data(), size_t(n));
      if (d.oversized)
        break;
    }
    return d;
  }
  bool readFailed = false;
  const ZipDecoders::ReadFn fromLibzip = [&](uint8_t *data, size_t size) -> size_t {
    const zip_int64_t n = zip_fread(zf, data, size);
    if (n < 0) {
      // libzip checks stored entries itself; our own check reports it.
      // On raw AES data the same code means the authentication failed,
      // except that libzip 1.7.3 may say so falsely for stored entries.
      if (zip_error_code_zip(zip_file_get_error(zf)) != ZIP_ER_CRC)
        readFailed = true;
      else if (aes && method == 0)
        d.authenticationDoubtful = true;
      else if (aes)
        readFailed = true;
      return 0;
    }
    return size_t(n);
  };
  const ZipDecoders::ReadFn &read = readRaw ? *readRaw : fromLibzip;
  const ZipDecoders::WriteFn write = [&](const uint8_t *data, size_t n) { sink(data, n); };
  ZipDecoders::Result result = ZipDecoders::Result::Ok;
  switch (method) {
  case 0:
    for (;;) {
      const size_t n = read(buffer.data(), buffer.size());
      if (n == 0)
        break;
      sink(buffer.data(), n);
    }
    result = d.produced == expected ? ZipDecoders::Result::Ok : ZipDecoders::Result::Damaged;
    break;
  case 1: result = ZipDecoders::Unshrink(read, write, expected); break;
  case 6: result = ZipDecoders::Explode(read, write, expected, bigWindow, literalTree); break;
  case 8: result = ZipDecoders::InflateZlib(read, write, expected); break;
  case 9: result = ZipDecoders::Inflate(read, write, expected, true); break;
  default: result = ZipDecoders::Unreduce(read, write, expected, method - 1); break;
  }
  if (result == ZipDecoders::Result::Oversized)
    d.oversized = true;
  else if (result != ZipDecoders::Result::Ok || readFailed)
    d.dataError = true;
  return d;
}

Decoded DecodeEntry(zip_file_t *zf, const ZipDecoders::ReadFn *readRaw, int method, bool aes, bool raw,
                    uint64_t expected, bool bigWindow, bool literalTree, PendingFile &out,
                    const std::function<void(size_t)> &progress) {
  try {
    return DecodeEntryData(zf, readRaw, method, aes, raw, expected, bigWindow, literalTree, out, progress);
  } catch (const WriteStopped &stopped) {
    Decoded d;
    d.writeError = true;
    d.writeErrno = stopped.error;
    return d;
  }
}

bool ReadAt(int fd, uint64_t at, uint8_t *data, size_t size, size_t &got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, data + got, size - got, off_t(at + got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    got += size_t(n);
  }
  return true;
}

// An entry's packed bytes read straight from the archive, after its local
// header at offset; false from Open when there is no local header there.
class RawEntry {
public:
  RawEntry(int fd, uint64_t offset, uint64_t packed) : fd(fd), at(offset), packed(packed) {}
  bool Open() {
    uint8_t header[30];
    size_t got = 0;
    if (fd < 0 || !ReadAt(fd, at, header, sizeof header, got) || got != sizeof header ||
        std::memcmp(header, "PK\x03\x04", 4) != 0)
      return false;
    at += 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
    end = at + packed;
    return true;
  }
  const ZipDecoders::ReadFn read = [this](uint8_t *data, size_t size) -> size_t {
    size = size_t(std::min<uint64_t>(size, end - at));
    size_t n = 0;
    if (!ReadAt(fd, at, data, size, n))
      failed = true;
    at += n;
    return n;
  };
  bool failed = false;

private:
  int fd;
  uint64_t at, packed, end = 0;
};

// One entry decompressed ahead of its turn into a temporary file. Set up
// and finally read by the calling thread; between the two only its worker
// touches it.
struct Job {
  int index = 0;
  int method = 0;
  bool raw = true;
  uint64_t expected = 0;
  uint32_t crc = 0;
  bool bigWindow = false, literalTree = false;
  int64_t time = kNoTime;
  uint64_t offset = 0, packed = 0; // of its local header, and its packed size
  QString folder;                  // of the temporary file, with a trailing separator
  bool unnamed = true;

  std::unique_ptr<PendingFile> file; // sealed when complete and its checksum matches
  Decoded result;
  bool openFailed = false;
  int openError = 0;
  std::atomic<uint64_t> produced{0};
  std::atomic<bool> discard{false};
  bool taken = false; // handed back by the pool (calling thread only)
};

// Worker threads that read raw entries straight from the archive: a libzip
// handle each would hold the whole directory again (about 24 MB for 100,000
// entries). Jobs are added and taken in entry order.
class Pool {
public:
  Pool(const QString &archivePath, int count, size_t window)
      : archive{OpenArchiveForReading(archivePath)},
        work(count, window, [this](int, size_t, Job *job) { Decode(*job); }) {}
  // Stops the workers; every job they did not hand over removes its file.
  ~Pool() = default;
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  void Add(Job &job) { work.Add(&job); }
  // Waits for the job, calling waiting() every ms meanwhile. False when the
  // calling thread extracts the entry itself.
  bool Take(Job &job, int ms, const std::function<void()> &waiting) {
    const bool byWorker = work.Take(std::chrono::milliseconds(ms), waiting); // waiting() may throw: not taken then
    job.taken = true;
    return byWorker;
  }
  // A job whose entry will not be written after all.
  void Abandon(std::unique_ptr<Job> job) {
    job->discard = true;
    if (!job->taken)
      work.Take(); // at most a block away: its worker sees the discard
    job->file.reset();
  }

private:
  struct Stopped {};

  void Decode(Job &job) {
    // Only methods of our own decoders; the rest is left to the calling thread.
    if (job.discard || archive.fd < 0 || !job.raw)
      throw Stopped{};
    RawEntry raw(archive.fd, job.offset, job.packed);
    if (!raw.Open())
      throw Stopped{}; // the calling thread says what is wrong
    auto file = std::make_unique<PendingFile>(job.folder, job.unnamed);
    if (!file->Open())
      throw Stopped{};
    job.result = DecodeEntry(nullptr, &raw.read, job.method, false, true, job.expected, job.bigWindow, job.literalTree,
                             *file, [&](size_t n) {
                               job.produced.fetch_add(n, std::memory_order_relaxed);
                               if (work.Cancelled() || job.discard.load(std::memory_order_relaxed))
                                 throw Stopped{};
                             }); // a Stopped leaves the file to remove itself
    if (raw.failed)
      job.result.dataError = true;
    const Decoded &d = job.result;
    if (!d.writeError && !d.dataError && !d.oversized && d.produced == job.expected && uint32_t(d.crc) == job.crc &&
        !file->Seal(job.time))
      job.result.writeError = true;
    job.file = std::move(file);
  }

  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0)
        ::close(fd);
    }
  } archive; // closed after the workers are joined
  OrderedWork<Job *> work;
};

// Whether the decoder gave exactly the entry's bytes; a write error ends the run.
static bool Complete(const Decoded &d, uint64_t expected, const QString &target) {
  if (d.writeError)
    throw LumarixError(ZipWork::CannotWrite(target, d.writeErrno));
  return !d.dataError && !d.oversized && d.produced == expected;
}

static TVCLUnZip::Outcome Commit(PendingFile &out, int64_t time, const QString &target) {
  errno = 0;
  if (!out.Commit(time, target))
    throw LumarixError(ZipWork::CannotWrite(target, errno));
  return TVCLUnZip::Outcome::Written;
}

} // namespace ZipWork

using ZipWork::kNoTime;
using ZipWork::PendingFile;

TVCLUnZip::TVCLUnZip() = default;
TVCLUnZip::~TVCLUnZip() = default;

void TVCLUnZip::SetZipName(const QString &path) {
  zipName = path;
  Close();
}

void TVCLUnZip::Close() {
  archive.reset();
  entries.Clear();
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
  // An ordinary archive's directory is read here (8 MB at 100,000 entries
  // against libzip's 32 MB); libzip reads every other, and says what is wrong.
  if (ZipDirectory::ReadOrdinary(path, entries)) {
    opened->ownDirectory = true;
    archive = std::move(opened);
    return;
  }
  int error = 0;
  opened->za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!opened->za && (error == ZIP_ER_MULTIDISK || SplitArchive::IsSplit(path))) {
    opened->za = SplitArchive::Open(path, &opened->flags);
    opened->flagsKnown = true;
    opened->split = true;
  }
  if (!opened->za)
    throw LumarixError(
        QStringLiteral("Das Archiv %1 kann nicht gelesen werden (%2).").arg(zipName, LibzipMessage(error)));
  if (!ZipDirectory::ReadWithLibzip(opened->za, entries)) {
    entries.Clear();
    throw LumarixError(QStringLiteral("Das Archiv %1 ist beschädigt.").arg(zipName));
  }
  // libzip holds the whole directory; the workers read entries without it,
  // so it is opened again only when needed.
  if (!opened->split) {
    zip_discard(opened->za);
    opened->za = nullptr;
  }
  archive = std::move(opened);
}

zip_t *TVCLUnZip::Libzip() {
  if (!archive->za) {
    int error = 0;
    archive->za = zip_open(QFile::encodeName(archive->path).constData(), ZIP_RDONLY, &error);
    if (archive->za && zip_get_num_entries(archive->za, 0) != zip_int64_t(entries.Size())) {
      zip_discard(archive->za);
      archive->za = nullptr;
      error = ZIP_ER_CHANGED;
    }
    if (!archive->za)
      throw LumarixError(
          QStringLiteral("Das Archiv %1 kann nicht gelesen werden (%2).").arg(zipName, LibzipMessage(error)));
  }
  return archive->za;
}

// Entries sharing bytes unpack to far more than the archive holds. A
// directory libzip read is read once more for the local header offsets.
bool TVCLUnZip::Overlapping() {
  if (!archive->ownDirectory) {
    std::vector<uint64_t> offsets;
    const bool overlap = SplitArchive::EntriesOverlap(archive->path, &offsets);
    const bool known = offsets.size() == entries.Size(); // else no straight reads
    for (size_t i = 0; i < entries.Size(); ++i)
      entries.records[i].offset = known ? offsets[i] : UINT64_MAX;
    return overlap;
  }
  // Each entry takes at least its local header and its packed data, all before the directory.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ranges.reserve(entries.Size());
  for (const ZipDirectory::Record &r : entries.records)
    ranges.emplace_back(r.offset, r.offset + 30 + r.packed);
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second)
      return true;
  return false;
}

void TVCLUnZip::EnsureOpen() {
  if (!archive)
    ReadDirectory();
}

void TVCLUnZip::ResultList::clear() {
  rows = {};
  fileNames = QString();
  folders.clear();
  folderIds.clear();
  messages.clear();
}

void TVCLUnZip::ResultList::append(const EntryResult &r) {
  Row row{r.index, r.outcome, kNoTarget, uint32_t(fileNames.size())};
  if (!r.target.isEmpty()) {
    const qsizetype cut = r.target.lastIndexOf(QLatin1Char('/')) + 1;
    const QString folder = r.target.left(cut);
    auto id = folderIds.constFind(folder);
    if (id == folderIds.constEnd()) {
      id = folderIds.insert(folder, uint32_t(folders.size()));
      folders.append(folder);
    }
    row.folder = *id;
    fileNames.append(QStringView(r.target).sliced(cut));
    row.nameEnd = uint32_t(fileNames.size());
  }
  if (!r.message.isEmpty())
    messages.insert(size(), r.message);
  rows.push_back(row);
}

QStringView TVCLUnZip::ResultList::FileName(qsizetype i) const {
  const uint32_t from = i ? rows[size_t(i) - 1].nameEnd : 0;
  return QStringView(fileNames).sliced(from, rows[size_t(i)].nameEnd - from);
}

TVCLUnZip::EntryResult TVCLUnZip::ResultList::at(qsizetype i) const {
  const Row &row = rows.at(size_t(i));
  EntryResult r{row.index, row.outcome, {}, messages.value(i)};
  if (row.folder != kNoTarget)
    r.target = folders.at(row.folder) + FileName(i).toString();
  return r;
}

bool TVCLUnZip::ResultList::TargetIs(qsizetype i, const QString &target) const {
  const Row &row = rows.at(size_t(i));
  if (row.folder == kNoTarget)
    return target.isEmpty();
  const QString &folder = folders.at(row.folder);
  return target.startsWith(folder) && QStringView(target).sliced(folder.size()) == FileName(i);
}

void TVCLUnZip::ResultList::SetOutcome(qsizetype i, Outcome outcome, const QString &message) {
  rows.at(size_t(i)).outcome = outcome;
  if (message.isEmpty())
    messages.remove(i);
  else
    messages.insert(i, message);
}

int TVCLUnZip::Count() const { return int(entries.Size()); }

const ZipDirectory::Record &TVCLUnZip::At(int index) const { return entries.records.at(size_t(index)); }

QString TVCLUnZip::Filename(int index) const {
  const QByteArrayView name = Name(index);
  return QString::fromUtf8(name.sliced(name.lastIndexOf('/') + 1));
}

QString TVCLUnZip::Pathname(int index) const {
  const QByteArrayView name = Name(index);
  return QString::fromUtf8(name.first(name.lastIndexOf('/') + 1));
}

QString TVCLUnZip::FullName(int index) const { return QString::fromUtf8(Name(index)); }
QDateTime TVCLUnZip::DateTime(int index) const {
  const int64_t time = At(index).time;
  return time == kNoTime ? QDateTime() : QDateTime::fromSecsSinceEpoch(time);
}
qint64 TVCLUnZip::CompressedSize(int index) const { return qint64(At(index).packed); }
qint64 TVCLUnZip::UnCompressedSize(int index) const { return qint64(At(index).unpacked); }
int TVCLUnZip::Method(int index) const { return At(index).method; }
bool TVCLUnZip::IsEncrypted(int index) const { return At(index).encryption != 0; }
bool TVCLUnZip::IsFolder(int index) const { return Name(index).endsWith('/'); }
uint32_t TVCLUnZip::Crc(int index) const { return At(index).crc; }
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
  if (size_t(archive->flags.size()) != entries.Size())
    return false;
  const uint16_t flags = archive->flags.at(index);
  bigWindow = flags & 2;
  literalTree = flags & 4;
  return true;
}

// The file's name as it exists in the folder, whatever its letter case (as
// Files::Resolve finds it), from one listing per folder instead of one per
// entry: an archive of many files in one folder stays linear. absent: no
// such name stands there, so there is nothing to look at on the disc.
QString TVCLUnZip::NameInFolder(const QString &folder, const QString &name, bool &absent) {
  const QString exact = folder + name;
  absent = false;
  auto it = knownNames.find(folder);
  if (it == knownNames.end() || !it->listed) {
    if (it == knownNames.end() && QFileInfo::exists(exact))
      return exact;
    if (it == knownNames.end())
      it = knownNames.insert(folder, {});
    it->names = ListFolder(folder);
    it->listed = true;
  }
  const QString folded = name.toCaseFolded();
  const auto match = it->names.constFind(folded);
  if (match != it->names.constEnd())
    return *match == name || QFileInfo::exists(exact) ? exact : folder + *match;
  if (!it->written.contains(qHash(folded))) {
    absent = true;
    return exact;
  }
  // Written by this run, or a name of the same hash: the folder as it is now.
  if (QFileInfo::exists(exact))
    return exact;
  const QHash<QString, QString> now = ListFolder(folder);
  const auto found = now.constFind(folded);
  return found == now.constEnd() ? exact : folder + *found;
}

QHash<QString, QString> TVCLUnZip::ListFolder(const QString &folder) {
  QHash<QString, QString> names;
  const QStringList listing =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString &entry : listing)
    if (!names.contains(entry.toCaseFolded()))
      names.insert(entry.toCaseFolded(), entry);
  return names;
}

// Folders made by this run: the listings of the folders above them no
// longer hold every name.
void TVCLUnZip::FolderMade(const QString &base, QString folder) {
  while (folder.endsWith(QLatin1Char('/')))
    folder.chop(1);
  while (folder.size() > base.size()) {
    folder = Files::ExtractFilePath(folder);
    const auto it = knownNames.find(folder);
    if (it != knownNames.end()) {
      it->listed = false;
      it->names.clear();
    }
    folder.chop(1);
  }
}

namespace {

constexpr int kMaxWorkers = 6;
constexpr uint64_t kBytesPerWorker = 8 * 1024; // of the average file
// How far the workers may run ahead of the entry in turn: entries per
// worker, and unpacked bytes not yet in place.
constexpr int kAheadPerWorker = 3;
constexpr uint64_t kAheadBytes = 192u * 1024 * 1024;
// Smaller jobs are done on the calling thread alone.
constexpr int kThreadedMinFiles = 8;
constexpr uint64_t kThreadedMinBytes = 4u * 1024 * 1024;

} // namespace

bool TVCLUnZip::MayRunAhead(int index) const {
  // Encrypted entries may need the password box, so they keep to their turn.
  return !IsFolder(index) && At(index).encryption == 0;
}

int TVCLUnZip::WorkerCount(const QList<int> &chosen) const {
  // A split archive may have to ask for its parts again, and its entries do
  // not lie in one file the workers could read: no workers.
  if (Threads == 1 || archive->split)
    return 0;
  int files = 0;
  for (int i : chosen)
    files += MayRunAhead(i) ? 1 : 0;
  if (Threads > 1)
    return files ? Threads : 0;
  if (files < kThreadedMinFiles || jobTotal < kThreadedMinBytes)
    return 0;
  // Small files cost the file system more than their decompression; more
  // workers then only crowd it (measured: two for files of a few KB and for
  // tiny ones, where three were slower; six from about 50 KB on).
  const uint64_t average = jobTotal / uint64_t(files);
  const int bySize = int(std::clamp<uint64_t>(average / kBytesPerWorker, 2, kMaxWorkers));
  return std::clamp(std::min(QThread::idealThreadCount() - 1, bySize), 0, kMaxWorkers);
}

// The entry's work for a worker, or nothing when it is better left to its
// turn: refused names, and names already taken unless any file is replaced
// (the answer may be to skip it).
std::unique_ptr<ZipWork::Job> TVCLUnZip::PlanJob(int index, const QString &base) {
  const ZipDirectory::Record &e = At(index);
  // The worker writes an unnamed (or hidden) file in a folder this run has
  // checked, or in the target itself; the entry's own path is checked in its turn.
  const QString relative = ZipPaths::SafeRelativePath(FullName(index), RecreateDirs);
  if (relative.isEmpty())
    return nullptr;
  const QString relFolder = relative.left(relative.lastIndexOf(QLatin1Char('/')) + 1);
  const auto checked = checkedFolders.constFind(relFolder);
  if (OverwriteMode != TUZOverwriteMode::Always &&
      QFileInfo::exists(checked != checkedFolders.constEnd() ? *checked + relative.mid(relFolder.size())
                                                             : Files::IncludeTrailingDelim(base) + relative))
    return nullptr;
  auto job = std::make_unique<ZipWork::Job>();
  if (e.method == 6 && !ImplodeFlags(index, job->bigWindow, job->literalTree))
    return nullptr;
  job->index = index;
  job->method = e.method;
  job->raw = e.method <= 6 || e.method == 8 || e.method == 9;
  if (!job->raw || e.offset == UINT64_MAX)
    return nullptr; // decoded by libzip, on the calling thread
  job->offset = e.offset;
  job->packed = uint64_t(std::max<qint64>(0, CompressedSize(index)));
  job->expected = uint64_t(std::max<qint64>(0, UnCompressedSize(index)));
  job->crc = e.crc;
  job->time = e.time;
  job->unnamed = UnnamedFiles;
  job->folder = checked != checkedFolders.constEnd() ? *checked : Files::IncludeTrailingDelim(base);
  return job;
}

TVCLUnZip::Outcome TVCLUnZip::FinishJob(ZipWork::Pool &pool, ZipWork::Job &job, int index, const QString &target) {
  // Progress, messages and cancel requests as if the entry were decoded here.
  uint64_t reported = 0;
  auto report = [&] {
    const uint64_t produced = job.produced.load(std::memory_order_relaxed);
    if (produced > reported) {
      Progress(produced - reported);
      reported = produced;
      return true;
    }
    return false;
  };
  const bool byWorker = pool.Take(job, 20, [&] {
    if (!report())
      Progress(0);
  });
  report();
  if (!byWorker)
    return ExtractOne(index, target);
  const ZipDirectory::Record &e = At(index);
  if (job.openFailed) {
    if (job.openError == ZIP_ER_COMPNOTSUPP || job.openError == ZIP_ER_ENCRNOTSUPP)
      return Outcome::Unsupported;
    return Unsound(index, nullptr, false);
  }
  if (!job.file)
    return ExtractOne(index, target);
  const ZipWork::Decoded &d = job.result;
  const bool complete = ZipWork::Complete(d, job.expected, target);
  if (complete && uint32_t(d.crc) == e.crc) {
    std::error_code error;
    if (job.file->MoveTo(target, error))
      return Outcome::Written;
    job.file->Discard();
    if (error == std::errc::cross_device_link)
      return ExtractOne(index, target); // a target the start event moved elsewhere
    throw LumarixError(ZipWork::CannotWrite(target, error.value()));
  }
  job.file->Discard();
  return Unsound(index, &d, complete);
}

int TVCLUnZip::Extract() {
  cancelRequested = false;
  knownNames.clear();
  madeFolders.clear();
  checkedFolders.clear();
  Results.clear();
  int written = 0;
  try {
    EnsureOpen();
    // Entries sharing bytes unpack to far more than the archive holds.
    if (!archive->split && Overlapping())
      throw LumarixError(
          QStringLiteral("Die Einträge des Archivs %1 überlappen sich im Archiv; es wird nichts entpackt.")
              .arg(zipName));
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
    Results.reserve(chosen.size());
    const QString base = Files::Resolve(destDir);
    // Entries decompressed ahead by workers; whatever is not used is removed
    // when the pool stops (it is declared after the jobs, so it stops first).
    std::unordered_map<int, std::unique_ptr<ZipWork::Job>> jobs;
    std::optional<ZipWork::Pool> pool;
    const int workers = WorkerCount(chosen);
    if (workers > 0 && QFileInfo(base).isDir())
      pool.emplace(archive->path, workers, size_t(workers) * kAheadPerWorker);
    qsizetype planned = 0;
    uint64_t aheadBytes = 0;
    for (qsizetype at = 0; at < chosen.size(); ++at) {
      const int i = chosen[at];
      // This entry's job, if any: given back to the pool unless it is used.
      struct Turn {
        ZipWork::Pool *pool = nullptr;
        std::unique_ptr<ZipWork::Job> job;
        ~Turn() {
          if (job)
            pool->Abandon(std::move(job));
        }
      } turn;
      if (pool) {
        while (planned < chosen.size() && planned - at < qsizetype(workers) * kAheadPerWorker &&
               (aheadBytes < kAheadBytes || planned == at)) {
          const int j = chosen[planned++];
          if (!MayRunAhead(j))
            continue;
          if (std::unique_ptr<ZipWork::Job> job = PlanJob(j, base)) {
            aheadBytes += job->expected;
            pool->Add(*job);
            jobs.emplace(j, std::move(job));
          }
        }
        const auto mine = jobs.find(i);
        if (mine != jobs.end()) {
          turn.pool = &*pool;
          turn.job = std::move(mine->second);
          jobs.erase(mine);
          aheadBytes -= turn.job->expected;
        }
      }
      Progress(0);
      const QString relative = ZipPaths::SafeRelativePath(FullName(i), RecreateDirs);
      QString target;
      if (IsFolder(i)) {
        if (RecreateDirs && ZipPaths::JoinInside(base, relative, target)) {
          const bool existed = QFileInfo(target).isDir();
          if (QDir().mkpath(target) && QFileInfo(target).isDir()) {
            if (!existed)
              FolderMade(base, target);
            Results.append({i, Outcome::Written, target, {}});
          } else {
            Results.append({i, Outcome::WriteFailed, target,
                            QStringLiteral("Der Ordner %1 kann nicht angelegt werden; dort steht eine Datei.")
                                .arg(QDir::toNativeSeparators(target))});
          }
        } else {
          Results.append({i, Outcome::Skipped, {}, {}});
        }
        continue;
      }
      const uint64_t size = uint64_t(std::max<qint64>(0, UnCompressedSize(i)));
      // A folder checked once in this run (inside the target, no symbolic
      // link on the way, there) is not checked again: entries are written
      // as plain files, so none of them can turn it into a link.
      const QString relFolder = relative.left(relative.lastIndexOf(QLatin1Char('/')) + 1);
      const auto checked = checkedFolders.constFind(relFolder);
      QString folder; // with a trailing separator
      if (checked != checkedFolders.constEnd()) {
        folder = *checked;
      } else if (ZipPaths::JoinInside(base, relative, target)) {
        // Existing folders are found whatever their letter case.
        folder = Files::IncludeTrailingDelim(Files::Resolve(Files::ExtractFilePath(target)));
      } else {
        Results.append({i, Outcome::Refused, {}, {}});
        Progress(size);
        continue;
      }
      bool absent = false;
      target = NameInFolder(folder, relative.mid(relFolder.size()), absent);
      bool skip = false;
      QString fName = target;
      if (OnStartUnZip)
        OnStartUnZip(*this, i, fName, skip);
      if (skip) {
        Results.append({i, Outcome::Skipped, {}, {}});
        Progress(size);
        continue;
      }
      if (fName != target)
        absent = false;
      target = fName;
      // The target is resolved already; a second lookup per entry would list its folder again.
      if (!absent) {
        const QFileInfo existing(target);
        if (existing.exists() && !existing.isFile()) {
          Results.append({i, Outcome::Refused, target, {}}); // a folder or something else has that name
          Progress(size);
          continue;
        }
        if (existing.isFile() && !MayOverwrite(i, target)) {
          Results.append({i, Outcome::Skipped, target, {}});
          Progress(size);
          continue;
        }
      }
      // A file of the same archive may stand where a folder is needed; each
      // folder is made and checked once per run.
      const QString parent = Files::ExtractFilePath(target);
      if (!madeFolders.contains(parent)) {
        const bool existed = QFileInfo(parent).isDir();
        if (!QDir().mkpath(parent) || !QFileInfo(parent).isDir()) {
          Results.append({i, Outcome::Refused, target, {}});
          Progress(size);
          continue;
        }
        madeFolders.insert(parent);
        if (!existed) {
          FolderMade(base, parent);
          knownNames[parent].listed = true; // made empty just now
        }
      }
      // Only folders that exist are remembered: one made later in another
      // letter case must still be found for a name not yet resolved.
      if (checked == checkedFolders.constEnd() && parent == folder)
        checkedFolders.insert(relFolder, folder);
      const uint64_t before = jobDone;
      // An entry that cannot be written (a name too long, a full disc, a
      // read-only folder) is reported, and the next one is tried.
      Outcome outcome = Outcome::WriteFailed;
      QString message;
      try {
        outcome = turn.job ? FinishJob(*pool, *turn.job, i, target) : ExtractOne(i, target);
      } catch (const LumarixError &error) {
        if (cancelRequested)
          throw;
        message = error.Message();
      }
      if (jobDone < before + size)
        Progress(before + size - jobDone);
      Results.append({i, outcome, target, message});
      if (outcome == Outcome::Written || outcome == Outcome::WrittenUnverified) {
        ++written;
        // Names that differ only in letter case meet in one file; the earlier
        // entry, replaced under the overwrite rule, is no longer what it holds.
        FolderNames &names = knownNames[Files::ExtractFilePath(target)];
        const size_t key = qHash(Files::ExtractFileName(target).toCaseFolded());
        const auto earlier = names.written.constFind(key);
        if (earlier != names.written.constEnd() && Results.TargetIs(*earlier, target)) {
          const int replaced = Results.IndexAt(*earlier);
          if (Name(replaced) != Name(i))
            Results.SetOutcome(*earlier, Outcome::Skipped,
                               QStringLiteral("%1 ist durch %2 ersetzt; die Namen unterscheiden sich nur in der "
                                              "Groß- und Kleinschreibung.")
                                   .arg(FullName(replaced), FullName(i)));
        }
        names.written.insert(key, Results.size() - 1);
        madeFolders.remove(target); // no longer a folder, should a later entry need one there
        madeFolders.remove(Files::IncludeTrailingDelim(target));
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
  const ZipDirectory::Record &e = At(index);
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
  const uint64_t expected = uint64_t(std::max<qint64>(0, UnCompressedSize(index)));
  if (archive->ownDirectory && !encrypted && (e.method == 0 || e.method == 8) && e.offset != UINT64_MAX)
    return ExtractStraight(index, target, expected);

  for (;;) {
    const zip_flags_t flags = ours ? ZIP_FL_COMPRESSED : 0;
    const QByteArray password = Password.toUtf8();
    zip_t *za = Libzip();
    if (aes) {
      const AesCheck check = CheckAes(za, zip_uint64_t(index), e.encryption, password);
      if (check == AesCheck::WrongPassword) {
        if (AskPassword(index))
          continue;
        return Outcome::BadPassword;
      }
      if (check == AesCheck::Tampered) {
        return Unsound(index, nullptr, false);
      }
    }
    zip_file_t *zf = encrypted ? zip_fopen_index_encrypted(za, zip_uint64_t(index), flags, password.constData())
                               : zip_fopen_index(za, zip_uint64_t(index), flags);
    if (!zf) {
      const int code = zip_error_code_zip(zip_get_error(za));
      zip_error_clear(za);
      if (encrypted && (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)) {
        if (AskPassword(index))
          continue;
        return Outcome::BadPassword;
      }
      if (code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP)
        return Outcome::Unsupported;
      return Unsound(index, nullptr, false);
    }

    PendingFile out(Files::ExtractFilePath(target), UnnamedFiles);
    errno = 0;
    if (!out.Open()) {
      const int error = errno;
      zip_fclose(zf);
      throw LumarixError(ZipWork::CannotWrite(target, error));
    }
    ZipWork::Decoded d;
    try {
      d = ZipWork::DecodeEntry(zf, nullptr, e.method, aes, ours, expected, bigWindow, literalTree, out,
                               [this](size_t n) { Progress(n); });
    } catch (...) {
      zip_fclose(zf);
      throw; // a cancel request; the pending file removes itself
    }
    zip_fclose(zf);
    const bool complete = ZipWork::Complete(d, expected, target);
    // AE-2 entries carry no checksum; their authentication code was checked above.
    const bool noChecksum = aes && e.crc == 0;
    const bool crcMatches = noChecksum || uint32_t(d.crc) == e.crc;
    if (complete && crcMatches)
      return ZipWork::Commit(out, e.time, target);
    if (traditional) {
      // About one wrong password in 256 passes the header check and shows up here.
      if (AskPassword(index))
        continue;
      return Outcome::BadPassword;
    }
    return Unsound(index, &d, complete);
  }
}

// An entry of an ordinary archive, read straight from the file: libzip would
// read the whole directory once more for it.
TVCLUnZip::Outcome TVCLUnZip::ExtractStraight(int index, const QString &target, uint64_t expected) {
  const ZipDirectory::Record &e = At(index);
  if (archive->fd < 0)
    archive->fd = OpenArchiveForReading(archive->path);
  ZipWork::RawEntry raw(archive->fd, e.offset, e.packed);
  if (!raw.Open()) {
    return Unsound(index, nullptr, false);
  }
  PendingFile out(Files::ExtractFilePath(target), UnnamedFiles);
  errno = 0;
  if (!out.Open())
    throw LumarixError(ZipWork::CannotWrite(target, errno));
  ZipWork::Decoded d = ZipWork::DecodeEntry(nullptr, &raw.read, e.method, false, true, expected, false, false, out,
                                            [this](size_t n) { Progress(n); });
  if (raw.failed)
    d.dataError = true;
  const bool complete = ZipWork::Complete(d, expected, target);
  if (complete && uint32_t(d.crc) == e.crc)
    return ZipWork::Commit(out, e.time, target);
  return Unsound(index, &d, complete);
}

// An entry that could not be read (no decoded data) or whose data is damaged
// or fails its checksum: reported to the caller's handler.
TVCLUnZip::Outcome TVCLUnZip::Unsound(int index, const ZipWork::Decoded *d, bool complete) {
  if (OnBadCRC)
    OnBadCRC(*this, d ? uint32_t(d->crc) : 0, At(index).crc, index);
  return complete ? Outcome::CrcError : Outcome::Damaged;
}
