// The bookmark tree over a private user store: edits and what they store,
// the context menu's rules, where a bookmark opens, restarts, a store that
// cannot be written, a killed run and stores edited by hand.
#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"
#include "links/BookmarkStore.h"
#include "links/BookmarkTree.h"
#include "links/RecentFilesMenu.h"
#include "links/StoreSaver.h"
#include "platform/UserStore.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

QByteArray Page(const QString &title, const QString &head = QString()) {
  return QStringLiteral("<html><head><title>%1</title>%2</head><body><p>Text</p></body></html>")
      .arg(title, head)
      .toUtf8();
}

// The tree as lines: one blank of indent per level, folders end with "/".
void Dump(const QTreeWidgetItem *node, int depth, QStringList &lines) {
  const bool folder = BookmarkTree::NodeKind(node) == BookmarkNode::Kind::Folder;
  lines << QString(depth, ' ') + node->text(0) + (folder ? "/" : "");
  for (int i = 0; i < node->childCount(); ++i)
    Dump(node->child(i), depth + 1, lines);
}

QStringList Dump(const QTreeWidget &tree) {
  QStringList lines;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    Dump(tree.topLevelItem(i), 0, lines);
  return lines;
}

// Every key below "Bookmarks" of a store file as key=value.
QStringList StoredBookmarks(const QString &file, const QString &pagePath = QString()) {
  QSettings store(file, QSettings::IniFormat);
  QStringList lines;
  for (const QString &key : store.allKeys())
    if (key.startsWith("Bookmarks/")) {
      QString value = store.value(key).toString();
      if (!pagePath.isEmpty())
        value.replace(pagePath, "PAGE");
      lines << key.mid(10) + "=" + value;
    }
  return lines;
}

QTreeWidgetItem *Find(QTreeWidget &tree, const QString &path) {
  const QStringList parts = path.split('>');
  QTreeWidgetItem *node = tree.topLevelItem(0);
  for (int i = 1; node && i < parts.size(); ++i) {
    QTreeWidgetItem *next = nullptr;
    for (int c = 0; c < node->childCount() && !next; ++c)
      if (node->child(c)->text(0) == parts[i])
        next = node->child(c);
    node = next;
  }
  return node;
}

// One run of the program's tree: a tree widget, a page view and the tree.
struct Run {
  QTreeWidget tree;
  TFrameViewer view;
  StoreSaver saver;
  std::unique_ptr<BookmarkTree> bookmarks;
  explicit Run(const QString &targetFrame = QString()) {
    view.resize(600, 400);
    bookmarks = std::make_unique<BookmarkTree>(&tree, &view, targetFrame, saver);
  }
};

bool NodesEqual(const QList<BookmarkNode> &a, const QList<BookmarkNode> &b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].name != b[i].name || a[i].path != b[i].path ||
        !NodesEqual(a[i].children, b[i].children))
      return false;
  return true;
}

// Makes file writes of this process fail beyond a few bytes while it lives.
class WriteLimit {
public:
  WriteLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~WriteLimit() { setrlimit(RLIMIT_FSIZE, &old); }

private:
  rlimit old{};
};

const char *const ChildOption = "--edit-and-die";

} // namespace

class TestBookmarks : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> home;
  std::unique_ptr<TestEnvironment> env;
  QString pages;
  QString StoreFile() const { return home->path() + "/Quillmark/Vanto.ini"; }
  QString PageFile(const QString &name) const { return pages + "/" + name; }

private slots:
  void initTestCase() {
    static QTemporaryDir pageDir;
    pages = pageDir.path();
    WriteFixture(pages, "seite.htm", Page("Die Seite"));
    WriteFixture(pages, "leer.htm", Page("  "));
    WriteFixture(pages, "ziel.htm", Page("Ziel"));
    WriteFixture(pages, "a.htm", Page("A"));
    WriteFixture(pages, "set.htm",
                 "<html><head><title>Rahmen</title></head><frameset cols='30%,*'><frame name='menu' src='a.htm'>"
                 "<frame name='main' src='a.htm'></frameset></html>");
    WriteFixture(pages, "baseset.htm",
                 "<html><head><title>Rahmen</title><base target='main'></head><frameset cols='30%,*'>"
                 "<frame name='menu' src='a.htm'><frame name='main' src='a.htm'></frameset></html>");
  }
  // Each test has a store of its own.
  void init() {
    home = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home->path());
    env = std::make_unique<TestEnvironment>();
  }
  void cleanup() { env.reset(); }

  void treeEdits_data();
  void treeEdits();
  void restartKeepsNames();
  void popupRules_data();
  void popupRules();
  void openBookmark_data();
  void openBookmark();
  void failedWriteKeepsOldStore();
  void unwritableStoreIsReportedOnce();
  void killedRunKeepsLastChange();
  void handEditedStore();
  void bigStores();
};

