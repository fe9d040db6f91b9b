// The ZIP engine on real archives made in the test: listing, choosing
// entries, passwords, checksums, overwriting, split archives, and the safety
// rules (nothing outside the target, no half files, nothing beyond the
// announced size).

#include "TestSupport.h"
#include "ZipFixture.h"
#include "engines/zip/ZipEngine.h"
#include "platform/Errors.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <zip.h>

namespace {

struct LibzipEntry {
  QByteArray name, content;
  uint16_t encryption = ZIP_EM_NONE;
  const char *password = nullptr;
  int32_t compression = ZIP_CM_DEFLATE;
};

// Archives with encryption are written by libzip itself.
void WriteWithLibzip(const QString &path, const QList<LibzipEntry> &entries) {
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  QVERIFY(za);
  for (const LibzipEntry &e : entries) {
    zip_source_t *src = zip_source_buffer(za, e.content.constData(), zip_uint64_t(e.content.size()), 0);
    const zip_int64_t index = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_UTF_8);
    QVERIFY(index >= 0);
    zip_set_file_compression(za, zip_uint64_t(index), e.compression, 0);
    if (e.encryption != ZIP_EM_NONE)
      QCOMPARE(zip_file_set_encryption(za, zip_uint64_t(index), e.encryption, e.password), 0);
  }
  QCOMPARE(zip_close(za), 0);
}

// Every file below root, relative, sorted.
QStringList FilesBelow(const QString &root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

} // namespace

class TestZipEngine : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;
  int serial = 0;

  // A fresh folder layout: <case>/archive.zip and <case>/out/ as the target.
  QString NewCase() { return tmp.filePath(QStringLiteral("case%1").arg(++serial)); }
  QString WriteZip(const QString &dir, const QList<FixtureEntry> &entries) {
    return WriteFixture(dir, QStringLiteral("archive.zip"), BuildZip(entries));
  }
  void Prepare(TVCLUnZip &zip, const QString &archive, const QString &dest) {
    QDir().mkpath(dest);
    zip.SetZipName(archive);
    zip.ReadDirectory();
    zip.SetDestDir(dest + QStringLiteral("/"));
    zip.OverwriteMode = TUZOverwriteMode::Always;
  }

