#include "engines/html/FrameSetRender.h"
#include "engines/html/HeadlessCommands.h"
#include "engines/html/TFrameViewer.h"
#include "platform/Errors.h"

#include "TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QRandomGenerator>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray Page(const QString &title, const QString &body, const QString &head = QString()) {
  return QStringLiteral("<html><head><title>%1</title>%3</head><body>%2</body></html>")
      .arg(title, body, head)
      .toLatin1();
}

} // namespace

class TestFrameViewer : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString root;
  QString P(const QString &name) const { return root + "/" + name; }

  // What the view reported, in order.
  QStringList log;
  void Record(TFrameViewer &view) {
    log.clear();
    view.OnProcessing = [this](QObject *, bool on) { log << (on ? "proc+" : "proc-"); };
    view.OnHistoryChange = [this](QObject *) { log << "history"; };
    view.OnSoundRequest = [this](QObject *, const QString &src, int, bool terminate) {
      log << (src.isEmpty() && terminate ? "soundstop" : "sound:" + src);
    };
    view.OnBlankWindowRequest = [this](QObject *, const QString &target, const QString &url) {
      log << "blank:" + target + ":" + QFileInfo(url).fileName();
    };
  }

  static QString Shown(THTMLViewer *viewer) { return viewer ? QFileInfo(viewer->ViewerFile()).fileName() : "-"; }