// Steps: "select A>B" selects a node by its path, "folder NAME" and "entry
// NAME" answer the input box with NAME ("<cancel>" cancels), a trailing " !"
// expects a message, "delete" deletes the selection, "restart" loads the
// stored tree into a new run. Bookmarks point to seite.htm (PAGE).
void TestBookmarks::treeEdits_data() {
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<QStringList>("tree");
  QTest::addColumn<QStringList>("stored");
  QTest::addColumn<QStringList>("messages");

  QTest::newRow("first start: the root alone, nothing stored")
      << QStringList{"restart"} << QStringList{"Lesezeichen"} << QStringList{} << QStringList{};
  QTest::newRow("a folder with a bookmark, nested in the store")
      << QStringList{"folder Programme", "entry Installation", "restart"}
      << QStringList{"Lesezeichen", " Programme/", "  Installation"}
      << QStringList{"1.Programme/.=", "1.Programme/1.Installation=PAGE"} << QStringList{};
  QTest::newRow("empty folders are kept; folders come before bookmarks, each kind in order")
      << QStringList{"entry B1", "select Lesezeichen", "folder F1", "select Lesezeichen",
                     "entry B2", "select Lesezeichen", "folder F2", "restart"}
      << QStringList{"Lesezeichen", " F1/", " F2/", " B1", " B2"}
      << QStringList{"1.B1=PAGE", "2.F1/.=", "3.B2=PAGE", "4.F2/.="} << QStringList{};
  QTest::newRow("a folder \"Lesezeichen\" in a tree of the root alone")
      << QStringList{"folder Lesezeichen", "restart"} << QStringList{"Lesezeichen", " Lesezeichen/"}
      << QStringList{"1.Lesezeichen/.="} << QStringList{};
  QTest::newRow("refused once the tree holds more than the root")
      << QStringList{"folder A", "select Lesezeichen", "folder Lesezeichen !"} << QStringList{"Lesezeichen", " A/"}
      << QStringList{"1.A/.="}
      << QStringList{"Ein Ordner mit diesem Namen existiert bereits! Bitte geben Sie einen eindeutigen Namen ein."};
  QTest::newRow("duplicates anywhere in the tree, letter case counting")
      << QStringList{"folder A", "folder Die Seite", "select Lesezeichen", "entry Die Seite !", "entry A !", "entry a"}
      << QStringList{"Lesezeichen", " A/", "  Die Seite/", " a"}
      << QStringList{"1.A/.=", "1.A/1.Die Seite/.=", "2.a=PAGE"}
      << QStringList{
             "Ein Lesezeichen mit diesem Namen existiert bereits! Bitte geben Sie einen eindeutigen Namen ein.",
             "Ein Lesezeichen mit diesem Namen existiert bereits! Bitte geben Sie einen eindeutigen Namen ein."};
  QTest::newRow("Cancel and blank names add nothing")
      << QStringList{"folder <cancel>", "entry <cancel>", "folder   ", "entry  "} << QStringList{"Lesezeichen"}
      << QStringList{} << QStringList{};
  QTest::newRow("a name keeps its blanks")
      << QStringList{"folder  Neu ", "restart"} << QStringList{"Lesezeichen", "  Neu /"} << QStringList{"1. Neu /.="}
      << QStringList{};
  QTest::newRow("delete takes the subtree and is stored at once")
      << QStringList{"folder A", "entry X", "select Lesezeichen", "folder B", "select Lesezeichen>A",
                     "delete",   "restart"}
      << QStringList{"Lesezeichen", " B/"} << QStringList{"1.B/.="} << QStringList{};
  QTest::newRow("deleting the root leaves nothing stored")
      << QStringList{"folder A", "select Lesezeichen", "delete"} << QStringList{} << QStringList{} << QStringList{};
  QTest::newRow("a bookmark selected: the new one goes beside it")
      << QStringList{"folder A", "entry X", "select Lesezeichen>A>X", "entry Y"}
      << QStringList{"Lesezeichen", " A/", "  X", "  Y"} << QStringList{"1.A/.=", "1.A/1.X=PAGE", "1.A/2.Y=PAGE"}
      << QStringList{};
}