private slots:
  void listing() {
    const QString dir = NewCase();
    FixtureEntry shrunk = Encoded("old/SHRUNK.TXT", "abcabcabc", 1, ShrinkEncode("abcabcabc"));
    FixtureEntry odd = Stored("odd.bin", "x");
    odd.method = 14;
    const QString path = WriteZip(dir, {Stored("readme.txt", "hello"), Folder("sub/"),
                                        Deflated("sub/deep/data.txt", QByteArray(1000, 'z')), shrunk, odd});
    TVCLUnZip zip;
    zip.SetZipName(path);
    zip.ReadDirectory();
    QCOMPARE(zip.Count(), 5);
    QCOMPARE(zip.Filename(0), QStringLiteral("readme.txt"));
    QCOMPARE(zip.Pathname(0), QString());
    QCOMPARE(zip.MethodName(0), QStringLiteral("STOR"));
    QCOMPARE(zip.UnCompressedSize(0), 5);
    QCOMPARE(zip.DateTime(0), QDateTime(QDate(2002, 6, 19), QTime(22, 22)));
    QVERIFY(zip.IsFolder(1));
    QCOMPARE(zip.Filename(1), QString());
    QCOMPARE(zip.Pathname(2), QStringLiteral("sub/deep/"));
    QCOMPARE(zip.FullName(2), QStringLiteral("sub/deep/data.txt"));
    QCOMPARE(zip.MethodName(2), QStringLiteral("DEF"));
    QCOMPARE(zip.UnCompressedSize(2), 1000);
    QVERIFY(zip.CompressedSize(2) < 100);
    QCOMPARE(zip.MethodName(3), QStringLiteral("SHR"));
    QCOMPARE(zip.MethodName(4), QStringLiteral("14"));
    // The short names by method number.
    const QStringList names = {"STOR", "SHR", "RED1", "RED2", "RED3", "RED4", "IMP", "TOK", "DEF", "9"};
    for (int m = 0; m < names.size(); ++m)
      QCOMPARE(TVCLUnZip::MethodShortName(m), names[m]);
  }

  void unreadableArchive_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = BuildZip({Stored("a.txt", "aaaa"), Stored("b.txt", "bbbb")});
    QTest::newRow("truncated") << good.left(good.size() - 10);
    QTest::newRow("garbage") << RandomBytes(5000, 4);
    QTest::newRow("empty file") << QByteArray();
  }
  void unreadableArchive() {
    QFETCH(QByteArray, bytes);
    const QString path = WriteFixture(NewCase(), "bad.zip", bytes);
    TVCLUnZip zip;
    zip.SetZipName(path);
    try {
      zip.ReadDirectory();
      QFAIL("no error raised");
    } catch (const LumarixError &e) {
      QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
    }
    QCOMPARE(zip.Count(), 0);
  }

  void emptyArchive() {
    const QString dir = NewCase();
    TVCLUnZip zip;
    Prepare(zip, WriteZip(dir, {}), dir + "/out");
    QCOMPARE(zip.Count(), 0);
    zip.DoAll = false;
    QCOMPARE(zip.Extract(), 0);
  }

  void choosingEntries_data() {
    QTest::addColumn<bool>("doAll");
    QTest::addColumn<QStringList>("filesList");
    QTest::addColumn<bool>("recreateDirs");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("all with paths") << true << QStringList() << true
                                    << QStringList{"INFO.TXT", "pics/a.gif", "sub/LIESMICH", "sub/readme.txt"};
    QTest::newRow("all flat") << true << QStringList() << false
                              << QStringList{"INFO.TXT", "LIESMICH", "a.gif", "readme.txt"};
    QTest::newRow("mask in capitals reaches sub-folders")
        << false << QStringList{"*.TXT"} << true << QStringList{"INFO.TXT", "sub/readme.txt"};
    QTest::newRow("marked full names") << false << QStringList{"pics/a.gif", "INFO.TXT"} << true
                                       << QStringList{"INFO.TXT", "pics/a.gif"};
    QTest::newRow("star dot star takes names without extension too")
        << false << QStringList{"*.*"} << true
        << QStringList{"INFO.TXT", "pics/a.gif", "sub/LIESMICH", "sub/readme.txt"};
    QTest::newRow("nothing marked") << false << QStringList() << true << QStringList();
  }
  void choosingEntries() {
    QFETCH(bool, doAll);
    QFETCH(QStringList, filesList);
    QFETCH(bool, recreateDirs);
    QFETCH(QStringList, written);
    const QString dir = NewCase();
    const QString archive = WriteZip(dir, {Stored("INFO.TXT", "top"), Folder("pics/"), Deflated("pics/a.gif", "GIF89a"),
                                           Deflated("sub/readme.txt", "below"), Stored("sub/LIESMICH", "x")});
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    zip.DoAll = doAll;
    zip.FilesList = filesList;
    zip.RecreateDirs = recreateDirs;
    QCOMPARE(zip.Extract(), written.size());
    QCOMPARE(FilesBelow(dir + "/out"), written);
    QVERIFY(zip.FilesList.isEmpty());
    if (written.contains("sub/readme.txt"))
      QCOMPARE(ReadAll(dir + "/out/sub/readme.txt"), QByteArray("below"));
  }

  // One row of a list is one entry, even when another has the same file name.
  void entryByIndex() {
    const QString dir = NewCase();
    const QString archive = WriteZip(dir, {Stored("a/same.txt", "first"), Stored("b/same.txt", "second")});
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    zip.DoAll = false;
    zip.RecreateDirs = false;
    zip.EntryIndexes = {1};
    QCOMPARE(zip.Extract(), 1);
    QCOMPARE(ReadAll(dir + "/out/same.txt"), QByteArray("second"));
    QVERIFY(zip.EntryIndexes.isEmpty());
  }

  void hostileNamesStayInside_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expected"); // where it lands below the target; empty: refused
    QTest::newRow("parent") << QByteArray("../evil.txt") << "evil.txt";
    QTest::newRow("absolute") << QByteArray("/tmp/evil.txt") << "tmp/evil.txt";
    QTest::newRow("parent inside") << QByteArray("a/../../evil.txt") << "a/evil.txt";
    QTest::newRow("backslashes") << QByteArray("..\\..\\evil.txt") << "evil.txt";
    QTest::newRow("drive letter") << QByteArray("C:/evil.txt") << "evil.txt";
    QTest::newRow("drive relative") << QByteArray("C:evil.txt") << "evil.txt";
    QTest::newRow("only dots") << QByteArray("../..") << "";
  }
  void hostileNamesStayInside() {
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);
    const QString dir = NewCase();
    const QString archive = WriteZip(dir, {Stored(name, "payload")});
    for (bool withPaths : {true, false}) {
      const QString out = dir + (withPaths ? "/deep/er/out" : "/deep/er/flat");
      QDir(dir + "/deep").removeRecursively();
      TVCLUnZip zip;
      Prepare(zip, archive, out);
      zip.RecreateDirs = withPaths;
      zip.Extract();
      QStringList everything = FilesBelow(dir);
      everything.removeAll("archive.zip");
      const QString landed = withPaths ? expected : expected.section('/', -1);
      QCOMPARE(everything,
               landed.isEmpty() ? QStringList() : QStringList{QDir(dir).relativeFilePath(out + "/" + landed)});
    }
  }

  // A symbolic link entry becomes a plain file; a later entry below it
  // cannot be led through it.
  // Folders are checked once per run and then taken as checked: an entry
  // must not be able to turn a folder into a link after its check, whether
  // the entries are written in turn or by workers ahead of it.
  void symlinkEntryIsWrittenAsPlainFile_data() {
    QTest::addColumn<int>("threads");
    QTest::newRow("in turn") << 1;
    QTest::newRow("workers") << 4;
  }
  void symlinkEntryIsWrittenAsPlainFile() {
    QFETCH(int, threads);
    const QString dir = NewCase();
    const QString outside = dir + "/outside";
    QDir().mkpath(outside);
    auto linkTo = [&](const QByteArray &name) {
      FixtureEntry link = Stored(name, outside.toUtf8());
      link.madeBy = (3 << 8) | 20;
      link.external = uint32_t(0120777) << 16;
      return link;
    };
    QList<FixtureEntry> entries;
    for (int k = 0; k < 12; ++k)
      entries << Stored("d/f" + QByteArray::number(k), "vorher") << Stored("d/e/f" + QByteArray::number(k), "vorher");
    entries << linkTo("link") << Stored("link/planted.txt", "x") << linkTo("d/e2") << Stored("d/e2/planted.txt", "x")
            << linkTo("D/E") << Stored("d/e/nachher", "nachher") << Stored("d/E/planted.txt", "x");
    const QString archive = WriteZip(dir, entries);
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    zip.Threads = threads;
    zip.Extract();
    for (const char *name : {"link", "d/e2"}) {
      const QFileInfo written(dir + "/out/" + name);
      QVERIFY(written.isFile());
      QVERIFY(!written.isSymLink());
    }
    QVERIFY(QFileInfo(dir + "/out/d/e").isDir());
    QCOMPARE(ReadAll(dir + "/out/d/e/nachher"), QByteArray("nachher"));
    QCOMPARE(ReadAll(dir + "/out/d/e/planted.txt"), QByteArray("x"));
    QCOMPARE(FilesBelow(outside), QStringList());
  }

  void badCrcReportedOnceOthersExtracted() {
    const QString dir = NewCase();
    FixtureEntry bad = Deflated("bad.txt", TextBytes(3000, 1));
    bad.crc ^= 1;
    const QString archive = WriteZip(dir, {Stored("one.txt", "1"), bad, Stored("two.txt", "2")});
    WriteFixture(dir, "out/bad.txt", "precious");
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    QList<int> reported;
    zip.OnBadCRC = [&](TVCLUnZip &, uint32_t calc, uint32_t stored, int index) {
      QCOMPARE(stored, bad.crc);
      QCOMPARE(calc, bad.crc ^ 1);
      reported << index;
    };
    QCOMPARE(zip.Extract(), 2);
    QCOMPARE(reported, QList<int>{1});
    QCOMPARE(ReadAll(dir + "/out/bad.txt"), QByteArray("precious"));
    QCOMPARE(FilesBelow(dir + "/out"), (QStringList{"bad.txt", "one.txt", "two.txt"}));
  }

  // The archive swapped for a pipe after its directory was read: extraction
  // neither waits on it nor writes a file, on the calling thread or with workers.
  void archiveSwappedForAPipe_data() {
    QTest::addColumn<int>("threads");
    QTest::newRow("calling thread") << 1;
    QTest::newRow("workers") << 4;
  }
  void archiveSwappedForAPipe() {
    QFETCH(int, threads);
    const QString dir = NewCase();
    QList<FixtureEntry> entries;
    for (int i = 0; i < 40; ++i)
      entries << Deflated(QStringLiteral("f%1.txt").arg(i).toUtf8(), TextBytes(3000, i));
    const QString archive = WriteZip(dir, entries);
    TVCLUnZip zip;
    zip.Threads = threads;
    Prepare(zip, archive, dir + "/out");
    QVERIFY(QFile::remove(archive));
    QVERIFY(::mkfifo(QFile::encodeName(archive).constData(), 0644) == 0);
    QCOMPARE(zip.Extract(), 0);
    QCOMPARE(FilesBelow(dir + "/out"), QStringList());
  }

  // An entry that yields more than its directory entry announces is cut off
  // and reported as damaged; nothing of it is written.
  void moreThanAnnouncedIsDamaged_data() {
    QTest::addColumn<int>("method");
    QTest::newRow("deflate through libzip") << 8;
    QTest::newRow("implode") << 6;
    QTest::newRow("deflate64") << 9;
  }
  void moreThanAnnouncedIsDamaged() {
    QFETCH(int, method);
    const QString dir = NewCase();
    const QByteArray content = TextBytes(200000, 3);
    FixtureEntry e = method == 8   ? Deflated("big.txt", content)
                     : method == 6 ? Encoded("big.txt", content, 6, ImplodeEncode(content, true, true), 6)
                                   : Encoded("big.txt", content, 9, Deflate64Encode(content, {}));
    e.size = 1000;
    e.crc = Crc32(content.left(1000));
    const QString archive = WriteZip(dir, {e});
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    int reports = 0;
    zip.OnBadCRC = [&](TVCLUnZip &, uint32_t, uint32_t, int) { ++reports; };
    const int written = zip.Extract();
    if (method == 6) {
      // Implode has no end marker: the announced size is its end.
      QCOMPARE(written, 1);
      QCOMPARE(ReadAll(dir + "/out/big.txt"), content.left(1000));
      return;
    }
    QCOMPARE(written, 0);
    QCOMPARE(reports, 1);
    QCOMPARE(FilesBelow(dir + "/out"), QStringList());
  }

  void legacyMethodsCrcChecked_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("flags");
    for (int m : {1, 2, 3, 4, 5})
      QTest::addRow("method %d", m) << m << 0;
    QTest::addRow("implode 8K literal tree") << 6 << 6;
    QTest::addRow("implode 4K") << 6 << 0;
    QTest::addRow("deflate64") << 9 << 0;
  }
  void legacyMethodsCrcChecked() {
    QFETCH(int, method);
    QFETCH(int, flags);
    const QByteArray content = TextBytes(20000, uint32_t(method));
    QByteArray raw = method == 1   ? ShrinkEncode(content)
                     : method == 6 ? ImplodeEncode(content, flags & 2, flags & 4)
                     : method == 9 ? Deflate64Encode(content, {})
                                   : ReduceEncode(content, method - 1);
    FixtureEntry good = Encoded("good.txt", content, uint16_t(method), raw, uint16_t(flags));
    FixtureEntry wrong = good;
    wrong.name = "wrong.txt";
    wrong.crc ^= 0x80000000u;
    const QString dir = NewCase();
    TVCLUnZip zip;
    Prepare(zip, WriteZip(dir, {good, wrong}), dir + "/out");
    QList<int> bad;
    zip.OnBadCRC = [&](TVCLUnZip &, uint32_t, uint32_t, int index) { bad << index; };
    QCOMPARE(zip.Extract(), 1);
    QCOMPARE(bad, QList<int>{1});
    QVERIFY(ReadAll(dir + "/out/good.txt") == content);
    QVERIFY(!QFile::exists(dir + "/out/wrong.txt"));
  }

  void overwritePrompt() {
    TestEnvironment env;
    const QString dir = NewCase();
    const QString archive =
        WriteZip(dir, {Stored("a.txt", "new a"), Stored("b.txt", "new b"), Stored("c.txt", "new c")});
    WriteFixture(dir, "out/a.txt", "old a");
    WriteFixture(dir, "out/b.txt", "old b");
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    zip.OverwriteMode = TUZOverwriteMode::Prompt;
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    env.prompts.ExpectMessage(Prompts::Answer::No);
    QCOMPARE(zip.Extract(), 2);
    QCOMPARE(env.prompts.shown.size(), 2);
    QCOMPARE(env.prompts.shown[0].title, QStringLiteral("File Exists Alert"));
    QCOMPARE(env.prompts.shown[0].buttons, Prompts::Buttons::YesNo);
    QCOMPARE(env.prompts.Texts(), (QStringList{"Replace existing file a.txt?", "Replace existing file b.txt?"}));
    QCOMPARE(ReadAll(dir + "/out/a.txt"), QByteArray("new a"));
    QCOMPARE(ReadAll(dir + "/out/b.txt"), QByteArray("old b"));
    QCOMPARE(ReadAll(dir + "/out/c.txt"), QByteArray("new c"));
  }

  void passwords_data() {
    QTest::addColumn<int>("encryption");
    QTest::addColumn<int>("compression");
    QTest::newRow("traditional deflated") << int(ZIP_EM_TRAD_PKWARE) << int(ZIP_CM_DEFLATE);
    QTest::newRow("traditional stored") << int(ZIP_EM_TRAD_PKWARE) << int(ZIP_CM_STORE);
    QTest::newRow("AES-256 deflated") << int(ZIP_EM_AES_256) << int(ZIP_CM_DEFLATE);
    QTest::newRow("AES-128 stored") << int(ZIP_EM_AES_128) << int(ZIP_CM_STORE);
  }
  // Wrong password, then the right one for the first entry; the box
  // cancelled (same password back) for the second: it is skipped.
  void passwords() {
    QFETCH(int, encryption);
    QFETCH(int, compression);
    const QString dir = NewCase();
    const QString archive = dir + "/secret.zip";
    QDir().mkpath(dir);
    const QByteArray text = TextBytes(50000, 9);
    WriteWithLibzip(archive, {{"one.txt", text, uint16_t(encryption), "geheim", compression},
                              {"two.txt", "zwei", uint16_t(encryption), "anders", compression},
                              {"plain.txt", "offen", ZIP_EM_NONE, nullptr, compression}});
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    QVERIFY(zip.IsEncrypted(0));
    zip.Password = "falsch";
    QStringList answers = {"auch falsch", "geheim", "geheim"};
    QList<int> asked;
    zip.OnBadPassword = [&](TVCLUnZip &, int index, QString &newPassword) {
      asked << index;
      newPassword = answers.takeFirst();
    };
    int crcReports = 0;
    zip.OnBadCRC = [&](TVCLUnZip &, uint32_t, uint32_t, int) { ++crcReports; };
    QCOMPARE(zip.Extract(), 2);
    QCOMPARE(asked, (QList<int>{0, 0, 1}));
    QCOMPARE(zip.Password, QStringLiteral("geheim"));
    QCOMPARE(crcReports, 0);
    QVERIFY(ReadAll(dir + "/out/one.txt") == text);
    QCOMPARE(FilesBelow(dir + "/out"), (QStringList{"one.txt", "plain.txt"}));
    QCOMPARE(zip.Results[1].outcome, TVCLUnZip::Outcome::BadPassword);
  }

  // About one wrong password in 256 passes the header check; the entry's
  // data or checksum error then counts as a bad password, not as damage.
  void wrongPasswordPassingTheCheck_data() {
    QTest::addColumn<int>("compression");
    QTest::newRow("deflated") << int(ZIP_CM_DEFLATE);
    QTest::newRow("stored") << int(ZIP_CM_STORE);
  }
  void wrongPasswordPassingTheCheck() {
    QFETCH(int, compression);
    const QString dir = NewCase();
    QDir().mkpath(dir);
    const QString archive = dir + "/secret.zip";
    const QByteArray text = TextBytes(5000, 2);
    WriteWithLibzip(archive, {{"one.txt", text, ZIP_EM_TRAD_PKWARE, "geheim", compression}});
    QString passing;
    {
      zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
      for (int i = 0; i < 20000 && passing.isEmpty(); ++i) {
        const QByteArray guess = "p" + QByteArray::number(i);
        if (zip_file_t *zf = zip_fopen_index_encrypted(za, 0, 0, guess.constData())) {
          zip_fclose(zf);
          passing = QString::fromLatin1(guess);
        }
      }
      zip_discard(za);
    }
    QVERIFY(!passing.isEmpty());
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    zip.Password = passing;
    QList<int> asked;
    zip.OnBadPassword = [&](TVCLUnZip &, int index, QString &newPassword) {
      asked << index;
      newPassword = "geheim";
    };
    int crcReports = 0;
    zip.OnBadCRC = [&](TVCLUnZip &, uint32_t, uint32_t, int) { ++crcReports; };
    QCOMPARE(zip.Extract(), 1);
    QCOMPARE(asked, QList<int>{0});
    QCOMPARE(crcReports, 0);
    QVERIFY(ReadAll(dir + "/out/one.txt") == text);
  }

  // Every AES entry carries an authentication code over its encrypted data:
  // a changed byte is a damaged entry, stored or deflated, with or without a
  // checksum. Without a password the entry asks for one, it is not damaged.
  void aesEntries_data() {
    QTest::addColumn<int>("encryption");
    QTest::addColumn<int>("compression");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("tampered");
    QTest::addColumn<int>("outcome");
    const int written = int(TVCLUnZip::Outcome::Written), damaged = int(TVCLUnZip::Outcome::Damaged);
    QTest::newRow("deflated tampered") << int(ZIP_EM_AES_256) << int(ZIP_CM_DEFLATE) << "geheim" << true << damaged;
    QTest::newRow("stored tampered") << int(ZIP_EM_AES_256) << int(ZIP_CM_STORE) << "geheim" << true << damaged;
    QTest::newRow("AES-128 stored tampered") << int(ZIP_EM_AES_128) << int(ZIP_CM_STORE) << "geheim" << true << damaged;
    QTest::newRow("AES-192 stored intact") << int(ZIP_EM_AES_192) << int(ZIP_CM_STORE) << "geheim" << false << written;
    QTest::newRow("stored, no password") << int(ZIP_EM_AES_256) << int(ZIP_CM_STORE) << "" << false
                                         << int(TVCLUnZip::Outcome::BadPassword);
    QTest::newRow("deflated, no password")
        << int(ZIP_EM_AES_256) << int(ZIP_CM_DEFLATE) << "" << false << int(TVCLUnZip::Outcome::BadPassword);
  }
  void aesEntries() {
    QFETCH(int, encryption);
    QFETCH(int, compression);
    QFETCH(QString, password);
    QFETCH(bool, tampered);
    QFETCH(int, outcome);
    const QString dir = NewCase();
    QDir().mkpath(dir);
    const QString archive = dir + "/aes.zip";
    const QByteArray content = TextBytes(3000, 5);
    WriteWithLibzip(archive, {{"a.bin", content, uint16_t(encryption), "geheim", compression}});
    if (tampered) {
      QByteArray bytes = ReadAll(archive);
      const int nameLen = uint8_t(bytes[26]) | uint8_t(bytes[27]) << 8;
      const int extraLen = uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8;
      bytes[30 + nameLen + extraLen + 18 + 100] ^= 0x55;
      WriteFixture(dir, "aes.zip", bytes);
    }
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    zip.Password = password;
    QList<int> asked;
    zip.OnBadPassword = [&](TVCLUnZip &, int index, QString &) { asked << index; };
    int reports = 0;
    zip.OnBadCRC = [&](TVCLUnZip &, uint32_t, uint32_t, int) { ++reports; };
    zip.Extract();
    QCOMPARE(int(zip.Results.at(0).outcome), outcome);
    QCOMPARE(reports, outcome == int(TVCLUnZip::Outcome::Damaged) ? 1 : 0);
    QCOMPARE(asked, password.isEmpty() ? QList<int>{0} : QList<int>{});
    if (outcome == int(TVCLUnZip::Outcome::Written))
      QVERIFY(ReadAll(dir + "/out/a.bin") == content);
    else
      QCOMPARE(FilesBelow(dir + "/out"), QStringList());
  }

  void splitArchive() {
    TestEnvironment env;
    const QString dir = NewCase();
    const QByteArray big = TextBytes(9000, 5);
    const QList<QByteArray> parts =
        BuildSplitZip({Stored("first.txt", big), Deflated("sub/second.txt", big), Stored("third.txt", "3")}, 4000);
    QVERIFY(parts.size() >= 3);
    QString archive;
    for (int k = 0; k < parts.size(); ++k) {
      const bool last = k == parts.size() - 1;
      // Part two lies elsewhere, as on another disc; letter case differs too.
      const QString folder = k == 1 ? dir + "/disc2" : dir;
      const QString name = last ? "SET.ZIP" : QStringLiteral("set.z%1").arg(k + 1, 2, 10, QLatin1Char('0'));
      const QString path = WriteFixture(folder, name, parts[k]);
      if (last)
        archive = path;
    }
    TVCLUnZip zip;
    zip.SetZipName(archive);
    env.prompts.ExpectFolder(std::nullopt);
    QVERIFY_THROWS_EXCEPTION(LumarixError, zip.ReadDirectory());
    QVERIFY(env.prompts.shown.at(0).title.contains("set.z02", Qt::CaseInsensitive));
    env.prompts.ExpectFolder(dir + "/disc2");
    Prepare(zip, archive, dir + "/out");
    QCOMPARE(zip.Count(), 3);
    QCOMPARE(zip.Extract(), 3);
    QVERIFY(ReadAll(dir + "/out/first.txt") == big);
    QVERIFY(ReadAll(dir + "/out/sub/second.txt") == big);
    QCOMPARE(ReadAll(dir + "/out/third.txt"), QByteArray("3"));
  }

  // Writers switch to zip64 records when a split archive grows large: the
  // directory is then found through the zip64 end record, and each entry's
  // disk and offset stand in its zip64 extra field. An archive named without
  // its folder finds its parts in the current folder.
  void splitArchiveVariants_data() {
    QTest::addColumn<bool>("zip64");
    QTest::addColumn<bool>("relativeName");
    QTest::newRow("zip64 directory") << true << false;
    QTest::newRow("named without its folder") << false << true;
    QTest::newRow("zip64, named without its folder") << true << true;
  }
  void splitArchiveVariants() {
    QFETCH(bool, zip64);
    QFETCH(bool, relativeName);
    TestEnvironment env; // no question: every part is there
    const QString dir = NewCase();
    const QByteArray big = TextBytes(9000, 6);
    const QList<QByteArray> parts = BuildSplitZip(
        {Stored("first.txt", big), Deflated("sub/second.txt", big), Stored("third.txt", "3")}, 4000, zip64);
    QVERIFY(parts.size() >= 3);
    for (int k = 0; k + 1 < parts.size(); ++k)
      WriteFixture(dir, QStringLiteral("set.z%1").arg(k + 1, 2, 10, QLatin1Char('0')), parts[k]);
    const QString archive = WriteFixture(dir, "set.zip", parts.last());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    TVCLUnZip zip;
    Prepare(zip, relativeName ? QStringLiteral("set.zip") : archive, dir + "/out");
    QDir::setCurrent(previous);
    QCOMPARE(zip.Count(), 3);
    QCOMPARE(zip.FullName(1), QStringLiteral("sub/second.txt"));
    QCOMPARE(zip.Extract(), 3);
    QVERIFY(ReadAll(dir + "/out/first.txt") == big);
    QVERIFY(ReadAll(dir + "/out/sub/second.txt") == big);
    QCOMPARE(ReadAll(dir + "/out/third.txt"), QByteArray("3"));
    QCOMPARE(env.prompts.shown.size(), 0);
  }

  // A cancel request stops at the next progress step; the entry being
  // written leaves no file, not even a temporary one, and the old file stays.
  void cancelLeavesNoHalfFile() {
    const QString dir = NewCase();
    const QString archive = WriteZip(
        dir, {Stored("first.txt", "done"), Deflated("big.bin", RandomBytes(3000000, 1)), Stored("last.txt", "never")});
    WriteFixture(dir, "out/big.bin", "old");
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    zip.OnTotalPercentDone = [&](TVCLUnZip &z, int percent) {
      if (percent > 10)
        z.Cancel();
    };
    QVERIFY_THROWS_EXCEPTION(LumarixError, zip.Extract());
    QCOMPARE(FilesBelow(dir + "/out"), (QStringList{"big.bin", "first.txt"}));
    QCOMPARE(ReadAll(dir + "/out/big.bin"), QByteArray("old"));
  }

  void startEventCanSkipAndShowsTarget() {
    const QString dir = NewCase();
    const QString archive = WriteZip(dir, {Stored("a.txt", "a"), Stored("sub/b.txt", "b")});
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    QStringList names;
    QList<int> percents;
    zip.OnStartUnZip = [&](TVCLUnZip &, int index, QString &fName, bool &skip) {
      names << fName;
      skip = index == 0;
    };
    zip.OnTotalPercentDone = [&](TVCLUnZip &, int percent) { percents << percent; };
    QCOMPARE(zip.Extract(), 1);
    QCOMPARE(names, (QStringList{dir + "/out/a.txt", dir + "/out/sub/b.txt"}));
    QCOMPARE(percents.last(), 100);
    QCOMPARE(FilesBelow(dir + "/out"), QStringList{"sub/b.txt"});
  }

  // Targets are found whatever their letter case, like every other path of
  // the program; two entries differing only in case give one file.
  void existingFileFoundWhateverItsCase() {
    const QString dir = NewCase();
    WriteFixture(dir, "out/Docs/Liesmich.TXT", "alt");
    const QString archive =
        WriteZip(dir, {Stored("DOCS/LIESMICH.txt", "neu"), Stored("docs/neu.txt", "1"), Stored("DOCS/NEU.TXT", "2")});
    TVCLUnZip zip;
    Prepare(zip, archive, dir + "/out");
    QCOMPARE(zip.Extract(), 3);
    QCOMPARE(FilesBelow(dir + "/out"), (QStringList{"Docs/Liesmich.TXT", "Docs/neu.txt"}));
    QCOMPARE(ReadAll(dir + "/out/Docs/Liesmich.TXT"), QByteArray("neu"));
    QCOMPARE(ReadAll(dir + "/out/Docs/neu.txt"), QByteArray("2"));
  }

  // Worker threads decompress ahead, but what the caller sees must not
  // change: the same files, events in the same order, the same answers
  // asked for, the same outcomes and count as on the calling thread alone.
  // Nor may the way files are made: unnamed and linked, or named and renamed.
  void threadedMatchesSequential_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("recreateDirs");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("prompts");
    QTest::newRow("prompt, with folders")
        << int(TUZOverwriteMode::Prompt) << true
        << QStringList{"teil1/kap1/datei1.txt", "teil3/kap1/datei8.txt", "teil0/kap1/datei15.txt"} << 3;
    QTest::newRow("prompt, flat (a later entry of the same name)")
        << int(TUZOverwriteMode::Prompt) << false << QStringList{"datei1.txt"} << 2;
    QTest::newRow("never, flat") << int(TUZOverwriteMode::Never) << false << QStringList{"datei1.txt", "datei8.txt"}
                                 << 0;
    QTest::newRow("always, flat") << int(TUZOverwriteMode::Always) << false << QStringList{"datei1.txt"} << 0;
  }
  void threadedMatchesSequential() {
    QFETCH(int, mode);
    QFETCH(bool, recreateDirs);
    QFETCH(QStringList, existing);
    QFETCH(int, prompts);
    TestEnvironment env;
    const QString dir = NewCase();
    QList<FixtureEntry> entries;
    for (int k = 0; k < 140; ++k) {
      const QByteArray name = QStringLiteral("teil%1/kap%2/datei%3.txt").arg(k % 5).arg(k % 7).arg(k).toUtf8();
      const QByteArray content =
          k % 9 == 4 ? RandomBytes(1000 + 300 * k, uint32_t(k)) : TextBytes(500 + 211 * k, uint32_t(k));
      switch (k % 8) {
      case 0: entries << Stored(name, content); break;
      case 1: entries << Encoded(name, content, 1, ShrinkEncode(content)); break;
      case 2: entries << Encoded(name, content, uint16_t(2 + k % 4), ReduceEncode(content, 1 + k % 4)); break;
      case 3: {
        const uint16_t flags = uint16_t((k % 4) * 2); // both dictionary sizes, with and without literal tree
        entries << Encoded(name, content, 6, ImplodeEncode(content, flags & 2, flags & 4), flags);
        break;
      }
      case 4: entries << Encoded(name, content, 9, Deflate64Encode(content, {})); break;
      default: entries << Deflated(name, content); break;
      }
    }
    entries[20].crc ^= 1;                                 // a checksum error
    entries[33].raw.truncate(entries[33].raw.size() / 2); // damaged data
    entries.insert(50, Folder("leer/"));
    entries << Stored("../../boese.txt", "innen") << Stored("a/gleich.txt", "erste")
            << Stored("b/gleich.txt", "zweite");

    const QString archive = WriteZip(dir, entries);
    struct Run {
      int written = 0;
      QStringList log, results;
      QMap<QString, QByteArray> files;
    };
    auto run = [&](int threads, bool unnamed, const QString &out, Run &r) {
      for (const QString &name : existing) {
        QFile old(WriteFixture(out, name, "alt"));
        QVERIFY(old.open(QIODevice::ReadWrite) &&
                old.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5)), QFileDevice::FileModificationTime));
      }
      env.prompts.shown.clear();
      for (int p = 0; p < prompts; ++p)
        env.prompts.ExpectMessage(p % 2 ? Prompts::Answer::No : Prompts::Answer::Yes);
      TVCLUnZip zip;
      Prepare(zip, archive, out);
      zip.Threads = threads;
      zip.UnnamedFiles = unnamed;
      zip.OverwriteMode = TUZOverwriteMode(mode);
      zip.RecreateDirs = recreateDirs;
      int lastPercent = -1;
      zip.OnStartUnZip = [&](TVCLUnZip &, int index, QString &fName, bool &skip) {
        r.log << QStringLiteral("start %1 %2 after %3 questions")
                     .arg(index)
                     .arg(QDir(out).relativeFilePath(fName))
                     .arg(env.prompts.shown.size());
        skip = index % 11 == 5;
      };
      zip.OnBadCRC = [&](TVCLUnZip &, uint32_t calc, uint32_t stored, int index) {
        r.log << QStringLiteral("crc %1 %2 %3").arg(index).arg(calc).arg(stored);
      };
      zip.OnTotalPercentDone = [&](TVCLUnZip &, int percent) {
        QVERIFY(percent > lastPercent);
        lastPercent = percent;
      };
      r.written = zip.Extract();
      r.log << env.prompts.Texts();
      QCOMPARE(lastPercent, 100);
      QVERIFY(env.prompts.queue.isEmpty());
      for (const TVCLUnZip::EntryResult &e : zip.Results)
        r.results << QStringLiteral("%1 %2 %3")
                         .arg(e.index)
                         .arg(int(e.outcome))
                         .arg(e.target.isEmpty() ? QString() : QDir(out).relativeFilePath(e.target));
      for (const QString &name : FilesBelow(out))
        r.files.insert(name, ReadAll(out + "/" + name) + "@" +
                                 QFileInfo(out + "/" + name).lastModified().toString(Qt::ISODate).toUtf8());
    };
    Run alone, threaded, threadedNamed;
    run(1, false, dir + "/alone", alone);
    run(4, true, dir + "/threaded", threaded);
    run(4, false, dir + "/named", threadedNamed);
    if (QTest::currentTestFailed())
      return;
    for (const Run *other : {&threaded, &threadedNamed}) {
      QCOMPARE(other->log, alone.log);
      QCOMPARE(other->results, alone.results);
      QCOMPARE(other->written, alone.written);
      QCOMPARE(other->files.keys(), alone.files.keys());
      QVERIFY(other->files == alone.files);
    }
    // The cases are really there: a checksum error, damage, questions, skips.
    QVERIFY(alone.log.filter(QRegularExpression("^crc ")).size() >= 2);
    QCOMPARE(env.prompts.shown.size(), prompts);
    QVERIFY(alone.written > 100);
  }

  // Cancelled while the workers are ahead: the temporary files of every
  // entry not yet in place are gone, the files in place are whole, and an
  // old file whose turn never came is untouched. Unnamed files are seen as
  // open descriptors, named ones as hidden files.
  void threadedCancelLeavesNoTemporaryFiles_data() {
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed files") << true;
    QTest::newRow("hidden names and rename") << false;
  }
  void threadedCancelLeavesNoTemporaryFiles() {
    QFETCH(bool, unnamed);
    const QString dir = NewCase();
    QList<FixtureEntry> entries;
    QMap<QString, QByteArray> contents;
    for (int k = 0; k < 120; ++k) {
      const QString name = QStringLiteral("d%1/f%2.txt").arg(k % 6).arg(k);
      contents.insert(name, TextBytes(20000 + 997 * k, uint32_t(k)));
      entries << Deflated(name.toUtf8(), contents[name]);
    }
    const QString archive = WriteZip(dir, entries);
    const QString out = dir + "/out";
    WriteFixture(out, "d5/f119.txt", "alt");
    TVCLUnZip zip;
    Prepare(zip, archive, out);
    zip.Threads = 4;
    zip.UnnamedFiles = unnamed;
    auto pending = [&] {
      QDirIterator it(out, {".lumarix-*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      int n = 0;
      for (; it.hasNext(); it.next())
        ++n;
      const QString outPath = QFileInfo(out).canonicalFilePath() + "/";
      for (const QString &fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System))
        if (QFile::symLinkTarget("/proc/self/fd/" + fd).startsWith(outPath))
          ++n;
      return n;
    };
    int pendingAtCancel = 0;
    zip.OnTotalPercentDone = [&](TVCLUnZip &z, int percent) {
      if (percent >= 40 && !pendingAtCancel) {
        pendingAtCancel = pending();
        z.Cancel();
      }
    };
    QVERIFY_THROWS_EXCEPTION(LumarixError, zip.Extract());
    QVERIFY(pendingAtCancel > 0);
    QCOMPARE(pending(), 0);
    const QStringList files = FilesBelow(out);
    QVERIFY(files.size() > 1 && files.size() < entries.size());
    for (const QString &name : files)
      QVERIFY2(ReadAll(out + "/" + name) == (name == "d5/f119.txt" ? QByteArray("alt") : contents[name]),
               qPrintable(name));
  }

  void destDirDropsOneSeparator() {
    TVCLUnZip zip;
    zip.SetDestDir("/tmp/x/");
    QCOMPARE(zip.DestDir(), QStringLiteral("/tmp/x"));
    zip.SetDestDir("/");
    QCOMPARE(zip.DestDir(), QStringLiteral("/"));
  }
};

QTEST_MAIN(TestZipEngine)
#include "tst_zipengine.moc"
