// The search's steps on a real frame view.
#include "search/SearchPageView.h"

#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSearchPageView : public QObject {
  Q_OBJECT
private slots:
  void resultGoesToBaseTarget();
  void noBaseTargetShowsNothing();
  void keywordIsFound();
};

void TestSearchPageView::resultGoesToBaseTarget() {
  TestEnvironment env;
  QTemporaryDir tmp;
  const QString page =
      WriteFixture(tmp.path(), "suche.htm", "<html><head><base target=\"_self\"></head><body>x</body>");
  const QString result = WriteFixture(tmp.path(), "@@TRES5.HTM", "<html><body>Treffer</body></html>");
  TFrameViewer view;
  view.resize(400, 300);
  view.LoadPage(page);
  QVERIFY(!SaveSearchEnabledFor(view, result));
  ShowResultInBaseTarget(view, result);
  QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("@@TRES5.HTM"));
  QVERIFY(SaveSearchEnabledFor(view, view.FocusedViewer()->ViewerFile()));
}

void TestSearchPageView::noBaseTargetShowsNothing() {
  TestEnvironment env;
  QTemporaryDir tmp;
  const QString page = WriteFixture(tmp.path(), "suche.htm", "<html><body>x</body></html>");
  const QString result = WriteFixture(tmp.path(), "@@TRES6.HTM", "<html><body>Treffer</body></html>");
  TFrameViewer view;
  view.LoadPage(page);
  ShowResultInBaseTarget(view, result);
  QCOMPARE(QFileInfo(view.PageFile()).fileName(), QString("suche.htm"));
  ShowResultInBaseTarget(view, tmp.path() + "/missing.htm"); // not reported
}

void TestSearchPageView::keywordIsFound() {
  TestEnvironment env;
  QTemporaryDir tmp;
  const QString page = WriteFixture(tmp.path(), "a.htm", "<html><body><p>Am Meer steht ein Leuchtturm.</p></body>");
  TFrameViewer view;
  view.resize(400, 300);
  view.LoadPageInFrame("_parent", page);
  FindKeywordInTarget(view, "_parent", "leuchtturm");
  QCOMPARE(view.SelectionLength(), 10);
}

QTEST_MAIN(TestSearchPageView)
#include "tst_searchpageview.moc"
