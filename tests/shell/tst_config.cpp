// The options dialog against a stand-in for the main page view.
#include "TestSupport.h"
#include "engines/html/THTMLViewer.h"
#include "shell/ColorGrid.h"
#include "shell/Config.h"
#include "shell/SpinEdit.h"

#include <QListWidget>
#include <QTest>
#include <QToolButton>

namespace {
// The main view as the default settings leave it.
PageViewDefaults MainDefaults() {
  PageViewDefaults d;
  d.DefFontName = QStringLiteral("Tahoma");
  d.DefFontSize = 10;
  d.DefBackground = QColor(255, 255, 255);
  d.DefFontColor = QColor(0, 0, 0);
  d.DefHotSpotColor = QColor(0, 0, 255);
  d.DefOverLinkColor = QColor(255, 0, 255);
  d.DefVisitedLinkColor = QColor(255, 192, 255);
  return d;
}

void Click(ColorGrid *grid, int cell) { QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(cell).center()); }
} // namespace

class TestConfig : public QObject {
  Q_OBJECT
private slots:
  void fakeHoldsTheSixteenColours();
  void openingShowsTheMainViewsValues();
  void okCarriesTheChoices();
  void cancelLeavesMainViewAndNextOpeningRereads();
  void emptiedSizeReportsAndKeepsDialogOpen();
  void sizeBroughtToBoundsOnLeaving_data();
  void sizeBroughtToBoundsOnLeaving();
  void arrowsReachThePreview();

private:
  struct Fixture {
    PageViewDefaults main = MainDefaults();
    int writes = 0;
    TConfigForm form;
    Fixture() {
      form.ReadMainView = [this] { return main; };
      form.WriteMainView = [this](const PageViewDefaults &d) {
        main = d;
        ++writes;
      };
    }
  };
};

void TestConfig::fakeHoldsTheSixteenColours() {
  TConfigForm form;
  QCOMPARE(form.Fake.size(), 16);
  QCOMPARE(form.Fake.first(), QStringLiteral("0"));
  QCOMPARE(form.Fake[1], QStringLiteral("128"));       // dark red: red in the low byte
  QCOMPARE(form.Fake[12], QStringLiteral("16711680")); // blue
  QCOMPARE(form.Fake.last(), QStringLiteral("16777215"));
  QCOMPARE(form.ColorGrid1->ForegroundIndex(), 15);
  QCOMPARE(form.FontViewer->DefFontName(), QStringLiteral("Times New Roman"));
}

void TestConfig::openingShowsTheMainViewsValues() {
  Fixture f;
  f.form.ColorGrid4->SetForegroundIndex(3); // shown before; the pale violet is none of the 16
  f.form.FormShow();
  QCOMPARE(f.form.ColorGrid1->ForegroundIndex(), 15); // white
  QCOMPARE(f.form.ColorGrid2->ForegroundIndex(), 0);  // black
  QCOMPARE(f.form.ColorGrid3->ForegroundIndex(), 12); // blue
  QCOMPARE(f.form.ColorGrid5->ForegroundIndex(), 13); // magenta
  QCOMPARE(f.form.ColorGrid4->ForegroundIndex(), 3);
  QCOMPARE(f.form.FontSizeEdit->text(), QStringLiteral("10"));
  QCOMPARE(f.form.FontViewer->DefFontName(), QStringLiteral("Tahoma"));
  if (f.form.FontListBox->findItems(QStringLiteral("Tahoma"), Qt::MatchExactly).size() == 1)
    QCOMPARE(f.form.FontListBox->currentItem()->text(), QStringLiteral("Tahoma"));
}

void TestConfig::okCarriesTheChoices() {
  TestEnvironment env;
  Fixture f;
  f.form.show();
  Click(f.form.ColorGrid1, 7); // light grey background
  QCOMPARE(f.form.FontViewer->DefBackground(), QColor(192, 192, 192));
  Click(f.form.ColorGrid3, 9); // red links
  f.form.FontSizeEdit->setText(QStringLiteral("14"));
  f.form.FontSizeEditChange();
  QCOMPARE(f.form.FontViewer->DefFontSize(), 14);
  f.form.OkBtnClick();
  QCOMPARE(f.writes, 1);
  QCOMPARE(f.main.DefBackground, QColor(192, 192, 192));
  QCOMPARE(f.main.DefHotSpotColor, QColor(255, 0, 0));
  QCOMPARE(f.main.DefFontSize, 14);
  QCOMPARE(f.main.DefVisitedLinkColor, QColor(255, 192, 255)); // untouched grid keeps the colour
  QCOMPARE(f.main.DefFontColor, QColor(0, 0, 0));
  QVERIFY(!f.form.isVisible());
  QCOMPARE(f.form.result(), int(QDialog::Accepted));
}

