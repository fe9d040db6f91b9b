// The extraction dialog on archives made in the test: the list, the button
// extraction with its options, the double-click, and its messages.

#include "TestSupport.h"
#include "UNZIP/Unzipd.h"
#include "UNZIP/uzOpt.h"
#include "ZipFixture.h"
#include "links/Global.h"
#include "platform/Files.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

class TestUnzipDialog : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;
  int serial = 0;
  QString dir, out;

  void Archive(const QList<FixtureEntry> &entries) { ArchiveFile = WriteFixture(dir, "Daten.zip", BuildZip(entries)); }
  // Answers the options dialog with Ok as soon as it is shown.
  static void OkSoon(TUnzipOptionDlg &options) { QTimer::singleShot(0, options.OkBtn, &QPushButton::click); }
  static void SelectRows(TUnzipDialog &dlg, const QList<int> &rows) {
    dlg.ZIPView->clearSelection();
    for (int r : rows)
      dlg.ZIPView->selectionModel()->select(dlg.ZIPView->model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QStringList Written() const {
    QStringList files;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      files << QDir(out).relativeFilePath(it.next());
    files.sort();
    return files;
  }

private slots:
  void init() {
    dir = tmp.filePath(QString::number(++serial));
    out = dir + "/work";
    QDir().mkpath(out);
    WorkFolder = out + "/";
    ArchiveFile.clear();
  }

  void listing() {
    Archive({Stored("readme.txt", "hello"), Deflated("docs/handbuch.htm", QByteArray(500, 'h')), Folder("leer/")});
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    QCOMPARE(dlg.windowTitle(), UpperCaseAZ(ArchiveFile));
    QCOMPARE(dlg.size(), QSize(632, 322));
    QCOMPARE(dlg.ZIPView->rowCount(), 3);
    QCOMPARE(dlg.ZIPView->height(), 283);
    const QStringList headings = {"Name", "Datum / Zeit", "gepackt", "entpackt", "Methode", "Ordner"};
    const QList<int> widths = {120, 100, 75, 75, 90, 480};
    for (int c = 0; c < 6; ++c) {
      QCOMPARE(dlg.ZIPView->horizontalHeaderItem(c)->text(), headings[c]);
      QCOMPARE(dlg.ZIPView->columnWidth(c), widths[c]);
    }
    auto text = [&](int r, int c) { return dlg.ZIPView->item(r, c)->text(); };
    QCOMPARE(text(1, 0), QStringLiteral("handbuch.htm"));
    QCOMPARE(text(1, 1), TUnzipDialog::FormatEntryDate(QDateTime(QDate(2002, 6, 19), QTime(22, 22)),
                                                       TUnzipDialog::SystemDateSeparator()));
    QCOMPARE(text(1, 3), QStringLiteral("500"));
    QVERIFY(dlg.ZIPView->item(1, 3)->textAlignment() & Qt::AlignRight);
    QCOMPARE(text(1, 4), QStringLiteral("DEF"));
    QCOMPARE(text(1, 5), QStringLiteral("docs/"));
    QCOMPARE(text(0, 4), QStringLiteral("STOR"));
    QCOMPARE(text(0, 5), QString());
    QCOMPARE(text(2, 0), QString());
  }

  void dateFormat_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("shown");
    QTest::newRow("point") << QDateTime(QDate(2001, 12, 31), QTime(23, 59)) << "."
                           << "12.31.01 23:59";
    QTest::newRow("slash") << QDateTime(QDate(2002, 6, 19), QTime(22, 22)) << "/"
                           << "06/19/02 22:22";
    QTest::newRow("minus, morning") << QDateTime(QDate(1999, 1, 2), QTime(7, 5)) << "-"
                                    << "01-02-99 07:05";
  }
  void dateFormat() {
    QFETCH(QDateTime, time);
    QFETCH(QString, separator);
    QFETCH(QString, shown);
    QCOMPARE(TUnzipDialog::FormatEntryDate(time, separator.at(0)), shown);
  }

  void emptyArchiveAndNoArchive() {
    TUnzipOptionDlg options;
    TUnzipDialog none(nullptr, &options);
    none.FormShow();
    QCOMPARE(none.ZIPView->rowCount(), 0);
    Archive({});
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    dlg.MarkAllBtnClick();
    QCOMPARE(dlg.ZIPView->selectionModel()->selectedRows().size(), 0);
    options.SetItemIndex(0);
    OkSoon(options);
    dlg.UnzipBtnClick();
    QCOMPARE(Written(), QStringList());
  }

  void unreadableArchiveIsReported() {
    TestEnvironment env;
    ArchiveFile = WriteFixture(dir, "kaputt.zip", "this is no archive");
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    env.prompts.ExpectMessage();
    dlg.FormShow();
    QVERIFY(env.prompts.Texts().value(0).contains("kaputt.zip"));
    QCOMPARE(dlg.ZIPView->rowCount(), 0);
  }

  void buttonExtraction_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("withPaths");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("marked rows") << 0 << "" << true << QStringList{"sub/b.txt"};
    QTest::newRow("all with paths") << 1 << "" << true << QStringList{"a.htm", "sub/b.txt", "sub/c.gif"};
    QTest::newRow("all flat") << 1 << "" << false << QStringList{"a.htm", "b.txt", "c.gif"};
    QTest::newRow("mask in capitals") << 2 << "*.TXT" << true << QStringList{"sub/b.txt"};
  }
  void buttonExtraction() {
    QFETCH(int, item);
    QFETCH(QString, mask);
    QFETCH(bool, withPaths);
    QFETCH(QStringList, written);
    Archive({Stored("a.htm", "<p>"), Deflated("sub/b.txt", "text"), Stored("sub/c.gif", "GIF")});
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    SelectRows(dlg, {1});
    options.SetItemIndex(item);
    options.MaskTxt->setText(mask);
    options.Path->setChecked(withPaths);
    OkSoon(options);
    dlg.UnzipBtnClick();
    QCOMPARE(Written(), written);
    QCOMPARE(dlg.ProgressBar->value(), 100);
    QCOMPARE(dlg.Src->text(), "Von " + ArchiveFile);
    QCOMPARE(dlg.Dest->text(), "Nach " + out); // without the trailing separator
    QVERIFY(dlg.FileText->text().startsWith(out + "/"));
    QCOMPARE(dlg.ZIPView->height(), 283);
    QVERIFY(dlg.UnzipBtn->isEnabled() && dlg.MarkAllBtn->isEnabled() && dlg.ZIPView->isEnabled());
  }

  void optionsCancelledChangesNothing() {
    Archive({Stored("a.txt", "a")});
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    QTimer::singleShot(0, options.CancelBtn, &QPushButton::click);
    dlg.UnzipBtnClick();
    QCOMPARE(Written(), QStringList());
    QCOMPARE(dlg.ZIPView->height(), 283);
    QVERIFY(dlg.UnzipBtn->isEnabled());
    QCOMPARE(dlg.Src->text(), QString());
  }

  void overwriteOffAsksPerExistingFile() {
    TestEnvironment env;
    Archive({Stored("a.txt", "neu"), Stored("b.txt", "neu")});
    WriteFixture(out, "a.txt", "alt");
    WriteFixture(out, "b.txt", "alt");
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    options.Overwrite->setChecked(false);
    env.prompts.ExpectMessage(Prompts::Answer::No);
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    OkSoon(options);
    dlg.UnzipBtnClick();
    QCOMPARE(env.prompts.Texts(), (QStringList{"Replace existing file a.txt?", "Replace existing file b.txt?"}));
    QCOMPARE(ReadAll(out + "/a.txt"), QByteArray("alt"));
    QCOMPARE(ReadAll(out + "/b.txt"), QByteArray("neu"));
  }

  void badCrcMessage() {
    TestEnvironment env;
    FixtureEntry bad = Stored("bad.txt", "damaged");
    bad.crc ^= 1;
    Archive({bad, Stored("good.txt", "fine")});
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    env.prompts.ExpectMessage();
    OkSoon(options);
    dlg.UnzipBtnClick();
    QCOMPARE(env.prompts.Texts(), QStringList{"CRC-Fehler in Datei!"});
    QCOMPARE(Written(), QStringList{"good.txt"});
  }

  // The options' password is wrong: the box asks, naming the entry and
  // offering the current password; a cancelled box gives the entry up.
  void passwordBox() {
    TestEnvironment env;
    ArchiveFile = dir + "/geheim.zip";
    {
      int error = 0;
      zip_t *za = zip_open(QFile::encodeName(ArchiveFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
      QVERIFY(za);
      static const char one[] = "erste Datei", two[] = "zweite Datei";
      zip_int64_t i = zip_file_add(za, "eins.txt", zip_source_buffer(za, one, sizeof one - 1, 0), 0);
      zip_file_set_encryption(za, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, "richtig");
      i = zip_file_add(za, "zwei.txt", zip_source_buffer(za, two, sizeof two - 1, 0), 0);
      zip_file_set_encryption(za, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, "anders");
      QCOMPARE(zip_close(za), 0);
    }
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    options.Pw->setChecked(true);
    options.PasswordTxt->setText("falsch");
    env.prompts.ExpectInput(QStringLiteral("richtig"));
    env.prompts.ExpectInput(std::nullopt);
    OkSoon(options);
    dlg.UnzipBtnClick();
    QCOMPARE(env.prompts.shown.size(), 2);
    QCOMPARE(env.prompts.shown[0].title, QStringLiteral("Paßworteingabe"));
    QCOMPARE(env.prompts.Texts(), (QStringList{"Für Datei: eins.txt", "Für Datei: zwei.txt"}));
    QCOMPARE(Written(), QStringList{"eins.txt"});
    QCOMPARE(dlg.Zip.Password, QStringLiteral("richtig"));
  }

  void doubleClick() {
    TestEnvironment env;
    Archive({Stored("a.txt", "a"), Deflated("sub/bild.gif", "GIF89a"), Folder("sub/")});
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    SelectRows(dlg, {1});
    dlg.ZIPViewDblClick();
    // Only that entry, without its folder, into WorkFolder, then opened.
    QCOMPARE(Written(), QStringList{"bild.gif"});
    QCOMPARE(env.launcher.opened, QStringList{out + "/bild.gif"});

    SelectRows(dlg, {0, 1});
    env.prompts.ExpectMessage();
    dlg.ZIPViewDblClick();
    QCOMPARE(env.prompts.Texts().last(), QStringLiteral("Bitte nur eine Datei markieren!"));

    SelectRows(dlg, {2});
    env.prompts.ExpectMessage();
    dlg.ZIPViewDblClick();
    QCOMPARE(env.prompts.Texts().last(), QStringLiteral("Datei konnte nicht entpackt werden!"));

    SelectRows(dlg, {});
    dlg.ZIPViewDblClick();
    QCOMPARE(env.prompts.shown.size(), 2);
    QCOMPARE(env.launcher.opened.size(), 1);
  }

  // A folder chosen in the options is the next double-click's target.
  void doubleClickAfterChoosingFolder() {
    TestEnvironment env;
    Archive({Stored("x.txt", "x")});
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    const QString other = dir + "/anders";
    env.prompts.ExpectFolder(other);
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    QTimer::singleShot(0, &options, [&] {
      options.Button1Click();
      options.CancelBtn->click();
    });
    dlg.UnzipBtnClick();
    QCOMPARE(WorkFolder, other + "/");
    SelectRows(dlg, {0});
    dlg.ZIPViewDblClick();
    QCOMPARE(env.launcher.opened, QStringList{other + "/x.txt"});
  }

  // A damaged entry never opens an older file of the same name.
  void doubleClickOnDamagedEntry() {
    TestEnvironment env;
    FixtureEntry bad = Stored("alt.txt", "neu");
    bad.crc ^= 1;
    Archive({bad});
    WriteFixture(out, "alt.txt", "alt");
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    SelectRows(dlg, {0});
    env.prompts.ExpectMessage();
    env.prompts.ExpectMessage();
    dlg.ZIPViewDblClick();
    QCOMPARE(env.prompts.Texts(), (QStringList{"CRC-Fehler in Datei!", "Datei konnte nicht entpackt werden!"}));
    QVERIFY(env.launcher.opened.isEmpty());
    QCOMPARE(ReadAll(out + "/alt.txt"), QByteArray("alt"));
  }

  // "Schließen" during an extraction stops it; the stop is reported, the
  // dialog closes, and the entry being written leaves nothing behind.
  void closeDuringExtraction() {
    TestEnvironment env;
    Archive({Stored("klein.txt", "k"), Stored("gross.bin", RandomBytes(4000000, 3)), Stored("spaet.txt", "s")});
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    bool clicked = false;
    dlg.Zip.ProcessMessages = [&] {
      if (!clicked && dlg.FileText->text().endsWith("gross.bin")) {
        clicked = true;
        dlg.CloseBtn->click();
      }
    };
    env.prompts.ExpectMessage();
    OkSoon(options);
    dlg.UnzipBtnClick();
    QVERIFY(clicked);
    QCOMPARE(env.prompts.Texts(), QStringList{"Das Entpacken wurde abgebrochen."});
    QCOMPARE(dlg.result(), 2);
    QCOMPARE(Written(), QStringList{"klein.txt"});
    QCOMPARE(dlg.ZIPView->height(), 213); // the error left the progress row showing
    QVERIFY(!dlg.UnzipBtn->isEnabled());
  }

  void markAll() {
    Archive({Stored("a", "a"), Stored("b", "b"), Stored("c", "c")});
    TUnzipOptionDlg options;
    TUnzipDialog dlg(nullptr, &options);
    dlg.FormShow();
    dlg.MarkAllBtnClick();
    QCOMPARE(dlg.ZIPView->selectionModel()->selectedRows().size(), 3);
  }
};

QTEST_MAIN(TestUnzipDialog)
#include "tst_unzipdialog.moc"