void TestBookmarks::treeEdits() {
  QFETCH(QStringList, steps);
  QFETCH(QStringList, tree);
  QFETCH(QStringList, stored);
  QFETCH(QStringList, messages);

  auto run = std::make_unique<Run>();
  run->view.LoadPage(PageFile("seite.htm"));
  for (QString step : steps) {
    const bool message = step.endsWith(" !");
    if (message)
      step.chop(2);
    const QString command = step.section(' ', 0, 0);
    const QString argument = step.section(' ', 1);
    if (command == "restart") {
      run = std::make_unique<Run>();
      run->view.LoadPage(PageFile("seite.htm"));
    } else if (command == "select") {
      QTreeWidgetItem *node = Find(run->tree, argument);
      QVERIFY2(node, qPrintable(argument));
      run->tree.setCurrentItem(node);
    } else if (command == "delete") {
      run->bookmarks->mnuDeleteClick();
    } else {
      env->prompts.ExpectInput(argument == "<cancel>" ? std::nullopt : std::optional<QString>(argument));
      if (message)
        env->prompts.ExpectMessage();
      if (command == "folder")
        run->bookmarks->mnuNewFolderClick();
      else
        run->bookmarks->mnuNewEntryClick();
    }
  }
  QCOMPARE(Dump(run->tree), tree);
  QCOMPARE(StoredBookmarks(StoreFile(), PageFile("seite.htm")), stored);
  QStringList shown;
  for (const ScriptedPrompts::Shown &s : env->prompts.shown)
    if (s.kind == ScriptedPrompts::Kind::Message)
      shown << s.text;
  QCOMPARE(shown, messages);
  QVERIFY(env->prompts.queue.isEmpty());
}

void TestBookmarks::restartKeepsNames() {
  const QStringList names{"Pfad\\mit\\Rückstrich", "Pfad/mit/Strich", "Demo",      "demo", "Grüße äöüß", "a=b;c#d",
                          "  führende Blanks",     "100%25 %2F",      "7.Kapitel", ".",    "[Gruppe]",   "\"Zitat\"",
                          "Tab\tund\u20ac"};
  QList<BookmarkNode> saved;
  {
    Run run;
    QTreeWidgetItem *root = run.bookmarks->Root();
    QTreeWidgetItem *folder = run.bookmarks->AddNode(root, BookmarkNode::Kind::Folder, "Ordner\\Unter/Ordner");
    for (const QString &name : names) {
      run.bookmarks->AddNode(root, BookmarkNode::Kind::Folder, name + " (Ordner)");
      run.bookmarks->AddNode(folder, BookmarkNode::Kind::Bookmark, name, "E:\\SETUP\\" + name + ".HTM");
    }
    QVERIFY(run.bookmarks->SaveBookmarks());
    saved = run.bookmarks->Nodes();
  }
  Run again;
  QVERIFY(NodesEqual(again.bookmarks->Nodes(), saved));
  // One folder per name: none became nested groups.
  QSettings store(StoreFile(), QSettings::IniFormat);
  store.beginGroup("Bookmarks");
  QCOMPARE(store.childGroups().size(), names.size() + 1);
}

void TestBookmarks::popupRules_data() {
  QTest::addColumn<QString>("select");
  QTest::addColumn<bool>("focusedViewer");
  QTest::addColumn<QString>("enabled"); // new folder, new entry, expand, delete as 1/0

  QTest::newRow("nothing selected") << "" << true << "0000";
  QTest::newRow("root, viewer") << "Lesezeichen" << true << "1111";
  QTest::newRow("root, no focused frame") << "Lesezeichen" << false << "1011";
  QTest::newRow("folder, viewer") << "Lesezeichen>F" << true << "1111";
  QTest::newRow("bookmark, viewer") << "Lesezeichen>F>B" << true << "0001";
}

