#include "FakePageView.h"
#include "TestSupport.h"

#include "links/FolderListing.h"
#include "links/FrameViewLinks.h"
#include "links/Global.h"
#include "links/LinkDispatch.h"

#include "engines/html/HtmlDocument.h"
#include "engines/html/TFrameViewer.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class TestFolderListing : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  static QByteArray Head(const QByteArray &folder) {
    return "<HTML>\r\n<TITLE>Verzeichnis</TITLE>\r\n<BODY>\r\n<H1>Verzeichnis</H1><BR>\r\n<H2>" + folder +
           "</H2><BR>\r\n<HR>\r\n<PRE>\r\n";
  }
  static QByteArray Tail() { return "</PRE>\r\n</BODY>\r\n</HTML>\r\n"; }

private slots:
  void pageBytes() {
    const QString folder = dir.path() + QStringLiteral("/docs/");
    WriteFixture(folder, QStringLiteral("Liesmich.txt"), QByteArray(1234, 'x'));
    // 40 characters: the size follows without a blank.
    WriteFixture(folder, QString(36, 'b') + QStringLiteral(".txt"), QByteArray(12, 'x'));
    // 45 characters: the size is left-aligned in five.
    WriteFixture(folder, QString(41, 'c') + QStringLiteral(".txt"), QByteArray(7, 'x'));
    WriteFixture(folder, QStringLiteral("Größe.txt"), "");
    WriteFixture(folder, QStringLiteral(".versteckt"), "x");
    WriteFixture(folder, QStringLiteral("unter/drin.txt"), "x");

    const QString upper = UpperCaseAZ(folder);
    const QByteArray f = upper.toLatin1();
    QByteArray expected = Head(f);
    expected += "<A HREF=\"" + f + QByteArray(36, 'b') + ".txt\">" + QByteArray(36, 'b') + ".txt</A>12 Bytes<BR>\r\n";
    expected +=
        "<A HREF=\"" + f + QByteArray(41, 'c') + ".txt\">" + QByteArray(41, 'c') + ".txt</A>7     Bytes<BR>\r\n";
    expected += "<A HREF=\"" + f +
                "Gr\xf6\xdf"
                "e.txt\">Gr\xf6\xdf"
                "e.txt</A>" +
                QByteArray(30, ' ') + "0 Bytes<BR>\r\n";
    expected += "<A HREF=\"" + f + "Liesmich.txt\">Liesmich.txt</A>" + QByteArray(24, ' ') + "1234 Bytes<BR>\r\n";
    expected += Tail();
    QCOMPARE(FolderListingPage(upper), expected);
  }

  void namesWithMarkupCharactersAreEscaped() {
    const QString folder = dir.path() + QStringLiteral("/sonder/");
    WriteFixture(folder, QStringLiteral("a&b \"<x>\".txt"), "xy");
    const QByteArray page = FolderListingPage(folder);
    const QByteArray escaped = "a&amp;b &quot;&lt;x&gt;&quot;.txt";
    QVERIFY(page.contains("<A HREF=\"" + folder.toLatin1() + escaped + "\">" + escaped + "</A>"));
    // The field width counts the name as it is, not as it is written.
    QVERIFY(page.contains("</A>" + QByteArray(40 - 13 - 1, ' ') + "2 Bytes<BR>"));
  }

  void emptyAndMissingFolders() {
    const QString empty = dir.path() + QStringLiteral("/leer/");
    QDir().mkpath(empty);
    QCOMPARE(FolderListingPage(empty), Head(empty.toLatin1()) + Tail());
    const QString missing = dir.path() + QStringLiteral("/FEHLT/");
    QCOMPARE(FolderListingPage(missing), Head(missing.toLatin1()) + Tail());
  }

  // The listing goes through the real page view: every entry, odd names
  // included, must lead back to its file.
  void entriesWorkInThePageView() {
    TestEnvironment env;
    const QString folder = dir.path() + QStringLiteral("/rund/");
    const QString odd = WriteFixture(folder, QStringLiteral("a&b \"<x>\".txt"), "x");
    const QString page = WriteFixture(folder, QStringLiteral("Seite & mehr.htm"), "<P>x</P>");
    TFrameViewer frame;
    frame.resize(800, 600);
    FrameViewLinks view(&frame);
    struct NoHost : LinkHost {
      void ShowStatus(const QString &, const QString &) override {}
      void ShowExtractionDialog() override {}
    } host;
    LinkDispatch dispatch(view, host);
    ShowFolderListing(view, UpperCaseAZ(folder));

    HtmlDocument doc;
    doc.LoadFile(ListingFile());
    doc.Layout(800);
    QSet<QString> urls;
    for (int y = 0; y < doc.Height(); y += 3)
      for (int x = 0; x < 600; x += 6)
        if (const QString url = doc.LinkAt(QPoint(x, y)).Url; !url.isEmpty())
          urls.insert(url);
    QCOMPARE(urls.size(), 2);
    for (const QString &url : urls) {
      bool handled = false;
      dispatch.HotSpotTargetClick(QString(), url, handled);
      if (url.endsWith(QLatin1String(".htm"))) {
        QVERIFY(!handled); // the page view shows it
        QCOMPARE(Files::Resolve(frame.ExpandPath(url)), page);
      } else {
        QVERIFY(handled);
      }
    }
    QCOMPARE(env.launcher.opened, QStringList{odd});
  }

  void shownInTheViewThatAsked() {
    const QString folder = dir.path() + QStringLiteral("/zeige/");
    WriteFixture(folder, QStringLiteral("a.htm"), "x");
    FakePageView view;
    ShowFolderListing(view, UpperCaseAZ(folder));
    QCOMPARE(view.loads, QStringList{ListingFile()});
    QCOMPARE(ReadAll(ListingFile()), FolderListingPage(UpperCaseAZ(folder)));
    // One fixed file, rewritten every time.
    ShowFolderListing(view, dir.path() + QStringLiteral("/leer/"));
    QCOMPARE(view.loads, (QStringList{ListingFile(), ListingFile()}));
    QVERIFY(!ReadAll(ListingFile()).contains("a.htm"));
    RemoveListingFile();
    QVERIFY(!QFile::exists(ListingFile()));
  }
};

QTEST_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
