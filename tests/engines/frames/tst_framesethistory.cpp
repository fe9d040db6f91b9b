#include "engines/html/FrameSetHistory.h"

#include <QtTest>

namespace {

FrameStep Step(int frame, const QString &before, const QString &after) { return FrameStep{{frame}, before, after, {}}; }

} // namespace

class TestFrameSetHistory : public QObject {
  Q_OBJECT
private slots:
  void newestFirstAndTrimmed() {
    FrameSetHistory history;
    history.SetMaxCount(15);
    for (int i = 1; i <= 16; ++i)
      history.AddPage(QString("p%1.htm").arg(i), i == 16 ? "Letzte" : "");
    QCOMPARE(history.Count(), 15);
    QCOMPARE(history.Files().first(), QString("p16.htm"));
    QCOMPARE(history.Files().last(), QString("p2.htm"));
    QCOMPARE(history.Titles().first(), QString("Letzte"));
    QCOMPARE(history.Position(), 0);
    history.SetMaxCount(3);
    QCOMPARE(history.Files(), QStringList({"p16.htm", "p15.htm", "p14.htm"}));
  }

  void backAndForwardBetweenPages() {
    FrameSetHistory history;
    QVERIFY(!history.CanBack());
    QVERIFY(!history.CanForward());
    QCOMPARE(history.Back().kind, FrameSetHistory::Move::None);
    history.AddPage("a.htm", "A");
    history.AddPage("b.htm", "B");
    QVERIFY(history.CanBack());
    QVERIFY(!history.CanForward());
    const auto back = history.Back();
    QCOMPARE(back.kind, FrameSetHistory::Move::ShowEntry);
    QCOMPARE(history.Entry(back.entry).file, QString("a.htm"));
    QVERIFY(history.CanForward());
    QVERIFY(!history.CanBack());
    const auto forward = history.Forward();
    QCOMPARE(forward.kind, FrameSetHistory::Move::ShowEntry);
    QCOMPARE(history.Current()->file, QString("b.htm"));
  }

  void newPageDropsForwardEntries() {
    FrameSetHistory history;
    history.AddPage("a.htm", "");
    history.AddPage("b.htm", "");
    history.Back();
    history.AddPage("c.htm", "");
    QCOMPARE(history.Files(), QStringList({"c.htm", "a.htm"}));
    QVERIFY(!history.CanForward());
  }

  // Back undoes the frame loads of a set before leaving it, forward redoes
  // them before going on; the steps come back in their original order.
  void frameStepsInOrder() {
    FrameSetHistory history;
    history.AddPage("eins.htm", "");
    history.AddPage("set.htm", "");
    history.AddFrameStep(Step(1, "leer.htm", "x.htm"));
    history.AddFrameStep(Step(2, "rechts.htm", "y.htm"));
    QCOMPARE(history.Count(), 2);

    auto move = history.Back();
    QCOMPARE(move.kind, FrameSetHistory::Move::UndoStep);
    QCOMPARE(move.step, Step(2, "rechts.htm", "y.htm"));
    QVERIFY(history.CanForward());
    move = history.Back();
    QCOMPARE(move.step, Step(1, "leer.htm", "x.htm"));
    move = history.Back();
    QCOMPARE(move.kind, FrameSetHistory::Move::ShowEntry);
    QCOMPARE(history.Current()->file, QString("eins.htm"));
    QVERIFY(!history.CanBack());

    move = history.Forward();
    QCOMPARE(move.kind, FrameSetHistory::Move::ShowEntry);
    QCOMPARE(history.Current()->applied, 0); // left at its start, so it comes back there
    move = history.Forward();
    QCOMPARE(move.kind, FrameSetHistory::Move::RedoStep);
    QCOMPARE(move.step, Step(1, "leer.htm", "x.htm"));
    move = history.Forward();
    QCOMPARE(move.step, Step(2, "rechts.htm", "y.htm"));
    QVERIFY(!history.CanForward());
  }

  void newFrameStepDropsUndoneSteps() {
    FrameSetHistory history;
    history.AddPage("set.htm", "");
    history.AddFrameStep(Step(1, "a.htm", "b.htm"));
    history.AddFrameStep(Step(1, "b.htm", "c.htm"));
    history.Back();
    history.AddFrameStep(Step(2, "d.htm", "e.htm"));
    QCOMPARE(history.Current()->steps.size(), 2);
    QCOMPARE(history.Current()->steps.last(), Step(2, "d.htm", "e.htm"));
    QVERIFY(!history.CanForward());
  }

  void newPageDropsUndoneFrameSteps() {
    FrameSetHistory history;
    history.AddPage("set.htm", "");
    history.AddFrameStep(Step(1, "a.htm", "b.htm"));
    history.Back();
    history.AddPage("z.htm", "");
    history.Back();
    QCOMPARE(history.Current()->file, QString("set.htm"));
    QVERIFY(history.Current()->steps.isEmpty());
    QCOMPARE(history.Forward().kind, FrameSetHistory::Move::ShowEntry);
  }

  // An older entry shown again by back comes with all its frame loads.
  void olderEntryKeepsItsFrameState() {
    FrameSetHistory history;
    history.AddPage("set.htm", "");
    history.AddFrameStep(Step(1, "a.htm", "b.htm"));
    history.AddPage("z.htm", "");
    const auto move = history.Back();
    QCOMPARE(move.kind, FrameSetHistory::Move::ShowEntry);
    QCOMPARE(history.Current()->applied, 1);
  }

  void goTo() {
    FrameSetHistory history;
    history.AddPage("a.htm", "");
    history.AddPage("b.htm", "");
    history.AddPage("c.htm", "");
    QCOMPARE(history.GoTo(0).kind, FrameSetHistory::Move::None);
    QCOMPARE(history.GoTo(3).kind, FrameSetHistory::Move::None);
    QCOMPARE(history.GoTo(-1).kind, FrameSetHistory::Move::None);
    const auto move = history.GoTo(2);
    QCOMPARE(move.kind, FrameSetHistory::Move::ShowEntry);
    QCOMPARE(history.Position(), 2);
    QCOMPARE(history.Current()->file, QString("a.htm"));
  }

  void maxCountZeroKeepsNothing() {
    FrameSetHistory history;
    history.SetMaxCount(0);
    history.AddPage("a.htm", "");
    history.AddFrameStep(Step(1, "x", "y"));
    QCOMPARE(history.Count(), 0);
    QVERIFY(!history.CanBack());
    QVERIFY(history.Current() == nullptr);
  }
};

QTEST_GUILESS_MAIN(TestFrameSetHistory)
#include "tst_framesethistory.moc"