void TestBookmarks::popupRules() {
  QFETCH(QString, select);
  QFETCH(bool, focusedViewer);
  QFETCH(QString, enabled);
  Run run;
  QTreeWidgetItem *folder = run.bookmarks->AddNode(run.bookmarks->Root(), BookmarkNode::Kind::Folder, "F");
  run.bookmarks->AddNode(folder, BookmarkNode::Kind::Bookmark, "B", PageFile("a.htm"));
  // A frame set in which no frame was chosen has no focused viewer.
  run.view.LoadPage(PageFile(focusedViewer ? "seite.htm" : "set.htm"));
  QCOMPARE(run.view.FocusedViewer() != nullptr, focusedViewer);
  run.tree.setCurrentItem(select.isEmpty() ? nullptr : Find(run.tree, select));
  const BookmarkMenuState state = run.bookmarks->PopupTvPopup();
  BookmarkTree &t = *run.bookmarks;
  const QString got = QString("%1%2%3%4")
                          .arg(int(state.newFolder))
                          .arg(int(state.newEntry))
                          .arg(int(state.expand))
                          .arg(int(state.remove));
  QCOMPARE(t.mnuNewFolder->isEnabled(), state.newFolder);
  QCOMPARE(t.mnuExpand->isEnabled(), state.expand);
  QCOMPARE(t.mnuDelete->isEnabled(), state.remove);
  QCOMPARE(got, enabled);

  // The menu as the user sees it.
  QStringList captions;
  for (QAction *a : t.PopupTv->actions())
    captions << (a->isSeparator() ? "-" : a->text() + (a->isVisible() ? "" : " (hidden)"));
  QCOMPARE(captions, QStringList({"Neuer Ordner", "Neuer Eintrag (hidden)", "-", "Untergeordnete Knoten zeigen", "-",
                                  "Löschen"}));
}

void TestBookmarks::openBookmark_data() {
  QTest::addColumn<QString>("targetFrame");
  QTest::addColumn<QString>("shown");    // the page the view shows first
  QTest::addColumn<QString>("bookmark"); // its file
  QTest::addColumn<QString>("expected"); // frame:file, page:file, blank:target or nothing

  QTest::newRow("into the [Bookmark] TargetFrame") << "main"
                                                   << "baseset.htm"
                                                   << "ziel.htm"
                                                   << "main:ziel.htm";
  QTest::newRow("a TargetFrame the page lacks asks for a new window") << "nirgends"
                                                                      << "set.htm"
                                                                      << "ziel.htm"
                                                                      << "blank:nirgends";
  QTest::newRow("else into the frame set's base target") << ""
                                                         << "baseset.htm"
                                                         << "ziel.htm"
                                                         << "main:ziel.htm";
  QTest::newRow("else into the page view") << ""
                                           << "set.htm"
                                           << "ziel.htm"
                                           << "page:ziel.htm";
  QTest::newRow("a missing file does nothing") << ""
                                               << "seite.htm"
                                               << "weg.htm"
                                               << "page:seite.htm";
}

void TestBookmarks::openBookmark() {
  QFETCH(QString, targetFrame);
  QFETCH(QString, shown);
  QFETCH(QString, bookmark);
  QFETCH(QString, expected);
  Run run(targetFrame);
  QString blank;
  run.view.OnBlankWindowRequest = [&blank](QObject *, const QString &target, const QString &) { blank = target; };
  run.view.LoadPage(PageFile(shown));
  QTreeWidgetItem *node =
      run.bookmarks->AddNode(run.bookmarks->Root(), BookmarkNode::Kind::Bookmark, "Ziel", PageFile(bookmark));
  run.tree.setCurrentItem(node);
  run.bookmarks->tvFavDblClick();

  const QString kind = expected.section(':', 0, 0);
  const QString file = expected.section(':', 1);
  if (kind == "blank") {
    QCOMPARE(blank, file);
  } else if (kind == "page") {
    QVERIFY(blank.isEmpty());
    QCOMPARE(run.view.PageFile(), PageFile(file));
  } else {
    QVERIFY(blank.isEmpty());
    QVERIFY(run.view.ViewerOfFrame(kind));
    QCOMPARE(run.view.ViewerOfFrame(kind)->ViewerFile(), PageFile(file));
    QCOMPARE(run.view.PageFile(), PageFile(shown)); // the frame set stays
  }

  // A folder opens nothing.
  run.tree.setCurrentItem(run.bookmarks->Root());
  const QString before = run.view.PageFile();
  run.bookmarks->tvFavDblClick();
  QCOMPARE(run.view.PageFile(), before);
}

