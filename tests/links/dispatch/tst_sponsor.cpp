#include "TestSupport.h"

#include "links/FolderListing.h"
#include "links/Global.h"
#include "links/uSponsor.h"

#include "engines/html/TFrameViewer.h"
#include "platform/Files.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestSponsor : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString data;

  DiscSettings::SponsorSection Sponsor() const {
    DiscSettings::SponsorSection s;
    s.HTML = QStringLiteral("SPONSOR.HTM");
    s.Frame = QStringLiteral("WEITER.HTM");
    s.Width = 300;
    s.Height = 150;
    s.Title = QStringLiteral("Unser Sponsor");
    s.MaxWidth = false;
    return s;
  }

private slots:
  void initTestCase() {
    RootFolder = Files::IncludeTrailingDelim(dir.path());
    data = RootFolder + QStringLiteral("DIZERUZA/");
    WriteFixture(data, QStringLiteral("SPONSOR.HTM"),
                 "<HTML><BODY><A HREF=\"andere.htm\">andere</A> <A HREF=\"paket.zip\">zip</A></BODY></HTML>");
    WriteFixture(data, QStringLiteral("andere.htm"), "<HTML><BODY>andere</BODY></HTML>");
    WriteFixture(data, QStringLiteral("WEITER.HTM"), "<HTML><BODY>weiter</BODY></HTML>");
    WriteFixture(data, QStringLiteral("paket.zip"), "PK");
    WriteFixture(data, QStringLiteral("docs/a.txt"), "x");
  }

  void layoutFollowsTheSize_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("designed") << QSize(320, 231);
    QTest::newRow("wide") << QSize(700, 400);
    QTest::newRow("narrow") << QSize(150, 80);
  }

  void layoutFollowsTheSize() {
    QFETCH(QSize, size);
    TSponsorForm form;
    form.resize(size);
    form.show();
    QCOMPARE(form.SponsorFrame->geometry(), QRect(0, 0, size.width(), size.height() - 31));
    QCOMPARE(form.Buttonbar->geometry(), QRect(0, size.height() - 31, size.width(), 31));
    QCOMPARE(form.CancelBtn->geometry(), QRect(size.width() - 4 - 75, 4, 75, 25));
    // The designed 85 pixels, or what the caption needs in the font used here.
    const int okWidth = form.OkBtn->width();
    QVERIFY(okWidth >= 85 && okWidth >= form.OkBtn->fontMetrics().horizontalAdvance(form.OkBtn->text()) + 8);
    QCOMPARE(form.OkBtn->geometry(), QRect(size.width() - 4 - 75 - 4 - okWidth, 4, okWidth, 25));
  }

  void windowPosition_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("centred") << 0 << QPoint(350, 250);
    QTest::newRow("top left") << 1 << QPoint(0, 0);
    QTest::newRow("top right") << 2 << QPoint(700, 0);
    QTest::newRow("bottom left") << 3 << QPoint(0, 500);
    QTest::newRow("bottom right") << 4 << QPoint(700, 500);
    QTest::newRow("other keeps the designed place") << 7 << QPoint(12, 34);
  }

  void windowPosition() {
    QFETCH(int, code);
    QFETCH(QPoint, expected);
    QCOMPARE(TSponsorForm::WindowPosition(code, QRect(0, 0, 1000, 700), QSize(300, 200), QPoint(12, 34)), expected);
  }

  void configuredFromTheSettings() {
    TSponsorForm form;
    DiscSettings::SponsorSection s = Sponsor();
    s.WindowPos = 4;
    s.Background = QColor(1, 2, 3);
    s.Link = QColor(4, 5, 6);
    form.Configure(s, QRect(0, 0, 1000, 700));
    QCOMPARE(form.size(), QSize(300, 150 + 31)); // the button bar is added
    QCOMPARE(form.windowTitle(), QStringLiteral("Unser Sponsor"));
    QCOMPARE(form.SponsorPage, data + QStringLiteral("SPONSOR.HTM"));
    QCOMPARE(form.FollowUpPage, data + QStringLiteral("WEITER.HTM"));
    QCOMPARE(form.SponsorFrame->DefBackground(), QColor(1, 2, 3));
    QCOMPARE(form.SponsorFrame->DefHotSpotColor(), QColor(4, 5, 6));
    QCOMPARE(form.SponsorFrame->VisitedMaxCount(), 5);
    QCOMPARE(form.SponsorFrame->HistoryMaxCount(), 30);
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form.windowFlags() & Qt::Tool, Qt::Tool);

    s.MaxWidth = true;
    form.Configure(s, QRect(0, 0, 1000, 700));
    QCOMPARE(form.frameGeometry().width(), 1000);
    QCOMPARE(form.frameGeometry().topLeft(), QPoint(0, 700 - form.frameGeometry().height()));

    // Not shown yet, so without a frame of its own: the owner's stands in,
    // and the outer size is what fills the screen's width and bottom edge.
    TSponsorForm framed;
    framed.Configure(s, QRect(0, 0, 1000, 700), QSize(8, 30));
    QCOMPARE(framed.size(), QSize(1000 - 8, 150 + 31));
    QCOMPARE(framed.pos(), QPoint(0, 700 - (150 + 31 + 30)));
  }

  void firstActivationLoadsTheSponsorPage() {
    TSponsorForm form;
    form.Configure(Sponsor(), QRect(0, 0, 1000, 700));
    form.FormActivate();
    QCOMPARE(Files::Resolve(form.SponsorFrame->PageFile()), data + QStringLiteral("SPONSOR.HTM"));
    form.SponsorFrame->LoadPage(data + QStringLiteral("andere.htm"));
    form.FormActivate(); // later activations do nothing
    QCOMPARE(Files::Resolve(form.SponsorFrame->PageFile()), data + QStringLiteral("andere.htm"));
  }

  void linksStayInTheSponsorWindow() {
    TestEnvironment env;
    TSponsorForm form;
    QWidget *owner = nullptr;
    QString archive;
    form.SetExtractionDialog([&](QWidget *o) {
      owner = o;
      archive = ArchiveFile;
    });
    form.Configure(Sponsor(), QRect(0, 0, 1000, 700));
    form.FormActivate();
    CtrlHeld = true; // no copy modifier here
    bool handled = false;
    form.SponsorFrameHotSpotTargetClick(QString(), QStringLiteral("paket.zip"), handled);
    QVERIFY(handled);
    QCOMPARE(owner, &form);
    QCOMPARE(archive, UpperCaseAZ(data) + QStringLiteral("PAKET.ZIP"));
    form.SponsorFrameHotSpotTargetClick(QString(), QStringLiteral("docs/"), handled);
    QCOMPARE(form.SponsorFrame->PageFile(), ListingFile());
    CtrlHeld = false;
    QVERIFY(env.prompts.shown.isEmpty());
  }

  void escapeAndEnter() {
    TestEnvironment env; // a message box would fail the test instead of waiting
    TFrameViewer mainView;
    TSponsorForm form;
    form.Configure(Sponsor(), QRect(0, 0, 1000, 700));
    form.SetMainPageView(&mainView);
    form.show();
    LinkPath = QStringLiteral("/X");
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(form.isHidden());
    QVERIFY(LinkPath.isEmpty());

    form.show();
    QTest::keyClick(form.OkBtn, Qt::Key_Return);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(form.isHidden());
  }

  void weitereInfoLoadsTheFollowUpPage() {
    TestEnvironment env;
    TFrameViewer mainView;
    QWidget main;
    DiscSettings settings;
    settings.Sponsor = Sponsor();
    // Inside the sponsor window the user goes to another page first.
    QTimer::singleShot(0, [] {
      auto *form = qobject_cast<TSponsorForm *>(QApplication::activeModalWidget());
      QVERIFY(form);
      bool handled = true;
      form->SponsorFrameHotSpotTargetClick(QString(), QStringLiteral("andere.htm"), handled);
      QVERIFY(!handled);
      form->OkBtn->click();
    });
    TSponsorForm *form = RunSponsorWindow(&main, &mainView, settings, {});
    QCOMPARE(form->parent(), &main);
    QCOMPARE(Files::Resolve(mainView.PageFile()), data + QStringLiteral("WEITER.HTM"));
  }
};

QTEST_MAIN(TestSponsor)
#include "tst_sponsor.moc"
