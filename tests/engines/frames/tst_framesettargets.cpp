#include "engines/html/FrameSetTargets.h"

#include <QtTest>

// Top document (0) with frames "Menu" (1) and "Inhalt" (2); Inhalt holds a
// frame-set document with frames "Links" (3) and "Rechts" (4).
static const QList<FrameTreeEntry> Tree = {{"", 0}, {"Menu", 0}, {"Inhalt", 0}, {"Links", 2}, {"Rechts", 2}};

class TestFrameSetTargets : public QObject {
  Q_OBJECT
private slots:
  void resolve_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("frame");
    const int whole = FrameTargetResult::WholeView, frame = FrameTargetResult::Frame,
              window = FrameTargetResult::NewWindow;
    QTest::newRow("empty from frame") << "" << 3 << frame << 3;
    QTest::newRow("self") << "_SELF" << 1 << frame << 1;
    QTest::newRow("self from top") << "_self" << 0 << whole << 0;
    QTest::newRow("parent of nested") << "_parent" << 3 << frame << 2;
    QTest::newRow("parent of first level") << "_Parent" << 1 << whole << 0;
    QTest::newRow("parent without frames") << "_parent" << 0 << whole << 0;
    QTest::newRow("top") << "_top" << 4 << whole << 0;
    QTest::newRow("named elsewhere") << "Rechts" << 1 << frame << 4;
    QTest::newRow("name ignores case") << "inhalt" << 3 << frame << 2;
    QTest::newRow("unknown") << "Fenster2" << 1 << window << 0;
    QTest::newRow("blank") << "_blank" << 1 << window << 0;
    QTest::newRow("bad source is top") << "_self" << 17 << whole << 0;
  }
  void resolve() {
    QFETCH(QString, target);
    QFETCH(int, source);
    QFETCH(int, kind);
    QFETCH(int, frame);
    const FrameTargetResult result = ResolveFrameTarget(target, source, Tree);
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.frame, frame);
  }

  void unknownWithoutFrames() { QCOMPARE(ResolveFrameTarget("Main", 0, {{"", 0}}).kind, FrameTargetResult::NewWindow); }

  void baseTargetIsDefault() {
    QCOMPARE(EffectiveTarget("", "Main"), QString("Main"));
    QCOMPARE(EffectiveTarget(" _top ", "Main"), QString("_top"));
    QCOMPARE(EffectiveTarget("", ""), QString());
  }
};

QTEST_GUILESS_MAIN(TestFrameSetTargets)
#include "tst_framesettargets.moc"