private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    root = dir.path();
    WriteFixture(root, "a.htm", Page("Seite A", "<p>Erste Seite mit dem Wort Apfel.</p><a href='b.htm'>weiter</a>"));
    WriteFixture(root, "b.htm", Page("Seite B", "<p>Zweite Seite mit Birne.</p>"));
    WriteFixture(root, "c.htm", Page("", "<p>Dritte Seite</p>"));
    WriteFixture(root, "menu.htm", Page("Menü", "<a href='b.htm'>B</a>", "<base target='main'>"));
    WriteFixture(
        root, "menu2.htm",
        Page("", "<p><a href='b.htm'>Rechts</a> <a href='c.htm' target='_top'>Oben</a></p>", "<base target='main'>"));
    WriteFixture(root, "broken.htm", Page("Kaputt", "<p><a href='weg.htm'>Verloren</a></p>"));
    WriteFixture(root, "set2.htm",
                 "<html><frameset cols='50%,*'><frame name='menu' src='menu2.htm'><frame name='main' src='a.htm'>"
                 "</frameset></html>");
    WriteFixture(root, "scripted.htm",
                 "<html><head><title>Skript</title><script language='JavaScript'>var x = 1;</script></head>"
                 "<frameset cols='*,*'><frame name='l' src='a.htm'><frame name='r' src='b.htm'></frameset></html>");
    WriteFixture(root, "set.htm",
                 "<html><head><title>Rahmen</title><base target='main'></head>"
                 "<frameset cols='30%,*'><frame name='menu' src='menu.htm' marginwidth=1 scrolling=no>"
                 "<frame name='main' src='a.htm'></frameset></html>");
    WriteFixture(root, "inner.htm",
                 "<html><frameset cols='*,*'><frame name='links' src='a.htm'><frame name='rechts' src='b.htm'>"
                 "</frameset></html>");
    WriteFixture(root, "nested.htm",
                 "<html><head><title>Verschachtelt</title></head><frameset rows='50,*'>"
                 "<frame name='kopf' src='c.htm'><frame name='inhalt' src='inner.htm'></frameset></html>");
    WriteFixture(root, "self.htm",
                 "<html><frameset cols='*,*'><frame name='x' src='self.htm'><frame name='y' src='fehlt.htm'>"
                 "</frameset></html>");
    WriteFixture(root, "refresh.htm",
                 Page("Weiter", "<p>gleich</p>", "<meta http-equiv='refresh' content='0; URL=b.htm'>"));
    WriteFixture(root, "red.htm", "<html><body style='background:#ff0000'></body></html>");
    WriteFixture(root, "blue.htm", "<html><body style='background:#0000ff'></body></html>");
    WriteFixture(root, "colours.htm",
                 "<html><frameset cols='100,*' border=0><frame src='red.htm'><frame src='blue.htm'></frameset></html>");
  }

  void loadAndHistoryBack() {
    TFrameViewer view;
    Record(view);
    view.LoadPage(P("a.htm"));
    view.LoadPage(P("b.htm"));
    QCOMPARE(view.PageTitle(), QString("Seite B"));
    QCOMPARE(view.HistoryFiles().size(), 2);
    QCOMPARE(QFileInfo(view.HistoryFiles()[0]).fileName(), QString("b.htm"));
    QCOMPARE(view.HistoryTitles(), QStringList({"Seite B", "Seite A"}));
    QVERIFY(view.BackButtonEnabled());
    QVERIFY(!view.FwdButtonEnabled());
    log.clear();
    view.HistoryBack();
    QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("a.htm"));
    QCOMPARE(view.HistoryPosition(), 1);
    QVERIFY(view.FwdButtonEnabled());
    QVERIFY(!view.BackButtonEnabled());
    QCOMPARE(log, QStringList({"proc+", "soundstop", "history", "proc-"}));
    QCOMPARE(view.FocusedViewer(), view.Viewers().value(0));
    view.HistoryForward();
    QCOMPARE(view.PageTitle(), QString("Seite B"));
  }

  // Back returns to where the page was scrolled when it was left.
  void backRestoresScrollPosition() {
    QString body;
    for (int i = 0; i < 200; ++i)
      body += QString("<p>Absatz %1</p>").arg(i);
    WriteFixture(root, "lang.htm", Page("Lang", body));
    TFrameViewer view;
    view.resize(400, 300);
    view.show();
    view.LoadPage(P("lang.htm"));
    THTMLViewer *viewer = view.FocusedViewer();
    viewer->SetPosition(700);
    QCOMPARE(viewer->Position(), 700);
    view.LoadPage(P("b.htm"));
    QCOMPARE(viewer->Position(), 0);
    view.HistoryBack();
    QCOMPARE(view.FocusedViewer()->Position(), 700);
  }

  void missingFileKeepsPageAndPairsProcessing() {
    TFrameViewer view;
    view.LoadPage(P("a.htm"));
    Record(view);
    try {
      view.LoadPage(P("fehlt.htm"));
      QFAIL("no load error");
    } catch (const ELoadError &error) {
      QCOMPARE(error.Message(), "Can't locate file: " + P("fehlt.htm"));
    }
    QCOMPARE(log, QStringList({"proc+", "soundstop", "proc-"}));
    QCOMPARE(view.PageTitle(), QString("Seite A"));
    QCOMPARE(view.HistoryFiles().size(), 1);
    QVERIFY(!view.IsBusy());
    QVERIFY_THROWS_EXCEPTION(ELoadError, view.LoadPageInFrame("", P("fehlt.htm")));
  }

  void anchorAndReload() {
    TFrameViewer view;
    view.LoadPage(P("a.htm#teil"));
    QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("a.htm"));
    Record(view);
    view.ReloadPage();
    QCOMPARE(log, QStringList({"proc+", "soundstop", "history", "proc-"}));
    QCOMPARE(view.HistoryFiles().size(), 1);
  }

  // Handlers run while the view is busy: what they load is dropped.
  void callsWhileBusyAreDropped() {
    TFrameViewer view;
    view.SetHistoryMaxCount(15);
    view.LoadPage(P("a.htm"));
    view.LoadPage(P("c.htm"));
    bool sawBusy = false;
    view.OnProcessing = [&](QObject *, bool on) {
      if (!on)
        return;
      sawBusy = view.IsBusy();
      view.LoadPage(P("b.htm"));
      view.LoadPageInFrame("_top", P("b.htm"));
      view.SetHistoryPosition(0);
      view.ClearAll();
      view.HistoryBack();
    };
    view.LoadPage(P("set.htm"));
    QVERIFY(sawBusy);
    QVERIFY(!view.IsBusy());
    QCOMPARE(view.HistoryFiles().size(), 3);
    QCOMPARE(view.PageTitle(), QString("Rahmen"));
  }

  void historyTrimmedAndPositioned() {
    TFrameViewer view;
    view.SetHistoryMaxCount(3);
    for (const char *name : {"a.htm", "b.htm", "c.htm", "a.htm", "b.htm"})
      view.LoadPage(P(name));
    QCOMPARE(view.HistoryFiles().size(), 3);
    Record(view);
    view.SetHistoryPosition(0); // already shown
    view.SetHistoryPosition(3); // out of range
    view.SetHistoryPosition(-1);
    QVERIFY(log.isEmpty());
    view.SetHistoryPosition(2);
    QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("c.htm"));
    QCOMPARE(view.HistoryPosition(), 2);
    QCOMPARE(log, QStringList({"proc+", "soundstop", "history", "proc-"}));
    view.LoadPage(P("a.htm")); // drops the newer entries
    QCOMPARE(view.HistoryFiles().size(), 2);
    QCOMPARE(view.HistoryPosition(), 0);
  }

  void framesetShown() {
    TFrameViewer view;
    view.resize(800, 600);
    view.show();
    view.LoadPage(P("set.htm"));
    QVERIFY(view.IsFrameSet());
    QCOMPARE(view.PageTitle(), QString("Rahmen"));
    QCOMPARE(view.PageBaseTarget(), QString("main"));
    QCOMPARE(view.FrameNames(), QStringList({"menu", "main"}));
    QCOMPARE(view.Viewers().size(), 2);
    QCOMPARE(Shown(view.ViewerOfFrame("MAIN")), QString("a.htm"));
    QCOMPARE(Shown(view.ViewerOfFrame("menu")), QString("menu.htm"));
    QVERIFY(!view.ViewerOfFrame("nirgends"));
    QCOMPARE(view.ViewerOfFrame("menu")->MarginWidth(), 1);
    QCOMPARE(view.ViewerOfFrame("menu")->ScrollBars(), htScrollBars::None);
    QCOMPARE(view.HistoryFiles().size(), 1);
    QCOMPARE(view.ExpandPath("b.htm"), P("b.htm"));

    // No frame chosen yet: nothing to work on.
    QVERIFY(!view.FocusedViewer());
    QVERIFY(!view.FindText("Apfel", false));
    QCOMPARE(view.SelectionLength(), 0);
    view.SelectAllText();
    QCOMPARE(view.SelectionLength(), 0);
    QCOMPARE(view.PrintPages(1, 1), 0);

    THTMLViewer *main = view.ViewerOfFrame("main");
    QTest::mouseClick(main, Qt::LeftButton, {}, QPoint(main->width() / 2, main->height() - 20)); // below the text
    QCOMPARE(view.FocusedViewer(), main);
    view.SetSearchStart(0);
    QVERIFY(view.FindText("Apfel", false));

    // The frames fill the view side by side.
    QCoreApplication::processEvents();
    QVERIFY(main->width() > view.ViewerOfFrame("menu")->width());
    QVERIFY(view.ViewerOfFrame("menu")->width() > 150);
  }

  void loadPageInFrameKeepsHistoryEntries() {
    TFrameViewer view;
    view.LoadPage(P("set.htm"));
    Record(view);
    view.LoadPageInFrame("Main", P("b.htm"));
    QCOMPARE(log, QStringList({"proc+", "soundstop", "history", "proc-"}));
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("b.htm"));
    QCOMPARE(Shown(view.ViewerOfFrame("menu")), QString("menu.htm"));
    QCOMPARE(view.HistoryFiles().size(), 1);
    QVERIFY(view.BackButtonEnabled());
    view.HistoryBack();
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("a.htm"));
    QVERIFY(view.FwdButtonEnabled());
    QVERIFY(!view.BackButtonEnabled());
    view.HistoryForward();
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("b.htm"));
    // A reload keeps what each frame shows.
    view.ReloadPage();
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("b.htm"));
  }

  // Back and forward pass through the frame loads and the pages around them.
  void historyThroughFrames() {
    TFrameViewer view;
    view.LoadPage(P("c.htm"));
    view.LoadPage(P("set.htm"));
    view.LoadPageInFrame("main", P("b.htm"));
    view.LoadPageInFrame("menu", P("c.htm"));
    view.LoadPage(P("a.htm"));
    QCOMPARE(view.HistoryFiles().size(), 3);

    view.HistoryBack(); // the set as it was left
    QVERIFY(view.IsFrameSet());
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("b.htm"));
    QCOMPARE(Shown(view.ViewerOfFrame("menu")), QString("c.htm"));
    view.HistoryBack();
    QCOMPARE(Shown(view.ViewerOfFrame("menu")), QString("menu.htm"));
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("b.htm"));
    view.HistoryBack();
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("a.htm"));
    view.HistoryBack();
    QVERIFY(!view.IsFrameSet());
    QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("c.htm"));
    QVERIFY(!view.BackButtonEnabled());

    view.HistoryForward(); // the set from its start
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("a.htm"));
    view.HistoryForward();
    view.HistoryForward();
    QCOMPARE(Shown(view.ViewerOfFrame("menu")), QString("c.htm"));
    view.HistoryForward();
    QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("a.htm"));
    QVERIFY(!view.FwdButtonEnabled());
  }

  // Random walks: a step back and a step forward (or forward and back) always
  // bring back what was shown, in every frame.
  void backThenForwardRestores() {
    auto state = [](TFrameViewer &view) {
      QStringList shown{QFileInfo(view.PageFile()).fileName(), view.FrameNames().join(',')};
      const QList<THTMLViewer *> viewers = view.Viewers();
      for (THTMLViewer *viewer : viewers)
        shown << Shown(viewer);
      return shown.join(' ');
    };
    const QStringList pages = {"a.htm", "b.htm", "set.htm", "nested.htm", "set2.htm"};
    const QStringList frames = {"main", "menu", "links", "rechts", "inhalt", "kopf"};
    QRandomGenerator random(1234);
    TFrameViewer view;
    view.SetHistoryMaxCount(6);
    for (int step = 0; step < 300; ++step) {
      const int what = int(random.bounded(10));
      const QString page = P(pages[int(random.bounded(int(pages.size())))]);
      if (what < 3) {
        view.LoadPage(page);
      } else if (what < 6) {
        view.LoadPageInFrame(frames[int(random.bounded(int(frames.size())))], page);
      } else if (what < 8) {
        view.HistoryBack();
      } else if (what < 9) {
        view.HistoryForward();
      } else if (view.HistoryFiles().size() > 0) {
        view.SetHistoryPosition(int(random.bounded(view.HistoryFiles().size())));
      }
      QVERIFY(view.HistoryFiles().size() <= 6);
      QVERIFY(view.HistoryPosition() < qMax(1, int(view.HistoryFiles().size())));
      if (view.BackButtonEnabled()) {
        const QString before = state(view);
        view.HistoryBack();
        QVERIFY(view.FwdButtonEnabled());
        view.HistoryForward();
        QCOMPARE(state(view), before);
      }
      if (view.FwdButtonEnabled()) {
        const QString before = state(view);
        view.HistoryForward();
        view.HistoryBack();
        QCOMPARE(state(view), before);
      }
    }
  }

  void specialTargetsWithoutFrames_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("parent") << "_parent";
    QTest::newRow("top") << "_TOP";
    QTest::newRow("self") << "_Self";
    QTest::newRow("empty") << "";
  }
  void specialTargetsWithoutFrames() {
    QFETCH(QString, target);
    TFrameViewer view;
    view.LoadPage(P("a.htm"));
    view.LoadPageInFrame(target, P("b.htm"));
    QCOMPARE(view.PageTitle(), QString("Seite B"));
    QCOMPARE(view.HistoryFiles().size(), 2);
  }

  void unknownFrameAsksForWindow() {
    TFrameViewer view;
    view.LoadPage(P("set.htm"));
    Record(view);
    QObject *sender = nullptr;
    view.OnBlankWindowRequest = [&](QObject *s, const QString &target, const QString &url) {
      sender = s;
      log << "blank:" + target + ":" + QFileInfo(url).fileName();
    };
    view.LoadPageInFrame("Fenster", P("b.htm"));
    QCOMPARE(log, QStringList({"blank:Fenster:b.htm"}));
    QCOMPARE(sender, &view);
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("a.htm"));
    QVERIFY(!view.BackButtonEnabled());
  }

  // Clicks arrive from a frame's viewer; the view resolves their targets.
  void linkTargets_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("main");    // what the main frame shows after, "-" when no set
    QTest::addColumn<QString>("page");    // PageFile after
    QTest::addColumn<int>("entries");     // history entries after
    QTest::addColumn<QString>("request"); // blank-window request
    QTest::newRow("named") << "main"
                           << "b.htm"
                           << "set.htm" << 1 << "";
    QTest::newRow("self") << "_self"
                          << "a.htm"
                          << "set.htm" << 1 << "";
    QTest::newRow("parent") << "_parent"
                            << "-"
                            << "b.htm" << 2 << "";
    QTest::newRow("top") << "_top"
                         << "-"
                         << "b.htm" << 2 << "";
    QTest::newRow("new window") << "extra"
                                << "a.htm"
                                << "set.htm" << 1 << "blank:extra:b.htm";
  }
  void linkTargets() {
    QFETCH(QString, target);
    QFETCH(QString, main);
    QFETCH(QString, page);
    QFETCH(int, entries);
    QFETCH(QString, request);
    TFrameViewer view;
    view.LoadPage(P("set.htm"));
    Record(view);
    QObject *sender = nullptr;
    view.OnHotSpotTargetClick = [&](QObject *s, const QString &, const QString &, bool &) { sender = s; };
    THTMLViewer *menu = view.ViewerOfFrame("menu");
    bool handled = false;
    menu->OnHotSpotTargetClick(target, "b.htm", handled);
    QVERIFY(handled);
    QCOMPARE(sender, menu);
    if (target == "_self")
      QCOMPARE(Shown(view.ViewerOfFrame("menu")), QString("b.htm"));
    QCOMPARE(Shown(view.ViewerOfFrame("main")), main);
    QCOMPARE(QFileInfo(view.PageFile()).fileName(), page);
    QCOMPARE(view.HistoryFiles().size(), entries);
    QCOMPARE(log.filter("blank:").join(','), request);
    if (request.isEmpty() && target != "_self" && target != "_top" && target != "_parent")
      QCOMPARE(menu->Visited().value(0), P("b.htm"));
  }

  // A link to a picture that the program leaves to the view shows the picture.
  void pictureLink() {
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(P("bild & co.png")));
    TFrameViewer view;
    view.LoadPage(P("a.htm"));
    bool handled = false;
    view.Viewers()[0]->OnHotSpotTargetClick("", "bild%20&%20co.png", handled);
    QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("bild & co.png"));
    QCOMPARE(view.HistoryFiles().size(), 2);
    QVERIFY(view.Viewers()[0]->Document().Source().contains("<img"));
  }

  // Real mouse clicks on links in a frame: into the named frame, then to the
  // whole view, which replaces the viewer that was clicked.
  void clicksOnLinks() {
    TFrameViewer view;
    view.resize(800, 400);
    view.show();
    view.LoadPage(P("set2.htm"));
    QCoreApplication::processEvents();
    auto clickText = [&](const QString &text) {
      THTMLViewer *menu = view.ViewerOfFrame("menu");
      menu->Document().Layout(menu->width());
      const int at = menu->Document().Text().indexOf(text);
      QVERIFY(at >= 0);
      const QList<QRect> rects = menu->Document().RangeRects(at, int(text.size()));
      QVERIFY(!rects.isEmpty());
      const QPoint point = rects.first().center() - QPoint(0, menu->Position());
      QTest::mouseClick(menu, Qt::LeftButton, {}, point);
    };
    clickText("Rechts");
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("b.htm"));
    QCOMPARE(view.FocusedViewer(), view.ViewerOfFrame("menu"));
    clickText("Oben");
    QVERIFY(!view.IsFrameSet());
    QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("c.htm"));
    QCOMPARE(view.HistoryFiles().size(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view.HistoryBack();
    QCOMPARE(Shown(view.ViewerOfFrame("main")), QString("b.htm"));
  }

  // A click on a link to a missing file: the load error goes to the general
  // error report; the view keeps its page.
  void clickOnMissingFile() {
    TestEnvironment environment;
    environment.prompts.ExpectMessage();
    TFrameViewer view;
    view.resize(600, 300);
    view.show();
    view.LoadPage(P("broken.htm"));
    QStringList processing;
    view.OnProcessing = [&](QObject *, bool on) { processing << (on ? "+" : "-"); };
    THTMLViewer *viewer = view.FocusedViewer();
    viewer->Document().Layout(viewer->width());
    const int at = viewer->Document().Text().indexOf("Verloren");
    const QPoint point = viewer->Document().RangeRects(at, 8).value(0).center();
    QTest::mouseClick(viewer, Qt::LeftButton, {}, point);
    QCOMPARE(environment.prompts.Texts(), QStringList({"Can't locate file: " + P("weg.htm")}));
    QCOMPARE(processing, QStringList({"+", "-"}));
    QVERIFY(!view.IsBusy());
    QCOMPARE(view.PageTitle(), QString("Kaputt"));
  }

  void handledLinkIsLeftAlone() {
    TFrameViewer view;
    view.LoadPage(P("a.htm"));
    view.OnHotSpotTargetClick = [](QObject *, const QString &, const QString &, bool &handled) { handled = true; };
    bool handled = false;
    view.Viewers()[0]->OnHotSpotTargetClick("", "b.htm", handled);
    QVERIFY(handled);
    QCOMPARE(view.PageTitle(), QString("Seite A"));
  }

  // A frame holding a frame-set page: "_parent" from inside it replaces that frame.
  void nestedSets() {
    TFrameViewer view;
    view.LoadPage(P("nested.htm"));
    QCOMPARE(view.FrameNames(), QStringList({"kopf", "inhalt", "links", "rechts"}));
    QCOMPARE(view.Viewers().size(), 3);
    QVERIFY(!view.ViewerOfFrame("inhalt")); // shows a set, not a document
    bool handled = false;
    view.ViewerOfFrame("links")->OnHotSpotTargetClick("_parent", "c.htm", handled);
    QCOMPARE(Shown(view.ViewerOfFrame("inhalt")), QString("c.htm"));
    QCOMPARE(view.FrameNames(), QStringList({"kopf", "inhalt"}));
    QCOMPARE(view.HistoryFiles().size(), 1);
    view.HistoryBack();
    QCOMPARE(view.FrameNames(), QStringList({"kopf", "inhalt", "links", "rechts"}));
    // Named frames inside the inner set are reached from outside.
    view.LoadPageInFrame("rechts", P("c.htm"));
    QCOMPARE(Shown(view.ViewerOfFrame("rechts")), QString("c.htm"));
  }

  // A set that includes itself, and a frame whose file is missing.
  void selfIncludingSetStops() {
    TFrameViewer view;
    view.LoadPage(P("self.htm"));
    QCOMPARE(view.FrameNames(), QStringList({"x", "y"}));
    QCOMPARE(Shown(view.ViewerOfFrame("x")), QString(""));
    QCOMPARE(Shown(view.ViewerOfFrame("y")), QString(""));
  }

  void eventsCarryTheirViewer() {
    TFrameViewer view;
    QObject *moveSender = nullptr, *coverSender = nullptr, *doubleSender = nullptr, *scriptSender = nullptr;
    view.OnMouseMove = [&](QObject *s, Qt::KeyboardModifiers, int, int) { moveSender = s; };
    view.OnHotSpotTargetCovered = [&](QObject *s, const QString &, const QString &) { coverSender = s; };
    view.OnMouseDouble = [&](QObject *s, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { doubleSender = s; };
    view.OnScript = [&](QObject *s, const QString &, const QString &, const QString &) { scriptSender = s; };
    // The frame-set page's own script comes from the view.
    view.LoadPage(P("scripted.htm"));
    QCOMPARE(scriptSender, &view);
    view.LoadPage(P("set.htm"));
    THTMLViewer *menu = view.ViewerOfFrame("menu");
    menu->OnMouseMove(menu, {}, 3, 4);
    menu->OnHotSpotTargetCovered("", "b.htm");
    menu->OnMouseDouble(Qt::LeftButton, {}, 1, 2);
    menu->OnScript("", "JavaScript", "x=1");
    QCOMPARE(moveSender, menu);
    // Over a border between frames the view itself is the Sender.
    QSplitter *splitter = view.findChild<QSplitter *>();
    QMouseEvent overBorder(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(splitter->handle(1), &overBorder);
    QCOMPARE(moveSender, &view);
    QCOMPARE(coverSender, menu);
    QCOMPARE(doubleSender, menu);
    QCOMPARE(scriptSender, menu);
  }

  void bordersAndResizing_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("handleWidth");
    QTest::addColumn<bool>("movable");
    QTest::newRow("border attribute") << "<frameset cols='*,*' border=7><frame><frame></frameset>" << 0 << 7 << true;
    QTest::newRow("fvNoBorder") << "<frameset cols='*,*' border=7><frame><frame></frameset>" << int(fvNoBorder) << 0
                                << false;
    QTest::newRow("frameborder no") << "<frameset cols='*,*' frameborder=no><frame><frame></frameset>" << 0 << 0
                                    << false;
    QTest::newRow("all frames without border")
        << "<frameset cols='*,*'><frame frameborder=0><frame frameborder=0></frameset>" << 0 << 0 << false;
    QTest::newRow("noresize") << "<frameset cols='*,*' border=3><frame><frame noresize></frameset>" << 0 << 3 << false;
  }
  void bordersAndResizing() {
    QFETCH(QString, page);
    QFETCH(int, options);
    QFETCH(int, handleWidth);
    QFETCH(bool, movable);
    WriteFixture(root, "borders.htm", page.toLatin1());
    TFrameViewer view;
    view.SetfvOptions(options);
    view.LoadPage(P("borders.htm"));
    const QList<QSplitter *> splitters = view.findChildren<QSplitter *>();
    QCOMPARE(splitters.size(), 1);
    QCOMPARE(splitters[0]->count(), 2);
    QCOMPARE(splitters[0]->handleWidth(), handleWidth);
    QCOMPARE(splitters[0]->handle(1)->isEnabled(), movable);
    // A fixed border must not swallow clicks meant for the frames it overlaps.
    QCOMPARE(splitters[0]->handle(1)->testAttribute(Qt::WA_TransparentForMouseEvents), !movable);
  }

  // The bench page: rows with a nested set of columns, a fixed head.
  void benchPage() {
    const QString page = QStringLiteral(LUMARIX_SOURCE_DIR) + "/bench/page-view/frames/index.htm";
    TFrameViewer view;
    view.resize(800, 600);
    view.show();
    view.LoadPage(page);
    QCOMPARE(view.FrameNames(), QStringList({"Kopf", "Menu", "Inhalt", "Fuss"}));
    QCOMPARE(view.PageBaseTarget(), QString("Inhalt"));
    QCoreApplication::processEvents();
    auto *outer = qobject_cast<QSplitter *>(view.ViewerOfFrame("Kopf")->parentWidget()->parentWidget());
    QVERIFY(outer);
    QCOMPARE(outer->orientation(), Qt::Vertical);
    QCOMPARE(outer->handleWidth(), 4);
    QVERIFY(!outer->handle(1)->isEnabled()); // below the NORESIZE head
    QVERIFY(outer->handle(2)->isEnabled());
    QCOMPARE(outer->sizes().value(0), 64);
    QCOMPARE(outer->sizes().value(2), 40);
    QCOMPARE(view.ViewerOfFrame("Menu")->parentWidget()->width(), 180);
    const QImage image = RenderFramesetToImage(page, 800, 600, PageViewDefaults());
    QCOMPARE(QColor(image.pixel(400, 30)), QColor(0x00, 0x33, 0x66)); // the head's BGCOLOR
  }

  void propertiesReachEveryFrame() {
    TFrameViewer view;
    view.LoadPage(P("set.htm"));
    view.SetDefFontSize(17);
    view.SetDefFontName("Tahoma");
    view.SetViewImages(false);
    view.SetfvOptions(fvNoLinkUnderline | fvOverLinksActive);
    for (THTMLViewer *viewer : view.Viewers()) {
      QCOMPARE(viewer->DefFontSize(), 17);
      QCOMPARE(viewer->DefFontName(), QString("Tahoma"));
      QVERIFY(!viewer->ViewImages());
      QVERIFY(viewer->htOptions() & int(htOption::NoLinkUnderline));
    }
    QCOMPARE(view.ViewerOfFrame("menu")->MarginWidth(), 1); // the frame's own margin stays
    view.LoadPage(P("a.htm"));                              // and new viewers get them too
    QCOMPARE(view.Viewers()[0]->DefFontSize(), 17);
  }

  // The program's context menu belongs to the view, also over a frame.
  void contextMenuReachesTheView() {
    TFrameViewer view;
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    int asked = 0;
    connect(&view, &QWidget::customContextMenuRequested, &view, [&] { ++asked; });
    view.resize(600, 400);
    view.show();
    view.LoadPage(P("set.htm"));
    THTMLViewer *main = view.ViewerOfFrame("main");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), main->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(main, &event);
    QCOMPARE(asked, 1);
  }

  void ditheringStaysOff() {
    TFrameViewer view;
    view.SetPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    view.SetDithering(true);
    QVERIFY(!view.Dithering());
    QVERIFY(view.PaletteCopy().isEmpty());
  }

  void clearAll() {
    TFrameViewer view;
    view.LoadPage(P("set.htm"));
    Record(view);
    view.ClearAll();
    QCOMPARE(log, QStringList({"history"}));
    QVERIFY(view.HistoryFiles().isEmpty());
    QVERIFY(view.PageFile().isEmpty());
    QVERIFY(view.PageTitle().isEmpty());
    QVERIFY(!view.IsFrameSet());
    QVERIFY(!view.BackButtonEnabled());
    QVERIFY(view.FocusedViewer());
  }

  void metaRefresh() {
    {
      TFrameViewer view; // without the option the page stays
      view.LoadPage(P("refresh.htm"));
      QCoreApplication::processEvents();
      QCOMPARE(view.PageTitle(), QString("Weiter"));
    }
    TFrameViewer view;
    view.SetfvOptions(fvMetaRefresh);
    view.LoadPage(P("a.htm"));
    view.LoadPage(P("refresh.htm"));
    QTRY_COMPARE(view.PageTitle(), QString("Seite B"));
    // The forwarding page does not stay in the history.
    QCOMPARE(view.HistoryTitles(), QStringList({"Seite B", "Seite A"}));
  }

  void frameRectangles() {
    const FrameDocumentInfo info = ParseFrameDocument(
        "<frameset rows='100,*' border=4><frame name=a><frameset cols='25%,*'><frame name=b><frame name=c>"
        "</frameset></frameset>");
    const FramesetLayout layout = LayoutFrameset(info.root, QRect(0, 0, 404, 504), false);
    QCOMPARE(layout.frames.size(), 3);
    QCOMPARE(layout.frames[0].rect, QRect(0, 0, 404, 100));
    QCOMPARE(layout.frames[1].rect, QRect(0, 104, 100, 400));
    QCOMPARE(layout.frames[2].rect, QRect(104, 104, 300, 400));
    QCOMPARE(layout.borders.size(), 2);
    const FramesetLayout flat = LayoutFrameset(info.root, QRect(0, 0, 400, 500), true);
    QCOMPARE(flat.frames[2].rect, QRect(100, 100, 300, 400));
    QVERIFY(flat.borders.isEmpty());
  }

  // Random sets: frames and borders tile the area, without gaps or overlaps.
  void layoutTiles() {
    QRandomGenerator random(99);
    const QStringList lengths = {"*", "2*", "100", "0", "30%", "80%", "5000", "0*"};
    std::function<QString(int)> makeSet = [&](int depth) {
      auto list = [&] {
        QStringList parts;
        const int n = 1 + int(random.bounded(4));
        for (int i = 0; i < n; ++i)
          parts << lengths[int(random.bounded(int(lengths.size())))];
        return parts.join(',');
      };
      QString html = QString("<frameset rows='%1' cols='%2' border=%3>")
                         .arg(random.bounded(2) ? list() : "", random.bounded(2) ? list() : "")
                         .arg(random.bounded(6));
      const int children = int(random.bounded(10));
      for (int i = 0; i < children; ++i)
        html += depth < 3 && random.bounded(4) == 0 ? makeSet(depth + 1) : QString("<frame>");
      return html + "</frameset>";
    };
    for (int round = 0; round < 300; ++round) {
      const QString html = makeSet(0);
      const FrameDocumentInfo info = ParseFrameDocument(html);
      QVERIFY(info.isFrameset);
      const QRect area(0, 0, 1 + int(random.bounded(900)), 1 + int(random.bounded(700)));
      const FramesetLayout layout = LayoutFrameset(info.root, area, random.bounded(2) == 0);
      QList<QRect> pieces = layout.borders;
      for (const FrameCell &cell : layout.frames)
        pieces << cell.rect;
      qint64 covered = 0;
      for (int i = 0; i < pieces.size(); ++i) {
        QVERIFY2(pieces[i].isEmpty() || area.contains(pieces[i]), qPrintable(html));
        covered += qint64(qMax(0, pieces[i].width())) * qMax(0, pieces[i].height());
        for (int k = i + 1; k < pieces.size(); ++k)
          QVERIFY2(!pieces[i].intersects(pieces[k]), qPrintable(html));
      }
      QVERIFY2(covered == qint64(area.width()) * area.height(), qPrintable(html));
    }
  }

  void renderPaintsEveryFrame() {
    const QImage image = RenderFramesetToImage(P("colours.htm"), 400, 200, PageViewDefaults());
    QCOMPARE(image.size(), QSize(400, 200));
    QCOMPARE(QColor(image.pixel(50, 100)), QColor(255, 0, 0));
    QCOMPARE(QColor(image.pixel(300, 100)), QColor(0, 0, 255));
    QVERIFY(IsFramesetFile(P("colours.htm")));
    QVERIFY(!IsFramesetFile(P("red.htm")));
    QVERIFY(RenderFramesetToImage(P("fehlt.htm"), 400, 200, PageViewDefaults()).isNull());
  }

  void renderCommandPaintsFramesets() {
    const QString out = P("colours.png");
    QCOMPARE(RunRenderCommand({P("colours.htm"), "--width", "400", "--out", out}), 0);
    const QImage image(out);
    QCOMPARE(image.size(), QSize(400, 300)); // a frame set is painted as a 4:3 screen
    QCOMPARE(QColor(image.pixel(50, 150)), QColor(255, 0, 0));
    QCOMPARE(QColor(image.pixel(300, 150)), QColor(0, 0, 255));
    QCOMPARE(RunRenderCommand({P("fehlt.htm"), "--out", out}), 1);
  }
};

QTEST_MAIN(TestFrameViewer)
#include "tst_frameviewer.moc"