void TestConfig::cancelLeavesMainViewAndNextOpeningRereads() {
  Fixture f;
  f.form.show();
  Click(f.form.ColorGrid2, 9);
  f.form.CancelBtnClick();
  QCOMPARE(f.writes, 0);
  QCOMPARE(f.main.DefFontColor, QColor(0, 0, 0));
  f.form.show();
  QCOMPARE(f.form.FontViewer->DefFontColor(), QColor(0, 0, 0));
  QCOMPARE(f.form.ColorGrid2->ForegroundIndex(), 0);
}

void TestConfig::emptiedSizeReportsAndKeepsDialogOpen() {
  TestEnvironment env;
  Fixture f;
  f.form.show();
  env.prompts.ExpectMessage();
  QTest::keyClick(f.form.FontSizeEdit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(f.form.FontSizeEdit, Qt::Key_Backspace); // typing it empty is the change
  QCOMPARE(f.form.FontSizeEdit->text(), QString());
  env.prompts.ExpectMessage();
  f.form.OkBtnClick();
  QCOMPARE(env.prompts.Texts(), QStringList({QStringLiteral("'' ist kein gültiger Integerwert"),
                                             QStringLiteral("'' ist kein gültiger Integerwert")}));
  QVERIFY(f.form.isVisible());
  QCOMPARE(f.writes, 0);
}

void TestConfig::sizeBroughtToBoundsOnLeaving_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("after");
  QTest::newRow("below") << "3"
                         << "6";
  QTest::newRow("above") << "40"
                         << "24";
  QTest::newRow("inside") << "11"
                          << "11";
  QTest::newRow("empty stays empty") << ""
                                     << "";
}

void TestConfig::sizeBroughtToBoundsOnLeaving() {
  QFETCH(QString, typed);
  QFETCH(QString, after);
  TestEnvironment env;
  Fixture f;
  f.form.show();
  QApplication::setActiveWindow(&f.form);
  f.form.FontSizeEdit->setFocus();
  if (typed.isEmpty())
    env.prompts.ExpectMessage(); // the emptied field is reported as it changes
  f.form.FontSizeEdit->setText(typed);
  f.form.FontListBox->setFocus();
  QCOMPARE(f.form.FontSizeEdit->text(), after);
  if (!after.isEmpty()) // the bound reaches the preview too
    QCOMPARE(f.form.FontViewer->DefFontSize(), after.toInt());
}

void TestConfig::arrowsReachThePreview() {
  TestEnvironment env;
  Fixture f;
  f.form.show();
  QTest::keyClick(f.form.FontSizeEdit, Qt::Key_Up);
  QCOMPARE(f.form.FontSizeEdit->text(), QStringLiteral("11"));
  QCOMPARE(f.form.FontViewer->DefFontSize(), 11);
  QTest::keyClick(f.form.FontSizeEdit, Qt::Key_Down);
  QTest::keyClick(f.form.FontSizeEdit, Qt::Key_Down);
  QCOMPARE(f.form.FontViewer->DefFontSize(), 9);
  QTest::mouseClick(f.form.FontSizeEdit->UpButton(), Qt::LeftButton);
  QCOMPARE(f.form.FontViewer->DefFontSize(), 10);
  f.form.FontSizeEdit->SetValue(24);
  QTest::mouseClick(f.form.FontSizeEdit->UpButton(), Qt::LeftButton);
  QCOMPARE(f.form.FontSizeEdit->text(), QStringLiteral("24")); // the arrows stay inside the range
  QTest::mouseClick(f.form.FontSizeEdit->DownButton(), Qt::LeftButton);
  f.form.OkBtnClick();
  QCOMPARE(f.main.DefFontSize, 23);
}

QTEST_MAIN(TestConfig)
#include "tst_config.moc"
