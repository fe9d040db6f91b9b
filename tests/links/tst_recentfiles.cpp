// The recent-files list: order and size, the menu captions, the store and the
// drop-down menu.
#include "TestSupport.h"
#include "links/RecentFiles.h"
#include "links/RecentFilesMenu.h"
#include "links/StoreSaver.h"
#include "platform/UserStore.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestRecentFiles : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> home;
  QString StoreFile() const { return home->path() + "/Quillmark/Vanto.ini"; }

private slots:
  void init() {
    home = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home->path());
  }

  void newestFirstAtMostTwenty() {
    RecentFiles list;
    for (int i = 1; i <= 25; ++i)
      list.Add(QString("/cd/seite%1.htm").arg(i));
    QStringList expected;
    for (int i = 25; i > 5; --i)
      expected << QString("/cd/seite%1.htm").arg(i);
    QCOMPARE(list.Files(), expected);

    // Opened again, in other letters: to the top, once.
    list.Add("/CD/SEITE10.HTM");
    QCOMPARE(list.Files().size(), 20);
    QCOMPARE(list.Files().first(), QString("/CD/SEITE10.HTM"));
    QCOMPARE(list.Files().count("/cd/seite10.htm"), 0);
    QCOMPARE(list.Files().at(1), QString("/cd/seite25.htm"));
    QCOMPARE(list.Files().last(), QString("/cd/seite6.htm"));
  }

  void captions_data() {
    QTest::addColumn<int>("position"); // from 1
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("caption");
    QTest::newRow("9") << 9 << "/cd/a.htm"
                       << "&9 /cd/a.htm";
    QTest::newRow("10") << 10 << "/cd/a.htm"
                        << "&0 /cd/a.htm";
    QTest::newRow("11") << 11 << "/cd/a.htm"
                        << "&A /cd/a.htm";
    QTest::newRow("36") << 36 << "/cd/a.htm"
                        << "&Z /cd/a.htm";
    QTest::newRow("37 has none") << 37 << "/cd/a.htm"
                                 << "/cd/a.htm";
    QTest::newRow("an ampersand shows as one") << 1 << "/cd/A&B.htm"
                                               << "&1 /cd/A&&B.htm";
  }
  void captions() {
    QFETCH(int, position);
    QFETCH(QString, file);
    QFETCH(QString, caption);
    QCOMPARE(RecentFiles::Caption(position - 1, file, QFontMetrics(QFont())), caption);
  }

  void longPathsFitTwoHundredPixels() {
    const QFontMetrics metrics{QFont()};
    const QString path = "/media/cdrom/Handbuecher/Kapitel eins bis zehn/Abschnitt mit langem Namen/Anhang/index.htm";
    const QString shown = RecentFiles::ElidePath(path, metrics, 200);
    QVERIFY(metrics.horizontalAdvance(shown) <= 200);
    QVERIFY2(shown.startsWith("/media/...") && shown.endsWith("/index.htm"), qPrintable(shown));
    QCOMPARE(RecentFiles::ElidePath("E:\\A.HTM", metrics, 200), QString("E:\\A.HTM"));
    const QString windows = RecentFiles::ElidePath("E:\\SETUP\\" + QString(40, 'X') + "\\INDEX.HTM", metrics, 200);
    QCOMPARE(windows, QString("E:\\...\\INDEX.HTM"));
    // A file name too long by itself is cut too.
    QVERIFY(metrics.horizontalAdvance(RecentFiles::ElidePath("/cd/" + QString(300, 'n') + ".htm", metrics, 200)) <=
            200);
  }

  void storedAsF0ToF19() {
    RecentFiles list;
    for (int i = 0; i < 22; ++i)
      list.Add(QString("/cd/%1 ä, ö;=.htm").arg(i));
    WriteFixture(home->path(), "Quillmark/Vanto.ini", "[MruList]\nMRU%20Items\\F25=/cd/veraltet.htm\n");
    {
      QSettings store(StoreFile(), QSettings::IniFormat);
      list.Write(store);
    }
    QSettings store(StoreFile(), QSettings::IniFormat);
    store.beginGroup("MruList/MRU Items");
    QStringList keys = store.childKeys();
    QCOMPARE(keys.size(), 20);
    QCOMPARE(store.value("F0").toString(), QString("/cd/21 ä, ö;=.htm"));
    QCOMPARE(store.value("F19").toString(), QString("/cd/2 ä, ö;=.htm"));
    store.endGroup();
    RecentFiles again;
    again.Read(store);
    QCOMPARE(again.Files(), list.Files());
  }

  void menuKeepsOrderWhenChosen() {
    StoreSaver saver;
    QMenu menu;
    QStringList opened;
    {
      RecentFilesMenu recent(saver);
      recent.Attach(&menu, [&opened](const QString &file) { opened << file; });
      recent.Add("/cd/eins.htm");
      recent.Add("/cd/zwei.htm");
      QStringList captions;
      for (QAction *a : menu.actions())
        captions << a->text();
      QCOMPARE(captions, QStringList({"&1 /cd/zwei.htm", "&2 /cd/eins.htm"}));
      menu.actions().at(1)->trigger();
      QCOMPARE(opened, QStringList{"/cd/eins.htm"});
      QCOMPARE(recent.List().Files(), QStringList({"/cd/zwei.htm", "/cd/eins.htm"}));
    }
    // Written at every change: a new run reads the list.
    RecentFilesMenu next(saver);
    QCOMPARE(next.List().Files(), QStringList({"/cd/zwei.htm", "/cd/eins.htm"}));
    QVERIFY(!saver.Failed());
  }
};

QTEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
