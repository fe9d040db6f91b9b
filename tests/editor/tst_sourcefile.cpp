// Reading and writing pages in the source editor: what reaches the disc.

#include "TestSupport.h"
#include "editor/SourceFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

class TestSourceFile : public QObject {
  Q_OBJECT

private:
  static QStringList FolderEntries(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }

private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  }

  // old: the file on disc before (null: none); text: what the editor saves
  // (null: the loaded text unchanged); written: the file afterwards.
  void save_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    const QString unchanged;

    QTest::newRow("the seven umlauts become entities")
        << QByteArray() << QStringLiteral("Größe: ÄÖÜ äöü ß.")
        << QByteArray("Gr&ouml;&szlig;e: &Auml;&Ouml;&Uuml; &auml;&ouml;&uuml; &szlig;.");
    QTest::newRow("other Latin-1 letters stay single bytes")
        << QByteArray() << QStringLiteral("é à ñ Ø ÿ") << QByteArray("\xE9 \xE0 \xF1 \xD8 \xFF");
    QTest::newRow("characters outside the code page as references")
        << QByteArray() << QStringLiteral("€ → ♥ Ω 😀 „x“")
        << QByteArray("\x80 &#8594; &#9829; &#937; &#128512; \x84x\x93");
    QTest::newRow("an empty text leaves the file")
        << QByteArray("<P>alt</P>\r\n") << QString("") << QByteArray("<P>alt</P>\r\n");
    QTest::newRow("undefined bytes round trip") << QByteArray("a\x81 b\x8D c\x8F d\x90 e\x9D \x80\x9F\r\n") << unchanged
                                                << QByteArray("a\x81 b\x8D c\x8F d\x90 e\x9D \x80\x9F\r\n");
    QTest::newRow("entities stay entities")
        << QByteArray("&ouml; &#8364;") << unchanged << QByteArray("&ouml; &#8364;");
    QTest::newRow("umlaut bytes of a Windows page become entities")
        << QByteArray("<P>Gr\xF6\xDF"
                      "e</P>")
        << unchanged << QByteArray("<P>Gr&ouml;&szlig;e</P>");
    QTest::newRow("CR LF stays") << QByteArray("a\r\nb\r\n\r\n") << unchanged << QByteArray("a\r\nb\r\n\r\n");
    QTest::newRow("LF stays") << QByteArray("a\nb\n\n") << unchanged << QByteArray("a\nb\n\n");
    QTest::newRow("mixed and lone CR stay") << QByteArray("a\r\nb\nc\rd") << unchanged << QByteArray("a\r\nb\nc\rd");
    // U+0100 starts with 0xC4, the byte of "Ä" in the Windows code page.
    QTest::newRow("UTF-8 page round trips")
        << QByteArray("<P>\xC4\x80 \xC4\x8D \xE2\x82\xAC \xE6\x97\xA5 \xF0\x9F\x98\x80</P>\n") << unchanged
        << QByteArray("<P>\xC4\x80 \xC4\x8D \xE2\x82\xAC \xE6\x97\xA5 \xF0\x9F\x98\x80</P>\n");
    QTest::newRow("UTF-8 page with its mark round trips")
        << QByteArray("\xEF\xBB\xBF<P>\xC4\x8D</P>") << unchanged << QByteArray("\xEF\xBB\xBF<P>\xC4\x8D</P>");
    QTest::newRow("UTF-8 umlauts become entities, the rest stays UTF-8")
        << QByteArray("\xC3\xA4 \xC4\x8D") << unchanged << QByteArray("&auml; \xC4\x8D");
    QTest::newRow("edited UTF-8 page stays UTF-8")
        << QByteArray("\xC4\x8D") << QStringLiteral("čř ☃") << QByteArray("\xC4\x8D\xC5\x99 \xE2\x98\x83");
    QTest::newRow("NUL bytes round trip")
        << QByteArray("<P>a\0b</P>\r\n", 12) << unchanged << QByteArray("<P>a\0b</P>\r\n", 12);
  }

  void save() {
    QFETCH(QByteArray, old);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    SourceFile file;
    QString toSave = text;
    if (!old.isNull()) {
      WriteFixture(dir.path(), QStringLiteral("page.htm"), old);
      const QString loaded = file.Load(path);
      if (text.isNull())
        toSave = loaded;
    }
    QCOMPARE(file.Save(path, toSave), !toSave.isEmpty());
    QCOMPARE(ReadAll(path), written);
    QCOMPARE(FolderEntries(dir.path()), QStringList{QStringLiteral("page.htm")}); // no temporary file left
  }

  void formatOfTheLoadedFile() {
    SourceFile file;
    file.Decode("a\nb\n");
    QVERIFY(file.LineFeedOnly());
    QCOMPARE(file.FileEncoding(), SourceFile::Encoding::Windows1252);
    file.Decode("a\r\nb\n");
    QVERIFY(!file.LineFeedOnly());
    // Valid UTF-8 by accident is rare; Windows text with umlauts is not valid UTF-8.
    QCOMPARE(file.Decode("Gr\xF6\xDF"
                         "e"),
             QStringLiteral("Größe"));
    QCOMPARE(file.FileEncoding(), SourceFile::Encoding::Windows1252);
    QCOMPARE(file.Decode("Gr\xC3\xB6\xC3\x9F"
                         "e"),
             QStringLiteral("Größe"));
    QCOMPARE(file.FileEncoding(), SourceFile::Encoding::Utf8);
    file.Reset();
    QCOMPARE(file.Encode(QStringLiteral("č")), QByteArray("&#269;"));
  }

  // The old file goes to the trash, the new one takes its place with the old rights.
  void saveKeepsTheOldFileInTheTrash() {
    QTemporaryDir dir;
    const QString path = WriteFixture(dir.path(), QStringLiteral("index.htm"), "alt");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    SourceFile file;
    file.Load(path);
    QVERIFY(file.Save(path, QStringLiteral("neu")));
    QCOMPARE(ReadAll(path), QByteArray("neu"));
    QCOMPARE(QFile::permissions(path) & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    QCOMPARE(ReadAll(trash + "/index.htm"), QByteArray("alt"));
  }

  void savedFileDeletedWhileOpen() {
    QTemporaryDir dir;
    const QString path = WriteFixture(dir.path(), QStringLiteral("weg.htm"), "alt");
    SourceFile file;
    file.Load(path);
    QFile::remove(path);
    QVERIFY(file.Save(path, QStringLiteral("neu")));
    QCOMPARE(ReadAll(path), QByteArray("neu"));
  }

  void linkStaysALink() {
    QTemporaryDir dir;
    const QString real = WriteFixture(dir.path(), QStringLiteral("real.htm"), "alt");
    const QString link = dir.filePath(QStringLiteral("link.htm"));
    QVERIFY(QFile::link(real, link));
    QVERIFY(SourceFile().Save(link, QStringLiteral("neu")));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(real), QByteArray("neu"));
  }

  // A failed write reports the error and leaves the old file and nothing else.
  void failedWrite_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("code");
    QTest::newRow("read-only file") << "file" << 5;
    QTest::newRow("read-only folder") << "folder" << 5;
    QTest::newRow("full file system") << "full" << 101;
  }

  void failedWrite() {
    QFETCH(QString, how);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QByteArray old(4000, 'o');
    const QString path = WriteFixture(dir.path(), QStringLiteral("page.htm"), old);
    const auto perms = QFile::permissions(path);
    const auto folderPerms = QFile::permissions(dir.path());
    if (how == "file")
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (how == "folder") {
      if (::geteuid() == 0)
        QSKIP("root writes into read-only folders");
      QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // A file system that fills up after 2000 bytes.
    rlimit saved{};
    if (how == "full") {
      ::signal(SIGXFSZ, SIG_IGN);
      ::getrlimit(RLIMIT_FSIZE, &saved);
      rlimit small = saved;
      small.rlim_cur = 2000;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    int thrown = 0;
    try {
      SourceFile().Save(path, QString(8000, 'n'));
    } catch (const EInOutError &e) {
      thrown = e.ErrorCode();
    }
    if (how == "full")
      ::setrlimit(RLIMIT_FSIZE, &saved);
    QFile::setPermissions(dir.path(), folderPerms);
    QCOMPARE(thrown, code);
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(FolderEntries(dir.path()), QStringList{QStringLiteral("page.htm")});
    QFile::setPermissions(path, perms);
  }

  // Files the editor does not open, with the message the author sees.
  void refusedFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
      binary.append(char((i * 7919) % 256));
    QTest::newRow("binary") << binary << "ist keine Textdatei";
    QTest::newRow("picture")
        << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                      43)
        << "ist keine Textdatei";
    QTest::newRow("too big") << QByteArray(SourceFile::MaxFileSize + 1, 'x') << "ist zu groß für den Quelltext-Editor";
  }

  void refusedFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = WriteFixture(dir.path(), QStringLiteral("x.htm"), bytes);
    QString shown;
    try {
      SourceFile().Load(path);
    } catch (const LumarixError &e) {
      shown = e.Message();
    }
    QVERIFY2(shown.startsWith("Die Datei " + path + " " + message), qPrintable(shown));
  }

  void missingFileIsAnInOutError() {
    int code = 0;
    try {
      SourceFile().Load(QStringLiteral("/nonexistent/x.htm"));
    } catch (const EInOutError &e) {
      code = e.ErrorCode();
    }
    QCOMPARE(code, 2);
  }

  void textWithSomeControlCharactersIsText() {
    QByteArray page("<HTML>\r\n<BODY>\x0c\x1b[0m\t\x1a");
    page.append(QByteArray(200, 'x')).append('\0').append("</BODY>");
    QVERIFY(!SourceFile::LooksBinary(page));
    QVERIFY(!SourceFile::LooksBinary(QByteArray()));
  }
};

QTEST_GUILESS_MAIN(TestSourceFile)
#include "tst_sourcefile.moc"
