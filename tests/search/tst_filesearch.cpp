#include "search/FileSearch.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

class TestFileSearch : public QObject {
  Q_OBJECT
private slots:
  void walkOrder();
  void emptyFolder();
  void stopInsideFileFind();
  void maskSelectsEntries();
  void searchFileIsCut();
  void postedEventsAfterEveryEntry();
  void listingFromOutside();
};

namespace {
QStringList Walk(TFileSearch &fs, const QString &searchFile) {
  QStringList events;
  fs.SetSearchFile(searchFile);
  fs.OnChangeFolder = [&](const QString &f, const TSearchRec &) { events << "folder " + f; };
  fs.OnFileFind = [&](const QString &f, const TSearchRec &r) {
    events << "file " + f + r.Name + (r.Directory ? "/" : "");
  };
  fs.OnFinish = [&](TFileSearch &) { events << "finish"; };
  fs.Execute();
  return events;
}
} // namespace

void TestFileSearch::walkOrder() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "b.htm", "x");
  WriteFixture(root, "a.txt", "xyz");
  WriteFixture(root, ".hidden.htm", "");
  WriteFixture(root, "SUB.HTM/inner.htm", "");
  WriteFixture(root, "z/deep/d.htm", "");
  TFileSearch fs;
  const QStringList events = Walk(fs, root + "*.*");
  // the start folder first, matching entries (folders too) before any
  // subfolder is entered, subfolders in listing order
  const QStringList expected = {"folder " + root,
                                "file " + root + ".hidden.htm",
                                "file " + root + "SUB.HTM/",
                                "file " + root + "a.txt",
                                "file " + root + "b.htm",
                                "file " + root + "z/",
                                "folder " + root + "SUB.HTM/",
                                "file " + root + "SUB.HTM/inner.htm",
                                "folder " + root + "z/",
                                "file " + root + "z/deep/",
                                "folder " + root + "z/deep/",
                                "file " + root + "z/deep/d.htm",
                                "finish"};
  QCOMPARE(events, expected);

  fs.RecurseSubFolders = false;
  QCOMPARE(Walk(fs, root + "*.*").size(), 7);
}

void TestFileSearch::emptyFolder() {
  QTemporaryDir tmp;
  TFileSearch fs;
  TSearchRec own;
  fs.SetSearchFile(tmp.path() + "/*.*");
  int folders = 0, files = 0, finishes = 0;
  fs.OnChangeFolder = [&](const QString &, const TSearchRec &r) {
    ++folders;
    own = r;
  };
  fs.OnFileFind = [&](const QString &, const TSearchRec &) { ++files; };
  fs.OnFinish = [&](TFileSearch &) { ++finishes; };
  fs.Execute();
  QCOMPARE(folders, 1);
  QCOMPARE(files, 0);
  QCOMPARE(finishes, 1);
  // the start folder's own record
  QCOMPARE(own.Name, QFileInfo(tmp.path()).fileName());
  QVERIFY(own.Directory);
  QCOMPARE(own.Time(), QFileInfo(tmp.path()).lastModified());
  QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QCOMPARE(own.ReadOnly(), !QFileInfo(tmp.path()).isWritable()); // root may write anyway
  QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QVERIFY(!own.ReadOnly());
}

void TestFileSearch::stopInsideFileFind() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "1.htm", "");
  WriteFixture(root, "2.htm", "");
  WriteFixture(root, "sub/3.htm", "");
  TFileSearch fs;
  fs.Stop = true; // a stop before the walk has no effect on it
  QStringList seen;
  bool finished = false;
  fs.SetSearchFile(root + "*.*");
  fs.OnFileFind = [&](const QString &, const TSearchRec &r) {
    seen << r.Name;
    fs.Stop = true;
  };
  fs.OnFinish = [&](TFileSearch &) { finished = true; };
  fs.Execute();
  QCOMPARE(seen, QStringList{"1.htm"});
  QVERIFY(finished);

  // a stop from the event loop between entries (a cancel button)
  seen.clear();
  int pumps = 0;
  fs.OnFileFind = [&](const QString &, const TSearchRec &r) { seen << r.Name; };
  fs.ProcessMessages = [&] {
    if (++pumps == 2)
      fs.Stop = true;
  };
  fs.Execute();
  QCOMPARE(seen, (QStringList{"1.htm", "2.htm"}));
}

void TestFileSearch::maskSelectsEntries() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "A.HTM", "");
  WriteFixture(root, "b.htm", "");
  WriteFixture(root, "c.txt", "");
  WriteFixture(root, "d/e.htm", "");
  TFileSearch fs;
  const QStringList events = Walk(fs, root + "*.htm");
  QCOMPARE(events, (QStringList{"folder " + root, "file " + root + "A.HTM", "file " + root + "b.htm",
                                "folder " + root + "d/", "file " + root + "d/e.htm", "finish"}));
  QVERIFY(IsHtmlDocumentName("x/Y.Html"));
  QVERIFY(!IsHtmlDocumentName("a.htm.bak"));
  QVERIFY(!IsHtmlDocumentName("a.d.htm/b"));
}

void TestFileSearch::searchFileIsCut() {
  TFileSearch fs;
  fs.SetSearchFile(QString(300, 'x'));
  QCOMPARE(fs.SearchFile().size(), 255);
}

void TestFileSearch::postedEventsAfterEveryEntry() {
  // A cancel request posted while an entry is reported takes effect before the next one.
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  for (const char *name : {"1.htm", "2.htm", "3.htm", "4.htm"})
    WriteFixture(root, name, "");
  for (int stopAt : {1, 2, 3}) {
    TFileSearch fs;
    QObject context;
    QStringList seen;
    fs.SetSearchFile(root + "*.*");
    fs.OnFileFind = [&](const QString &, const TSearchRec &r) {
      seen << r.Name;
      if (seen.size() == stopAt)
        QMetaObject::invokeMethod(
            &context, [&] { fs.Stop = true; }, Qt::QueuedConnection);
    };
    fs.Execute();
    QCOMPARE(seen.size(), stopAt);
  }
}

void TestFileSearch::listingFromOutside() {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "sub/x.htm", "");
  WriteFixture(root, "link/y.htm", "");
  TFileSearch fs;
  fs.Listing = [&](const QString &folder, QList<TSearchRec> &entries) {
    if (folder != root)
      return false; // the walk lists this one itself
    TSearchRec given, sub, link;
    given.Name = "given.htm";
    sub.Name = "sub";
    sub.Directory = true;
    link.Name = "link";
    link.Directory = link.SymLink = true;
    entries = {given, sub, link};
    return true;
  };
  QCOMPARE(Walk(fs, root + "*.*"),
           (QStringList{"folder " + root, "file " + root + "given.htm", "file " + root + "sub/",
                        "file " + root + "link/", "folder " + root + "sub/", "file " + root + "sub/x.htm", "finish"}));
}

QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
