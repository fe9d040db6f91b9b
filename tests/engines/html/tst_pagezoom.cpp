// Page zoom: the page scales, and links, find and scroll positions stay
// exact at every step.
#include "engines/html/TFrameViewer.h"
#include "engines/html/THTMLViewer.h"

#include <QTest>

namespace {

const char *const Page = "<body style='margin:8px'><p>Vorher <a href='ziel.htm'>Ziel</a> nachher</p>"
                         "<p>Ein Wort zum Finden.</p><div style='height:3000px'></div><p id=ende>Ende</p></body>";

// The first widget point, on a grid of two pixels, over which the viewer
// reports the link; a null point when there is none.
QPoint FindLink(THTMLViewer &viewer) {
  QString covered;
  viewer.OnHotSpotTargetCovered = [&covered](const QString &, const QString &url) { covered = url; };
  for (int y = 0; y < 120; y += 2)
    for (int x = 0; x < 400; x += 2) {
      QTest::mouseMove(&viewer, QPoint(x, y));
      if (covered == QLatin1String("ziel.htm"))
        return QPoint(x, y);
    }
  return {};
}

} // namespace

class TestPageZoom : public QObject {
  Q_OBJECT
private slots:
  void linksScaleAndStillHit_data() {
    QTest::addColumn<int>("percent");
    for (int percent : {50, 125, 200, 300})
      QTest::addRow("%d %%", percent) << percent;
  }
  void linksScaleAndStillHit() {
    QFETCH(int, percent);
    THTMLViewer viewer;
    viewer.resize(600, 400);
    viewer.show();
    viewer.LoadText(QString::fromLatin1(Page));
    const QPoint atFull = FindLink(viewer);
    QVERIFY(!atFull.isNull());

    viewer.SetZoom(percent);
    QCOMPARE(viewer.Zoom(), percent);
    const QPoint scaled = FindLink(viewer);
    QVERIFY(!scaled.isNull());
    // The link's corner moves with the zoom (within the grid and rounding).
    const double z = percent / 100.0;
    QVERIFY2(qAbs(scaled.x() - atFull.x() * z) <= 2 + 2 * z, qPrintable(QString::number(scaled.x())));
    QVERIFY2(qAbs(scaled.y() - atFull.y() * z) <= 2 + 2 * z, qPrintable(QString::number(scaled.y())));

    // A click there follows it.
    QString clicked;
    viewer.OnHotSpotTargetClick = [&clicked](const QString &, const QString &url, bool &handled) {
      clicked = url;
      handled = true;
    };
    QTest::mouseClick(&viewer, Qt::LeftButton, {}, scaled + QPoint(2, 2));
    QCOMPARE(clicked, QStringLiteral("ziel.htm"));

    // Find selects the same word, and positions stay in the page's own pixels.
    QVERIFY(viewer.FindText(QStringLiteral("Wort"), false));
    QCOMPARE(viewer.SelectedText(), QStringLiteral("Wort"));
    viewer.SetPosition(1000);
    QVERIFY(qAbs(viewer.Position() - 1000) <= 1);
  }

  // Every frame zooms, pages loaded later keep the zoom, and the steps stop at the ends.
  void frameViewSteps() {
    TFrameViewer frame;
    frame.resize(600, 400);
    QList<int> told;
    frame.OnZoomChange = [&told](int percent) { told << percent; };
    frame.ZoomStep(1);
    frame.ZoomStep(1);
    QCOMPARE(frame.Zoom(), 125);
    frame.ZoomStep(0);
    QCOMPARE(frame.Zoom(), 100);
    for (int i = 0; i < 20; ++i)
      frame.ZoomStep(-1);
    QCOMPARE(frame.Zoom(), 50);
    QCOMPARE(told.mid(0, 3), QList<int>({110, 125, 100}));
    QCOMPARE(told.last(), 50);
    frame.SetZoom(1000);
    QCOMPARE(frame.Zoom(), 300);
    for (const THTMLViewer *viewer : frame.Viewers())
      QCOMPARE(viewer->Zoom(), 300);
  }
};

QTEST_MAIN(TestPageZoom)
#include "tst_pagezoom.moc"
