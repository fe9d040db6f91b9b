// The index builder's window and the scan search's progress window.
#include "search/CreateIDX.h"
#include "search/IndexFiles.h"
#include "search/ScanSearch.h"
#include "search/uActionDlg.h"

#include "TestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
class PlainText : public DocumentTextSource {
public:
  std::function<void(int)> during;
  int loads = 0;
  void Load(const QString &path, QString &title, QString &text) override {
    ++loads;
    if (during)
      during(loads);
    title = " Titel ";
    text = QString::fromLatin1(ReadAll(path));
  }
};
} // namespace

class TestSearchWindows : public QObject {
  Q_OBJECT
private slots:
  void builderWindow();
  void builderWindowCancel();
  void builderWindowReportsFailure();
  void runCreateIndexTellsPresence();
  void actionDialogStopsTheWalk();
};

void TestSearchWindows::builderWindow() {
  TestEnvironment env;
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "sub/a.htm", "Wort Wort Kette");
  PlainText text;
  int maximumSeen = -1;
  text.during = [&](int) {};
  TCreateIDXForm form({root, root + "Index", 4}, &text);
  QCOMPARE(form.windowTitle(), QString("Index erstellen"));
  QCOMPARE(form.size(), QSize(582, 218));
  text.during = [&](int) { maximumSeen = form.ProgressBar->maximum(); };
  form.BuildIndex();
  QCOMPARE(maximumSeen, 1);
  QCOMPARE(form.StaticAction->text(), QString("FERTIG"));
  QCOMPARE(form.StaticPath->text(), root + "sub/");
  QCOMPARE(form.StaticFile->text(), QString("a.htm"));
  QCOMPARE(form.StaticWords->text(), QString("2"));
  QCOMPARE(form.CancelBtn->text(), QString("Schliessen"));
  QVERIFY(form.ProgressBar->isHidden());
  QCOMPARE(ReadAll(root + "Index/File.iDB"), QByteArray("sub\\a.htm\tTitel\r\n"));
}

void TestSearchWindows::builderWindowCancel() {
  TestEnvironment env;
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  for (const char *n : {"1.htm", "2.htm", "3.htm"})
    WriteFixture(root, n, "Inhalt");
  PlainText text;
  TCreateIDXForm form({root, root + "Index", 4}, &text);
  text.during = [&](int n) {
    QVERIFY(form.Building());
    QCOMPARE(form.CancelBtn->text(), QString("Abbrechen"));
    if (n == 1)
      form.CancelBtn->click();
  };
  form.BuildIndex();
  QCOMPARE(text.loads, 1);
  QCOMPARE(form.StaticAction->text(), QString("FERTIG"));
  QCOMPARE(ReadAll(root + "Index/Link.iDB"), QByteArray("Inhalt\t1\t1\r\n"));
  // afterwards the button closes the window
  form.show();
  form.CancelBtn->click();
  QVERIFY(!form.isVisible());
}

void TestSearchWindows::builderWindowReportsFailure() {
  TestEnvironment env;
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "Index", "a file where the folder should be");
  PlainText text;
  TCreateIDXForm form({root, root + "Index/Sub", 4}, &text);
  env.prompts.ExpectMessage();
  form.BuildIndex();
  QCOMPARE(env.prompts.Texts(), QStringList{"E/A-Fehler 3"});
  QCOMPARE(form.CancelBtn->text(), QString("Schliessen"));
}

void TestSearchWindows::runCreateIndexTellsPresence() {
  TestEnvironment env;
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  WriteFixture(root, "a.htm", "Wort");
  PlainText text;
  TCreateIDXForm form({root, root + "Index", 4}, &text);
  // closes the window once the build that the showing starts is over
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, &form, [&] {
    if (!form.Building() && form.StaticAction->text() == "FERTIG")
      form.CancelBtn->click();
  });
  closer.start(0);
  QVERIFY(RunCreateIndex(form));
  QCOMPARE(text.loads, 1);
}

void TestSearchWindows::actionDialogStopsTheWalk() {
  TestEnvironment env;
  QTemporaryDir tmp, work;
  const QString root = tmp.path() + "/";
  for (const char *n : {"1.htm", "2.htm", "3.htm"})
    WriteFixture(root, n, "<p>Haus</p>");
  ScanSearchSettings settings;
  settings.RootFolder = root;
  settings.WorkFolder = work.path() + "/";
  ScanSearch search(settings);
  TActionDlg dialog;
  QCOMPARE(dialog.windowTitle(), QString("Alle HTML-Dokumente durchsuchen"));
  QCOMPARE(dialog.CancelBtn->text(), QString("Abbrechen"));
  AttachProgress(search, dialog);
  int files = 0;
  auto showFile = search.Host().ShowFile;
  search.Host().ShowFile = [&](const QString &p) {
    showFile(p);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.Animate->Active());
    QCOMPARE(dialog.DirLabel->text(), p);
    if (++files == 2)
      dialog.CancelBtn->click();
  };
  QVERIFY(search.StartScanSearch("haus"));
  QVERIFY(!dialog.isVisible());
  QCOMPARE(files, 2);
  QCOMPARE(ReadAll(search.ResultPage()).count("<A HREF"), 2);
}

QTEST_MAIN(TestSearchWindows)
#include "tst_searchwindows.moc"
