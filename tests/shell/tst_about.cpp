// The about box: caption, version line, logo, and the two hidden buttons.
#include "TestSupport.h"
#include "links/Global.h"
#include "platform/SystemInfo.h"
#include "shell/About.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestAbout : public QObject {
  Q_OBJECT
private slots:
  void captionVersionAndCopyright();
  void logoFromDisc();
  void altITwiceSwapsBackAndAltDShowsAuthoring();
};

void TestAbout::captionVersionAndCopyright() {
  QCoreApplication::setApplicationName(QStringLiteral("Meine CD"));
  TAboutBox box;
  QCOMPARE(box.windowTitle(), QStringLiteral("Meine CD"));
  box.FormShow();
  QCOMPARE(box.Label1->text(),
           QStringLiteral("Version ") + ProgramVersion().FileVersion() + QStringLiteral(" - 32-bit"));
  QVERIFY(box.Copyright->text().startsWith(QStringLiteral("Copyright ")));
  QCOMPARE(box.size(), QSize(356, 312));
  // Both hidden buttons lie outside the client area.
  QVERIFY(!box.rect().intersects(box.Button1->geometry()));
  QVERIFY(!box.rect().intersects(box.DebugBtn->geometry()));
  QVERIFY(!box.LogoFromDisc);
}

void TestAbout::logoFromDisc() {
  QTemporaryDir disc;
  QImage logo(40, 30, QImage::Format_RGB32);
  logo.fill(Qt::red);
  QDir(disc.path()).mkpath(QStringLiteral("html"));
  QVERIFY(logo.save(disc.path() + QStringLiteral("/html/logo.bmp"), "BMP")); // found in any letter case
  RootFolder = disc.path() + QStringLiteral("/");
  TAboutBox box;
  QVERIFY(box.LogoFromDisc);
  QCOMPARE(box.LogoImage->pixmap().size(), QSize(40, 30));
  RootFolder.clear();
}

void TestAbout::altITwiceSwapsBackAndAltDShowsAuthoring() {
  TAboutBox box;
  int debug = 0;
  box.OnDebug = [&debug] { ++debug; };
  box.show();
  QApplication::setActiveWindow(&box);
  QVERIFY(QTest::qWaitForWindowActive(&box));
  QVERIFY(box.LogoImage->isVisible());
  QVERIFY(!box.Macker->isVisible());
  // A button's accelerator clicks it after its short press animation.
  QTest::keyClick(&box, Qt::Key_I, Qt::AltModifier);
  QTRY_VERIFY(box.Macker->isVisible());
  QVERIFY(!box.LogoImage->isVisible());
  QTest::keyClick(&box, Qt::Key_I, Qt::AltModifier);
  QTRY_VERIFY(box.LogoImage->isVisible());
  QVERIFY(!box.Macker->isVisible());
  QTest::keyClick(&box, Qt::Key_D, Qt::AltModifier);
  QTRY_COMPARE(debug, 1);
  QVERIFY(box.isVisible());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
