#include "TestSupport.h"

#include "editor/LinkCheck.h"
#include "editor/LinkChecker.h"
#include "links/Global.h"
#include "platform/Codec.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

class TestLinkCheck : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString Root() const { return dir.path() + '/'; }
  QString Page() const { return Root() + "site/page.htm"; }

  struct Run {
    int code = -1;
    QStringList out;
  };
  Run Command(const QStringList &args) {
    QProcess p;
    p.start(LUMARIX_BINARY_DIR "/bin/lumarix", QStringList{"--check-links"} + args);
    if (!p.waitForFinished(60000))
      return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)};
  }

private slots:
  void initTestCase() {
    WriteFixture(Root(), "site/index.htm", "<HTML>");
    WriteFixture(Root(), "site/sub/pic.htm", "x");
    WriteFixture(Root(), "site/my page.htm", "x");
    WriteFixture(Root(), "site/grüße.htm", "x");
    WriteFixture(Root(), "up.htm", "x");
    WriteFixture(Root(), "site/" + QString(100, 'a') + "/" + QString(100, 'b') + "/" + QString(100, 'c') + ".htm", "x");
  }

  void targetPath() {
    QCOMPARE(LinkCheck::TargetPath("/b/", "SUB/PIC.HTM"), QString("/b/SUB/PIC.HTM"));
    QCOMPARE(LinkCheck::TargetPath("/b/", "../UP.HTM"), QString("/b/../UP.HTM"));
    QCOMPARE(LinkCheck::TargetPath("/b/", "/X.HTM"), QString("/b/X.HTM"));
    QCOMPARE(LinkCheck::TargetPath("/b/", "SUB\\X.HTM"), QString("/b/SUB/X.HTM"));
    QCOMPARE(LinkCheck::BaseFolder("/B/PAGE.HTM"), QString("/B/"));
  }

  void faultyLinks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("faulty");
    QTest::newRow("missing and present") << "<a href=\"missing.htm\">m</a> <a href=\"index.htm\">i</a>"
                                         << QStringList{"MISSING.HTM"};
    QTest::newRow("sub folder") << "<a href=\"sub/pic.htm\"><A HREF=\"sub/gone.htm\">" << QStringList{"SUB/GONE.HTM"};
    QTest::newRow("parent folder") << "<a href=\"../up.htm\"><a href=\"../gone.htm\">" << QStringList{"../GONE.HTM"};
    QTest::newRow("leading slash dropped")
        << "<a href=\"/index.htm\"><a href=\"/gone.htm\">" << QStringList{"GONE.HTM"};
    QTest::newRow("anchors skipped") << "<a href=\"gone.htm#x\"><a href=\"#top\">" << QStringList{};
    QTest::newRow("not local files") << "<a href=\"http://x.org/\"><a href=\"mailto:a@b.de\">"
                                        "<a href=\"index.htm?x=1\"><a href=\"my%20page.htm\"><a href=\"sub\">"
                                     << QStringList{"HTTP://X.ORG/", "MAILTO:A@B.DE", "INDEX.HTM?X=1", "MY%20PAGE.HTM",
                                                    "SUB"};
    QTest::newRow("blank before equals") << "<A HREF = \"gone.htm\">" << QStringList{"GONE.HTM"};
    QTest::newRow("not a link by its first seven")
        << "<a class=\"x\" href=\"gone.htm\"><a  href=\"gone.htm\"><img src=\"gone.gif\">" << QStringList{};
    QTest::newRow("unquoted and single quotes")
        << "<a href=gone.htm><a href='gone.htm'><a href=\"gone.htm>" << QStringList{"", "", ""};
    QTest::newRow("duplicates in order") << "<a href=\"b.htm\"><a href=\"a.htm\"><a href=\"b.htm\">"
                                         << QStringList{"B.HTM", "A.HTM", "B.HTM"};
    QTest::newRow("tag over two lines") << "<a href=\r\n\"gone.htm\"><a\r\nhref=\"gone2.htm\">"
                                        << QStringList{"GONE.HTM"};
    QTest::newRow("inside a comment") << "<!--\r\n<p>old</p>\r\n<a href=\"old.htm\">old</a>\r\n-->"
                                      << QStringList{"OLD.HTM"};
    QTest::newRow("a comment opening the tag swallows it") << "<!-- <a href=\"old.htm\"> -->" << QStringList{};
    QTest::newRow("lt inside a tag") << "<a href=\"x<y.htm\"><b>" << QStringList{"X<Y.HTM"};
    QTest::newRow("umlauts stay") << "<a href=\"grüße.htm\"><a href=\"süß.htm\">" << QStringList{"Süß.HTM"};
    QTest::newRow("NUL bytes") << QString("<a href=\"index.htm") + QChar(0) + "x\">" + QChar(0) +
                                      "<a href=\"sub/pic.htm\">"
                               << QStringList{QString("INDEX.HTM") + QChar(0) + "X"};
    QTest::newRow("no closing bracket") << "<p><a href=\"gone.htm\"" << QStringList{};
    QTest::newRow("text beyond 65535") << QString(70000, 'x') + "<a href=\"gone.htm\">" << QStringList{"GONE.HTM"};
    const QString longAddress = QString(100, 'a') + "/" + QString(100, 'b') + "/" + QString(100, 'c');
    QTest::newRow("address beyond 255") << "<a href=\"" + longAddress + ".htm\"><a href=\"" + longAddress + ".x\">"
                                        << QStringList{longAddress.toUpper() + ".X"};
  }
  void faultyLinks() {
    QFETCH(QString, text);
    QFETCH(QStringList, faulty);
    QCOMPARE(LinkCheck::FaultyLinks(text, Page()), faulty);
    // The editor's file name is upper-cased; the lookup does not mind.
    QCOMPARE(LinkCheck::FaultyLinks(text, Page().toUpper()), faulty);
  }

  void allTags_data() {
    QTest::addColumn<QString>("target"); // the linked page's text
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("faulty");
    const QString target = "<a name=\"Top\"></a><h2 id='part2'>";
    QTest::newRow("editor's faults stay") << target << "<a href=\"gone.htm\">" << QStringList{"GONE.HTM"};
    QTest::newRow("pictures and the like")
        << target
        << "<img alt=x src=\"gone.gif\"><IMG SRC=index.htm><frame src='f.htm'><area href=\"a.htm\">"
           "<link rel=stylesheet href=\"s.css\"><body background=\"bg.gif\"><img src=\"http://x/y.gif\">"
        << QStringList{"GONE.GIF", "F.HTM", "A.HTM", "S.CSS", "BG.GIF"};
    QTest::newRow("anchors") << target
                             << "<a href=\"t.htm#top\"><a href=\"t.htm#PART2\"><a href=\"t.htm#nope\">"
                                "<a href=\"gone.htm#top\"><a href=\"#own\"><a name=own><a href=\"#lost\">"
                                "<a href=\"http://x/#a\">"
                             << QStringList{"T.HTM#NOPE", "GONE.HTM#TOP", "#LOST"};
    QTest::newRow("links in any attribute position")
        << target << "<a class=x href=\"gone.htm\">" << QStringList{"GONE.HTM"};
  }
  void allTags() {
    QFETCH(QString, target);
    QFETCH(QString, text);
    QFETCH(QStringList, faulty);
    WriteFixture(Root(), "site/t.htm", target.toLatin1());
    TLinkTargets targets;
    QCOMPARE(LinkCheck::FaultyLinksAllTags(text, Page(), targets), faulty);
  }

  void editorCheck() {
    TestEnvironment env;
    QMainWindow window;
    auto *memo = new QsciScintilla(&window);
    window.setCentralWidget(memo);
    window.setWindowTitle("Quelltext von " + Page().toUpper() + "*");
    TLinkChecker checker(memo, &window);
    window.addToolBar(checker.URLBar);
    EditFile = Page().toUpper();
    QVERIFY(checker.URLBar->isHidden());

    QString text;
    for (int i = 0; i < 200; ++i)
      text += QString("line %1\n").arg(i);
    text += "<a href=\"missing.htm\">m</a><a href=\"index.htm\">i</a>\nmissing.htm\n";
    memo->setText(text);
    memo->setCursorPosition(100, 2);
    memo->setFirstVisibleLine(90);
    QApplication::clipboard()->setText("old");
    env.prompts.ExpectMessage();
    checker.CheckBtnClick();
    QCOMPARE(env.prompts.Texts(), QStringList{"1 URL(s) sind falsch (siehe ListBox)!"});
    QCOMPARE(checker.Entries(), QStringList{"MISSING.HTM"});
    QCOMPARE(checker.LinksBox->currentIndex(), 0);
    QVERIFY(!checker.URLBar->isHidden());
    QCOMPARE(QApplication::clipboard()->text(), window.windowTitle() + "\n\nMISSING.HTM\n\n");
    QCOMPARE(memo->firstVisibleLine(), 90);
    int line = 0, index = 0;
    memo->getCursorPosition(&line, &index);
    QCOMPARE(line, 100);
    QCOMPARE(memo->text(), text);

    // Choosing the entry finds it after the caret.
    memo->setCursorPosition(200, 30);
    checker.LinksBox->activated(0);
    memo->getCursorPosition(&line, &index);
    QCOMPARE(memo->selectedText(), QString("missing.htm"));
    QCOMPARE(line, 201);

    // Three faults, counted; then none: the bar goes, the clipboard stays.
    memo->setText("<a href=\"a.htm\"><a href=\"b.htm\"><a href=\"/c.htm\">");
    env.prompts.ExpectMessage();
    checker.CheckBtnClick();
    QCOMPARE(env.prompts.Texts().last(), QString("3 URL(s) sind falsch (siehe ListBox)!"));
    QCOMPARE(checker.Entries(), QStringList({"A.HTM", "B.HTM", "C.HTM"}));
    memo->setText("<p>no links</p>");
    QApplication::clipboard()->setText("old");
    env.prompts.ExpectMessage();
    checker.CheckBtnClick();
    QCOMPARE(env.prompts.Texts().last(), QString("Alle URLs sind korrekt!"));
    QVERIFY(checker.URLBar->isHidden());
    QCOMPARE(checker.Entries(), QStringList{});
    QCOMPARE(QApplication::clipboard()->text(), QString("old"));
  }

  void demoDiscPage() {
    const QString page = LUMARIX_SOURCE_DIR "/examples/demo-disc/DIZERUZA/AUTOREN.HTM";
    QString text;
    QVERIFY(ReadWin1252File(page, text));
    QCOMPARE(LinkCheck::FaultyLinks(text, page), QStringList({"FEHLT.HTM", "ALT/ENTWURF.HTM", "../DOCS/"}));
    TLinkTargets targets;
    QCOMPARE(LinkCheck::FaultyLinksAllTags(text, page, targets),
             QStringList({"FEHLT.HTM", "ALT/ENTWURF.HTM", "../DOCS/", "KAPITEL.HTM#TEIL9", "../BILDER/WEG.GIF"}));
  }

  void command() {
    const QString disc = Root() + "disc/";
    WriteFixture(disc, "index.htm", "<a href=\"sub/b.htm\"><a href=\"gone.htm\"><img src=\"pic.gif\">");
    WriteFixture(disc, "sub/b.htm", "<a href=\"../index.htm#top\"><a href=\"../INDEX.HTM\"><a href=\"b.htm\">");
    WriteFixture(disc, "sub/a.html", "<a href=\"x.htm\">");
    WriteFixture(disc, "sub/notes.txt", "<a href=\"x.htm\">");
    WriteFixture(disc, "ok.htm", "<a href=\"index.htm\">");

    Run r = Command({disc + "ok.htm"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringList{});
    r = Command({disc + "index.htm"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QStringList{disc + "index.htm\tGONE.HTM"});
    // The walk: a folder's files by name, then its sub folders.
    r = Command({disc});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QStringList({disc + "index.htm\tGONE.HTM", disc + "sub/a.html\tX.HTM"}));
    r = Command({"--all-tags", disc});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QStringList({disc + "index.htm\tGONE.HTM", disc + "index.htm\tPIC.GIF", disc + "sub/a.html\tX.HTM",
                                 disc + "sub/b.htm\t../INDEX.HTM#TOP"}));

    // A relative page is found below the disc when not from the current folder.
    r = Command({"--disc", disc, "sub/a.html"});
    QCOMPARE(r.out, QStringList{disc + "sub/a.html\tX.HTM"});

    // A UTF-8 page is read as the page view reads it.
    WriteFixture(Root(), "utf8/grüße.htm", "x");
    WriteFixture(Root(), "utf8/page.htm", QString("<a href=\"grüße.htm\"><a href=\"süß.htm\">").toUtf8());
    r = Command({Root() + "utf8/page.htm"});
    QCOMPARE(r.out, QStringList{Root() + "utf8/page.htm\tSüß.HTM"});

    QCOMPARE(Command({}).code, 2);
    QCOMPARE(Command({disc, disc}).code, 2);
    QCOMPARE(Command({"--bogus", disc}).code, 2);
    QCOMPARE(Command({disc + "nothing.htm"}).code, 2);
  }
};

QTEST_MAIN(TestLinkCheck)
#include "tst_linkcheck.moc"
