// The engine's own central directory reader against libzip: on every
// archive it reads, both give the same names, times, sizes, methods and
// checksums; whatever it declines is read by libzip as before, and a
// damaged directory ends in libzip's error, as the user saw it until now.

#include "TestSupport.h"
#include "ZipFixture.h"
#include "engines/zip/SplitArchive.h"
#include "engines/zip/ZipDirectory.h"
#include "engines/zip/ZipEngine.h"
#include "platform/Errors.h"

#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

namespace {

struct Item {
  QByteArray name, content;
  uint16_t flags = 0;
  bool deflate = false, zip64 = false, descriptor = false;
  QByteArray extra; // central extra fields beside the zip64 one
  uint16_t dosTime = (9 << 11) | (30 << 5) | 7, dosDate = ((2019 - 1980) << 9) | (3 << 5) | 31;
};

struct Tail {
  QByteArray comment, after; // after: bytes behind the end record
  bool zip64 = false;
  int extraEntries = 0; // added to the count in the end record
};

// An archive written byte by byte, as the writers out there do it.
QByteArray Build(const QList<Item> &items, const Tail &tail = {}) {
  QByteArray out, cd;
  for (const Item &it : items) {
    const QByteArray raw = it.deflate ? RawDeflate(it.content) : it.content;
    const uint32_t crc = Crc32(it.content);
    const uint64_t offset = uint64_t(out.size());
    const uint16_t method = it.deflate ? 8 : 0;
    const uint16_t flags = it.flags | (it.descriptor ? 0x08 : 0);
    Put32(out, 0x04034b50);
    Put16(out, it.zip64 ? 45 : 20);
    Put16(out, flags);
    Put16(out, method);
    Put16(out, it.dosTime);
    Put16(out, it.dosDate);
    Put32(out, it.descriptor ? 0 : crc);
    Put32(out, it.descriptor ? 0 : uint32_t(raw.size()));
    Put32(out, it.descriptor ? 0 : uint32_t(it.content.size()));
    Put16(out, uint16_t(it.name.size()));
    Put16(out, 0);
    out += it.name + raw;
    if (it.descriptor) {
      Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, uint32_t(raw.size()));
      Put32(out, uint32_t(it.content.size()));
    }
    QByteArray extra;
    if (it.zip64) {
      Put16(extra, 1);
      Put16(extra, 24);
      Put64(extra, uint64_t(it.content.size()));
      Put64(extra, uint64_t(raw.size()));
      Put64(extra, offset);
    }
    extra += it.extra;
    Put32(cd, 0x02014b50);
    Put16(cd, 0x0314);
    Put16(cd, it.zip64 ? 45 : 20);
    Put16(cd, flags);
    Put16(cd, method);
    Put16(cd, it.dosTime);
    Put16(cd, it.dosDate);
    Put32(cd, crc);
    Put32(cd, it.zip64 ? 0xFFFFFFFFu : uint32_t(raw.size()));
    Put32(cd, it.zip64 ? 0xFFFFFFFFu : uint32_t(it.content.size()));
    Put16(cd, uint16_t(it.name.size()));
    Put16(cd, uint16_t(extra.size()));
    Put16(cd, 0);
    Put16(cd, 0);
    Put16(cd, 0);
    Put32(cd, it.name.endsWith('/') ? 0x41ED0010u : 0x81A40000u);
    Put32(cd, it.zip64 ? 0xFFFFFFFFu : uint32_t(offset));
    cd += it.name + extra;
  }
  const uint64_t cdOffset = uint64_t(out.size()), count = uint64_t(items.size() + tail.extraEntries);
  out += cd;
  if (tail.zip64) {
    const uint64_t recordAt = uint64_t(out.size());
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, count);
    Put64(out, count);
    Put64(out, uint64_t(cd.size()));
    Put64(out, cdOffset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, recordAt);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, tail.zip64 ? 0xFFFF : uint32_t(count));
  Put16(out, tail.zip64 ? 0xFFFF : uint32_t(count));
  Put32(out, tail.zip64 ? 0xFFFFFFFFu : uint32_t(cd.size()));
  Put32(out, tail.zip64 ? 0xFFFFFFFFu : uint32_t(cdOffset));
  Put16(out, uint16_t(tail.comment.size()));
  return out + tail.comment + tail.after;
}

Item File(const QByteArray &name, const QByteArray &content, bool deflate = true) {
  Item it;
  it.name = name;
  it.content = content;
  it.deflate = deflate;
  return it;
}

