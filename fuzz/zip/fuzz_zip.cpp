// libFuzzer target: directory reading and extraction of an arbitrary archive
// into a temporary folder, and the legacy decoders on arbitrary raw data.
// Aborts when anything appears outside the target folder.

#include "engines/zip/Decoders.h"
#include "engines/zip/SplitArchive.h"
#include "engines/zip/ZipDirectory.h"
#include "engines/zip/ZipEngine.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace {

struct Setup {
  ScriptedPrompts prompts; // answers every question with Cancel
  QTemporaryDir root{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/fuzz-zip-XXXXXX")
                                                               : QDir::tempPath() + QStringLiteral("/fuzz-zip-XXXXXX")};
  Setup() {
    prompts.OnUnexpected = [](const QString &) {};
    SetAppPrompts(&prompts);
  }
};

Setup &Env() {
  static int argc = 1;
  static char name[] = "fuzz_zip";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static Setup setup;
  return setup;
}

void DecodeRaw(const uint8_t *data, size_t size) {
  if (size < 4)
    return;
  const int method = data[1] % 10;
  const uint64_t expected = uint64_t(data[2] | data[3] << 8) * 4;
  size_t at = 4;
  const ZipDecoders::ReadFn read = [&](uint8_t *buffer, size_t want) -> size_t {
    const size_t n = std::min(want, size - at);
    memcpy(buffer, data + at, n);
    at += n;
    return n;
  };
  uint64_t produced = 0;
  const ZipDecoders::WriteFn write = [&](const uint8_t *, size_t n) {
    produced += n;
    if (produced > expected)
      abort(); // a decoder must never go beyond the announced size
  };
  switch (method) {
  case 1: ZipDecoders::Unshrink(read, write, expected); break;
  case 2:
  case 3:
  case 4:
  case 5: ZipDecoders::Unreduce(read, write, expected, method - 1); break;
  case 6: ZipDecoders::Explode(read, write, expected, data[0] & 2, data[0] & 4); break;
  case 7: ZipDecoders::InflateZlib(read, write, expected); break;
  case 8: ZipDecoders::Inflate(read, write, expected, false); break;
  default: ZipDecoders::Inflate(read, write, expected, true); break;
  }
}

// Whatever our directory reader takes, libzip must read alike: the same
// entries, names, times, sizes, methods and checksums, and the offsets the
// overlap check finds.
void CompareWithLibzip(const QString &archive) {
  ZipDirectory::Table ours;
  if (!ZipDirectory::ReadOrdinary(archive, ours))
    return;
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
  if (!za)
    abort(); // we read what libzip refuses
  ZipDirectory::Table theirs;
  const bool read = ZipDirectory::ReadWithLibzip(za, theirs);
  zip_discard(za);
  if (!read || theirs.Size() != ours.Size())
    abort();
  std::vector<uint64_t> offsets;
  SplitArchive::EntriesOverlap(archive, &offsets);
  if (offsets.size() != ours.Size())
    abort();
  for (size_t i = 0; i < ours.Size(); ++i) {
    const ZipDirectory::Record &a = ours.records[i], &b = theirs.records[i];
    if (ours.Name(i) != theirs.Name(i) || a.time != b.time || a.packed != b.packed || a.unpacked != b.unpacked ||
        a.method != b.method || a.encryption != b.encryption || a.crc != b.crc || a.offset != offsets[i])
      abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup &env = Env();
  if (size > 0 && data[0] == 'R') {
    DecodeRaw(data, size);
    return 0;
  }
  const QString base = env.root.path();
  const QString archive = base + "/in.zip", out = base + "/out";
  {
    QFile f(archive);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      abort();
    f.write(reinterpret_cast<const char *>(data), qint64(size));
  }
  CompareWithLibzip(archive);
  QDir().mkpath(out);
  TVCLUnZip zip;
  zip.SetZipName(archive);
  zip.SetDestDir(out);
  zip.OverwriteMode = size % 2 ? TUZOverwriteMode::Always : TUZOverwriteMode::Never;
  zip.RecreateDirs = size % 3 != 0;
  zip.Threads = (size / 6) % 2 ? 3 : 1; // workers ahead, or the calling thread alone
  zip.Password = QStringLiteral("x");
  zip.ProcessMessages = [] {};
  try {
    zip.ReadDirectory();
    for (int i = 0; i < zip.Count(); ++i) {
      (void)zip.FullName(i);
      (void)zip.MethodName(i);
    }
    zip.Extract();
  } catch (const LumarixError &) {
  }
  // Nothing but the archive and the target may exist in the root.
  const QStringList top = QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &name : top)
    if (name != QLatin1String("in.zip") && name != QLatin1String("out"))
      abort();
  QDirIterator it(out, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    if (info.isSymLink() || info.fileName().startsWith(QLatin1String(".lumarix-")))
      abort(); // no links are ever made, no temporary file is left behind
  }
  QDir(out).removeRecursively();
  return 0;
}
