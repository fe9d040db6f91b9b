// The main window's rules that need no window.
#include "shell/MainRules.h"

#include <QTest>

class TestMainRules : public QObject {
  Q_OBJECT
private slots:
  void historyCaption_data();
  void historyCaption();
  void windowSize_data();
  void windowSize();
  void indexVisibility_data();
  void indexVisibility();
  void hintShowsOnSecondTickAndGoesAfterTwentyFirst();
  void hintNotAgainForSameTitle();
  void hintStopsWhenTitleEndsOrMouseLeaves();
  void hintRestartsForNewTitleDuringTicks();
};

void TestMainRules::historyCaption_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("caption");
  const QString f90 = QStringLiteral("/d/") + QString(87, 'a');
  QTest::newRow("short, no title") << "/d/a.htm"
                                   << ""
                                   << "/d/a.htm";
  QTest::newRow("short with title") << "/d/a.htm"
                                    << "Start"
                                    << "/d/a.htm--Start";
  QTest::newRow("90 characters, no title") << f90 << "" << f90.left(80);
  QTest::newRow("90 characters with title") << f90 << "T" << f90.left(80);
  QTest::newRow("title cut") << "/d/a.htm" << QString(100, 't') << ("/d/a.htm--" + QString(70, 't'));
}

void TestMainRules::historyCaption() {
  QFETCH(QString, file);
  QFETCH(QString, title);
  QFETCH(QString, caption);
  QCOMPARE(HistoryCaption(file, title), caption);
}

void TestMainRules::windowSize_data() {
  QTest::addColumn<int>("w");
  QTest::addColumn<int>("h");
  QTest::addColumn<int>("state");
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("resultState");
  QTest::newRow("-1 on 640x480 screen maximises") << -1 << -1 << 0 << QSize(640, 480) << QSize(640, 480) << 2;
  QTest::newRow("-1 on large screen keeps state") << -1 << -1 << 0 << QSize(1920, 1080) << QSize(640, 480) << 0;
  QTest::newRow("width set") << 800 << -1 << 1 << QSize(1920, 1080) << QSize(800, 480) << 1;
  QTest::newRow("as large as the screen") << 1024 << 768 << 0 << QSize(1024, 768) << QSize(640, 480) << 2;
  QTest::newRow("wider but not higher") << 1100 << 500 << 0 << QSize(1024, 768) << QSize(1100, 500) << 0;
  QTest::newRow("16-bit: 65535 is -1") << 65535 << 600 << 0 << QSize(1920, 1080) << QSize(640, 600) << 0;
}

void TestMainRules::windowSize() {
  QFETCH(int, w);
  QFETCH(int, h);
  QFETCH(int, state);
  QFETCH(QSize, screen);
  QFETCH(QSize, size);
  QFETCH(int, resultState);
  const WindowSizeResult r = WindowSizeRule(w, h, state, screen);
  QCOMPARE(QSize(r.width, r.height), size);
  QCOMPARE(r.state, resultState);
}

void TestMainRules::indexVisibility_data() {
  QTest::addColumn<bool>("folder");
  QTest::addColumn<bool>("three");
  QTest::addColumn<bool>("toolbarIndex");
  QTest::addColumn<bool>("button");
  QTest::addColumn<bool>("menu");
  QTest::newRow("complete") << true << true << true << true << true;
  QTest::newRow("complete, [Toolbar] Index off") << true << true << false << false << true;
  QTest::newRow("two of three") << true << false << true << false << false;
  QTest::newRow("no folder") << false << false << true << false << true;
}

void TestMainRules::indexVisibility() {
  QFETCH(bool, folder);
  QFETCH(bool, three);
  QFETCH(bool, toolbarIndex);
  QFETCH(bool, button);
  QFETCH(bool, menu);
  const IndexVisibility v = IndexVisibilityRule(folder, three, toolbarIndex);
  QCOMPARE(v.button, button);
  QCOMPARE(v.menu, menu);
}

void TestMainRules::hintShowsOnSecondTickAndGoesAfterTwentyFirst() {
  QObject viewer;
  TitleHintLogic hint;
  QVERIFY(hint.MouseMove(&viewer, QStringLiteral("Titel")));
  QVERIFY(hint.TimerOn());
  QList<int> shownAt;
  int stoppedAt = 0;
  for (int tick = 1; tick <= 30 && !stoppedAt; ++tick) {
    const TitleHintLogic::Tick t = hint.Timer(QStringLiteral("Titel"), true);
    if (t == TitleHintLogic::Tick::Show)
      shownAt << tick;
    if (t == TitleHintLogic::Tick::Stop)
      stoppedAt = tick;
  }
  QCOMPARE(shownAt, QList<int>{2});
  QCOMPARE(stoppedAt, 21);
  QVERIFY(!hint.TimerOn());
  QVERIFY(!hint.Showing());
  QCOMPARE(hint.LastText(), QStringLiteral("Titel"));
}

void TestMainRules::hintNotAgainForSameTitle() {
  QObject viewer;
  TitleHintLogic hint;
  QVERIFY(hint.MouseMove(&viewer, QStringLiteral("A")));
  for (int i = 0; i < 21; ++i)
    hint.Timer(QStringLiteral("A"), true);
  QVERIFY(!hint.TimerOn());
  QVERIFY(!hint.MouseMove(&viewer, QStringLiteral("A"))); // same element: not again
  QVERIFY(!hint.MouseMove(&viewer, QString()));           // over no title: forgotten
  QVERIFY(hint.MouseMove(&viewer, QStringLiteral("A")));  // so it shows again
  QVERIFY(!hint.MouseMove(&viewer, QStringLiteral("B"))); // timer on: moves are ignored
}

void TestMainRules::hintStopsWhenTitleEndsOrMouseLeaves() {
  QObject viewer;
  for (bool leave : {false, true}) {
    TitleHintLogic hint;
    QVERIFY(hint.MouseMove(&viewer, QStringLiteral("A")));
    hint.Timer(QStringLiteral("A"), true);
    QCOMPARE(hint.Timer(QStringLiteral("A"), true), TitleHintLogic::Tick::Show);
    const TitleHintLogic::Tick t = leave ? hint.Timer(QStringLiteral("A"), false) : hint.Timer(QString(), true);
    QCOMPARE(t, TitleHintLogic::Tick::Stop);
    QVERIFY(hint.LastText().isEmpty());
    QVERIFY(!hint.Viewer());
  }
  TitleHintLogic hint;
  {
    QObject gone;
    QVERIFY(hint.MouseMove(&gone, QStringLiteral("A")));
  }
  QCOMPARE(hint.Timer(QStringLiteral("A"), true), TitleHintLogic::Tick::Stop); // viewer destroyed
}

void TestMainRules::hintRestartsForNewTitleDuringTicks() {
  QObject viewer;
  TitleHintLogic hint;
  QVERIFY(hint.MouseMove(&viewer, QStringLiteral("A")));
  hint.Timer(QStringLiteral("A"), true);
  hint.Timer(QStringLiteral("A"), true); // showing
  QCOMPARE(hint.Timer(QStringLiteral("B"), true), TitleHintLogic::Tick::Hide);
  QCOMPARE(hint.Counter(), 0);
  QCOMPARE(hint.Timer(QStringLiteral("B"), true), TitleHintLogic::Tick::Nothing);
  QCOMPARE(hint.Timer(QStringLiteral("B"), true), TitleHintLogic::Tick::Show);
}

QTEST_GUILESS_MAIN(TestMainRules)
#include "tst_mainrules.moc"