// The store is written as a whole through a temporary file; a write that
// fails half-way leaves the old one readable.
void TestBookmarks::failedWriteKeepsOldStore() {
  Run run;
  run.view.LoadPage(PageFile("seite.htm"));
  env->prompts.ExpectInput(QString("Alt"));
  run.bookmarks->mnuNewFolderClick();
  RecentFilesMenu recent(run.saver);
  recent.Add("/cd/alt.htm");
  const QByteArray old = ReadAll(StoreFile());
  QVERIFY(old.contains("Alt"));
  env->prompts.shown.clear();
  {
    WriteLimit limit;
    run.tree.setCurrentItem(run.bookmarks->Root());
    env->prompts.ExpectInput(QString("Neu mit einem langen Namen, der nicht mehr in die Datei passt"));
    env->prompts.ExpectMessage();
    run.bookmarks->mnuNewFolderClick();
    recent.Add("/cd/neu.htm"); // fails again, without a second message
    QVERIFY(run.saver.Failed());
  }
  QCOMPARE(env->prompts.Texts(),
           QStringList({"Name:", StoreSaver::FailureText(QDir::toNativeSeparators(StoreFile()))}));
  QCOMPARE(ReadAll(StoreFile()), old);
  QCOMPARE(QDir(home->path() + "/Quillmark").entryList(QDir::Files), QStringList{"Vanto.ini"}); // no leftovers
  // The tree keeps the change, and the next write stores it.
  QCOMPARE(run.bookmarks->Root()->childCount(), 2);
  QVERIFY(run.bookmarks->SaveBookmarks());
  QCOMPARE(StoredBookmarks(StoreFile()),
           QStringList({"1.Alt/.=", "2.Neu mit einem langen Namen, der nicht mehr in die Datei passt/.="}));
}

// A home whose store folder cannot be made (its place is taken by a file):
// the run starts with the root alone, reports once and keeps its edits.
void TestBookmarks::unwritableStoreIsReportedOnce() {
  WriteFixture(home->path(), "Quillmark", "eine Datei, kein Ordner");
  Run run;
  QCOMPARE(Dump(run.tree), QStringList{"Lesezeichen"});
  env->prompts.ExpectInput(QString("Eins"));
  env->prompts.ExpectMessage();
  run.bookmarks->mnuNewFolderClick();
  run.tree.setCurrentItem(run.bookmarks->Root());
  env->prompts.ExpectInput(QString("Zwei"));
  run.bookmarks->mnuNewFolderClick();
  QVERIFY(!run.bookmarks->SaveBookmarks());
  QCOMPARE(env->prompts.shown.size(), 3); // two inputs, one message
  QCOMPARE(env->prompts.shown[1].text, StoreSaver::FailureText(QDir::toNativeSeparators(StoreFile())));
  QCOMPARE(Dump(run.tree), QStringList({"Lesezeichen", " Eins/", " Zwei/"}));
}

// A child run makes a folder and opens a file, then is killed: no close.
void TestBookmarks::killedRunKeepsLastChange() {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LUMARIX_TEST_STORE", home->path());
  environment.insert("LUMARIX_TEST_PAGE", PageFile("seite.htm"));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), {ChildOption});
  QVERIFY(child.waitForFinished(60000));
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);
  QVERIFY(child.readAllStandardError().contains("edited\n"));

  Run run;
  QCOMPARE(Dump(run.tree), QStringList({"Lesezeichen", " Aus dem abgebrochenen Lauf/", "  Die Seite"}));
  StoreSaver saver;
  RecentFilesMenu recent(saver);
  QCOMPARE(recent.List().Files(), QStringList{PageFile("seite.htm")});
}