// Info-ZIP's UTF-8 name field for the raw name.
QByteArray UnicodeName(const QByteArray &raw, const QByteArray &utf8, uint32_t crc) {
  QByteArray f;
  Put16(f, 0x7075);
  Put16(f, uint16_t(5 + utf8.size()));
  f.append(char(1));
  Put32(f, crc ? crc : Crc32(raw));
  return f + utf8;
}

QString Describe(const ZipDirectory::Table &t, size_t i) {
  const ZipDirectory::Record &r = t.records[i];
  return QStringLiteral("%1 time %2 packed %3 unpacked %4 method %5 encryption %6 crc %7")
      .arg(QString::fromUtf8(t.Name(i)))
      .arg(r.time)
      .arg(r.packed)
      .arg(r.unpacked)
      .arg(r.method)
      .arg(r.encryption)
      .arg(r.crc, 8, 16, QLatin1Char('0'));
}

} // namespace

class TestZipDirectory : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;
  int serial = 0;

private slots:
  void agreesWithLibzip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ours"); // read by our reader, not by libzip

    const QByteArray text = TextBytes(3000, 7);
    Item folder = File("docs/", {}, false);
    QTest::newRow("stored, deflated, folder")
        << Build({File("readme.txt", "hello", false), folder, File("docs/a.txt", text)}) << true;
    QByteArray all; // every byte but NUL, as a name without the UTF-8 flag: code page 437
    for (int c = 1; c < 256; ++c)
      all.append(char(c));
    QTest::newRow("code page 437") << Build({File(all, "x"), File("\x81"
                                                                  "ber\\gr\xe1\xe1.txt",
                                                                  "y")})
                                   << true;
    Item marked = File("Gr\xc3\xb6\xc3\x9f"
                       "e/\xc3\x9c"
                       "bersicht.txt",
                       text);
    marked.flags = 0x800;
    QTest::newRow("UTF-8 flag") << Build({marked}) << true;
    QTest::newRow("UTF-8 without the flag") << Build({File("caf\xc3\xa9.txt", "z")}) << true;
    QTest::newRow("UTF-8 cut short, no flag") << Build({File("caf\xc3", "z")}) << true;
    Item lying = File("caf\xe9.txt", "z");
    lying.flags = 0x800;
    QTest::newRow("UTF-8 flag on code page 437") << Build({lying}) << false;
    Item unicode = File("caf\x82.txt", "z");
    unicode.extra = UnicodeName(unicode.name, "caf\xc3\xa9.txt", 0);
    Item stale = File("na\x84ve.txt", "z");
    stale.extra = UnicodeName(stale.name, "other.txt", 12345);
    QTest::newRow("Info-ZIP UTF-8 name") << Build({unicode, stale}) << true;
    Item described = File("later.txt", text);
    described.descriptor = true;
    QTest::newRow("data descriptors") << Build({described, File("b.txt", "b", false)}) << true;
    Tail comment;
    comment.comment = "Archiv vom Dezember";
    QTest::newRow("comment at the end") << Build({File("a.txt", text)}, comment) << true;
    Tail behind = comment;
    behind.after = "trailing";
    QTest::newRow("bytes behind the comment") << Build({File("a.txt", text)}, behind) << false;
    Tail twice;
    twice.comment = QByteArray("PK\5\6", 4) + QByteArray(18, '\0');
    QTest::newRow("end record inside the comment") << Build({File("a.txt", text)}, twice) << false;
    Item wide = File("big/zip64.txt", text), wide2 = File("zip64b.txt", "second", false);
    wide.zip64 = wide2.zip64 = true;
    Tail zip64;
    zip64.zip64 = true;
    QTest::newRow("zip64") << Build({wide, wide2, folder}, zip64) << true;
    Item timed = File("time.txt", "t");
    timed.dosTime = (23 << 11) | (59 << 5) | 29;
    timed.dosDate = ((1980 - 1980) << 9) | (1 << 5) | 1;
    Item summer = File("summer.txt", "s");
    summer.dosDate = ((2024 - 1980) << 9) | (7 << 5) | 14;
    QTest::newRow("times") << Build({timed, summer}) << true;
    Item nul = File(QByteArray("a\0b.txt", 7), "n");
    QTest::newRow("NUL in a name") << Build({nul}) << false;
    Item encrypted = File("secret.txt", "s", false);
    encrypted.flags = 1;
    QTest::newRow("encryption flag") << Build({encrypted}) << false;
    QTest::newRow("empty archive") << Build({}) << true;

    const QByteArray good = Build({File("a.txt", text), File("b.txt", "bbbb", false)});
    QTest::newRow("truncated") << good.left(good.size() - 10) << false;
    QTest::newRow("cut in the directory") << good.left(good.size() - 40) << false;
    Tail more;
    more.extraEntries = 1;
    QTest::newRow("count too high") << Build({File("a.txt", text)}, more) << false;
    Tail fewer;
    fewer.extraEntries = -1;
    QTest::newRow("count too low") << Build({File("a.txt", text), File("b.txt", "b")}, fewer) << false;
    QByteArray offsetPastEnd = good;
    offsetPastEnd[offsetPastEnd.size() - 3] = char(0x7F); // directory offset beyond the file
    QTest::newRow("directory offset beyond the file") << offsetPastEnd << false;
    Item badExtra = File("x.txt", "x");
    badExtra.extra = QByteArray("\x01\x00\x30\x00", 4); // zip64 field longer than the room
    QTest::newRow("extra field beyond its room") << Build({badExtra}) << false;
  }

  void agreesWithLibzip() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ours);
    const QString path = WriteFixture(tmp.filePath(QString::number(++serial)), "t.zip", bytes);
    ZipDirectory::Table mine;
    QCOMPARE(ZipDirectory::ReadOrdinary(path, mine), ours);

    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    TVCLUnZip zip;
    zip.SetZipName(path);
    if (!za) {
      QVERIFY(!ours);
      // The message the user saw before the engine read any directory itself.
      zip_error_t e;
      zip_error_init_with_code(&e, error);
      const QString expected = QStringLiteral("Das Archiv %1 kann nicht gelesen werden (%2).")
                                   .arg(path, QString::fromUtf8(zip_error_strerror(&e)));
      zip_error_fini(&e);
      try {
        zip.ReadDirectory();
        QFAIL("no error raised");
      } catch (const LumarixError &raised) {
        QCOMPARE(raised.Message(), expected);
      }
      QCOMPARE(zip.Count(), 0);
      return;
    }
    ZipDirectory::Table theirs;
    const bool read = ZipDirectory::ReadWithLibzip(za, theirs);
    zip_discard(za);
    QVERIFY(read);
    zip.ReadDirectory();
    QCOMPARE(size_t(zip.Count()), theirs.Size());
    if (!ours)
      return;
    QCOMPARE(mine.Size(), theirs.Size());
    std::vector<uint64_t> offsets;
    QVERIFY(!SplitArchive::EntriesOverlap(path, &offsets));
    QCOMPARE(offsets.size(), mine.Size());
    for (size_t i = 0; i < mine.Size(); ++i) {
      QCOMPARE(Describe(mine, i), Describe(theirs, i));
      QCOMPARE(mine.records[i].offset, offsets[i]);
      QCOMPARE(zip.FullName(int(i)), QString::fromUtf8(theirs.Name(i)));
    }
  }

  // Entries read by our reader come out as they went in, stored, deflated and zip64.
  void ordinaryArchiveExtracts() {
    const QByteArray text = TextBytes(5000, 3);
    Item wide = File("sub/zip64.txt", text), described = File("sub/later.txt", "later", false);
    wide.zip64 = true;
    described.descriptor = true;
    Tail zip64;
    zip64.zip64 = true;
    const QString dir = tmp.filePath(QString::number(++serial));
    const QString path = WriteFixture(dir, "t.zip", Build({wide, described, File("a.txt", "aaa")}, zip64));
    ZipDirectory::Table table;
    QVERIFY(ZipDirectory::ReadOrdinary(path, table));
    for (int threads : {1, 2}) {
      const QString out = dir + QStringLiteral("/out%1").arg(threads);
      QDir().mkpath(out);
      TVCLUnZip zip;
      zip.SetZipName(path);
      zip.ReadDirectory();
      zip.SetDestDir(out);
      zip.OverwriteMode = TUZOverwriteMode::Always;
      zip.Threads = threads;
      QCOMPARE(zip.Extract(), 3);
      QCOMPARE(ReadAll(out + "/sub/zip64.txt"), text);
      QCOMPARE(ReadAll(out + "/sub/later.txt"), QByteArray("later"));
      QCOMPARE(ReadAll(out + "/a.txt"), QByteArray("aaa"));
    }
  }
};

QTEST_GUILESS_MAIN(TestZipDirectory)
#include "tst_zipdirectory.moc"