void TestBookmarks::handEditedStore() {
  WriteFixture(home->path(), "Quillmark/Vanto.ini",
               QByteArray("[Bookmarks]\n"
                          "Programme\\Installation=E:\\\\SETUP\\\\INDEX.HTM\n"
                          "2.Zweite=/cd/b.htm\n"
                          "1.Erste=/cd/a.htm\n"
                          "10.Zehnte=/cd/j.htm\n"
                          "Kaputt=@Variant(\\0\\0\\0\\x7f\\0\\0\\0)\n"
                          "Rechteck=@Rect(1 2 3 4)\n"
                          "Liste=a,b\n"
                          "\xff\xfe=x\n"
                          "=ohne Namen\n"
                          "nur ein Schluessel\n"
                          "[[[\n"
                          "3.x=y\n"
                          "[MruList]\n"
                          "MRU%20Items\\F1=/cd/zwei.htm\n"
                          "MRU%20Items\\F0=/cd/eins.htm\n"
                          "MRU%20Items\\F3=@Rect(1 2 3 4)\n"
                          "MRU%20Items\\F4=/CD/EINS.HTM\n"
                          "MRU%20Items\\Fx=/cd/nicht.htm\n"));
  QTest::ignoreMessage(QtWarningMsg, "QVariant::load: unknown user type with name .");
  Run run;
  QCOMPARE(Dump(run.tree), QStringList({"Lesezeichen", " Programme/", "  Installation", " Erste", " Zweite", " Zehnte",
                                        " Liste", " \ufffd\ufffd"}));
  QCOMPARE(BookmarkTree::NodePath(Find(run.tree, "Lesezeichen>Programme>Installation")),
           QString("E:\\SETUP\\INDEX.HTM"));
  StoreSaver saver;
  RecentFilesMenu recent(saver);
  QCOMPARE(recent.List().Files(), QStringList({"/cd/eins.htm", "/cd/zwei.htm"}));
  // Saving replaces what was there by what the run shows.
  QVERIFY(run.bookmarks->SaveBookmarks());
  Run again;
  QVERIFY(NodesEqual(again.bookmarks->Nodes(), run.bookmarks->Nodes()));
  QVERIFY(env->prompts.shown.isEmpty());
}

void TestBookmarks::bigStores() {
  QList<BookmarkNode> nodes;
  for (int i = 0; i < 10000; ++i)
    nodes.append({BookmarkNode::Kind::Bookmark, QString("Lesezeichen %1").arg(i), QString("/cd/%1.htm").arg(i), {}});
  BookmarkNode longNames{BookmarkNode::Kind::Folder, QString(10000, QChar(0xe4)) + "/\\", {}, {}};
  longNames.children.append({BookmarkNode::Kind::Bookmark, QString(10000, 'x'), QString(10000, 'p'), {}});
  nodes.prepend(longNames);
  BookmarkNode deep{BookmarkNode::Kind::Folder, "Ebene 0", {}, {}};
  for (int level = 1; level < 500; ++level)
    deep = BookmarkNode{BookmarkNode::Kind::Folder, QString("Ebene %1").arg(level), {}, {deep}};
  nodes.prepend(deep);
  {
    const std::unique_ptr<QSettings> store = OpenUserStore();
    WriteBookmarks(*store, nodes);
  }
  QElapsedTimer timer;
  timer.start();
  Run run;
  QVERIFY(NodesEqual(run.bookmarks->Nodes(), nodes));
  // A change is written at once, also with a big tree.
  run.tree.setCurrentItem(run.bookmarks->Root());
  env->prompts.ExpectInput(QString("Noch einer"));
  run.bookmarks->mnuNewFolderClick();
  Run again;
  QCOMPARE(again.bookmarks->Root()->childCount(), 10003);
  QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
}

// The child of killedRunKeepsLastChange.
static int EditAndDie(int argc, char **argv) {
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qEnvironmentVariable("LUMARIX_TEST_STORE"));
  const QString page = qEnvironmentVariable("LUMARIX_TEST_PAGE");
  ScriptedPrompts prompts;
  SetAppPrompts(&prompts);
  Run run;
  run.view.LoadPage(page);
  prompts.ExpectInput(QString("Aus dem abgebrochenen Lauf"));
  run.bookmarks->mnuNewFolderClick();
  prompts.ExpectInput(QString("Die Seite"));
  run.bookmarks->mnuNewEntryClick();
  StoreSaver saver;
  RecentFilesMenu recent(saver);
  recent.Add(page);
  std::fputs("edited\n", stderr);
  std::fflush(stderr);
  std::raise(SIGKILL);
  return 0;
}

int main(int argc, char **argv) {
  if (argc > 1 && qstrcmp(argv[1], ChildOption) == 0)
    return EditAndDie(argc, argv);
  QApplication app(argc, argv);
  TestBookmarks test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_bookmarks.moc"
