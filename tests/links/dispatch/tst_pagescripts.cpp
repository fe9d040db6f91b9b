#include "FakePageView.h"
#include "TestSupport.h"

#include "links/FrameViewLinks.h"
#include "links/PageScripts.h"

#include "engines/html/TFrameViewer.h"

#include "platform/Files.h"
#include "platform/SystemInfo.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestPageScripts : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString browser;

  QString Question(const QString &doc, const QString &language) const {
    return QStringLiteral("Das HTML-Dokument\r\n") + doc.toLower() + QStringLiteral("\r\nbenötigt ") + language +
           QStringLiteral(". Soll dieses Dokument mit einem anderen Browser geöffnet werden?");
  }

private slots:
  void initTestCase() {
    browser = WriteFixture(dir.path(), QStringLiteral("bin/browser"), "#!/bin/sh\n");
    WriteFixture(dir.path(), QStringLiteral("Seiten/kopf.htm"), "<B>K\xe4se</B>\r\n");
    WriteFixture(dir.path(), QStringLiteral("Seiten/Skript.HTM"), "<SCRIPT></SCRIPT>");
  }
  void init() {
    LastScriptDocument.clear();
    SetDefaultBrowserOverride(&browser);
  }
  void cleanup() { SetDefaultBrowserOverride(nullptr); }

  void askedOncePerDocument() {
    TestEnvironment env;
    FakePageView view;
    view.document = dir.path() + QStringLiteral("/Seiten/Skript.HTM");
    env.prompts.ExpectMessage(Prompts::Answer::No);
    HandleScript(view, QStringLiteral("JavaScript"));
    HandleScript(view, QStringLiteral("JavaScript")); // second element of the same page
    QCOMPARE(env.prompts.Texts(), QStringList{Question(view.document, QStringLiteral("JavaScript"))});
    QVERIFY(env.launcher.opened.isEmpty());

    // Another document in between: the first one asks again.
    const QString first = view.document;
    view.document = dir.path() + QStringLiteral("/Seiten/kopf.htm");
    env.prompts.ExpectMessage(Prompts::Answer::No);
    HandleScript(view, QStringLiteral("VBScript"));
    view.document = first;
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    HandleScript(view, QStringLiteral("JavaScript"));
    // Opened through the desktop's opener, which takes the default browser.
    QCOMPARE(env.launcher.opened, QStringList{first});
    QVERIFY(env.launcher.starts.isEmpty());
  }

  // Through the real page view: the question names the page being loaded,
  // not the one shown before it, and two script elements ask once.
  void pageViewAsksOnceForItsPage() {
    TestEnvironment env;
    const QString first = WriteFixture(dir.path(), QStringLiteral("Seiten/erste.htm"), "<P>erste</P>");
    const QString page = WriteFixture(dir.path(), QStringLiteral("Seiten/zwei.htm"),
                                      "<SCRIPT LANGUAGE=\"JavaScript\">a()</SCRIPT><P>x</P>"
                                      "<SCRIPT LANGUAGE=\"JavaScript\">b()</SCRIPT>");
    TFrameViewer frame;
    frame.resize(400, 300);
    FrameViewLinks links(&frame);
    frame.OnScript = [&links](QObject *, const QString &, const QString &language, const QString &) {
      HandleScript(links, language);
    };
    frame.LoadPage(first);
    env.prompts.ExpectMessage(Prompts::Answer::No);
    frame.LoadPage(page);
    QCOMPARE(env.prompts.Texts(), QStringList{Question(page, QStringLiteral("JavaScript"))});
  }

  void failedStartBeepsAndSays() {
    TestEnvironment env;
    env.launcher.openResult = false;
    FakePageView view;
    view.document = dir.path() + QStringLiteral("/Seiten/Skript.HTM");
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    env.prompts.ExpectMessage();
    const int beeps = BeepCount();
    HandleScript(view, QStringLiteral("JavaScript"));
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(env.prompts.Texts().last(),
             QStringLiteral("Scriptsprache JavaScript wird benötigt, aber ein Browser der diese Sprache untersützt "
                            "konnte nicht gestartet werden !"));
  }

  void nothingAskedWithoutViewerOrBrowser() {
    TestEnvironment env;
    FakePageView view;
    view.document = dir.path() + QStringLiteral("/Seiten/Skript.HTM");
    view.focused = false; // a frame set where no frame was chosen
    HandleScript(view, QStringLiteral("JavaScript"));
    QVERIFY(LastScriptDocument.isEmpty());

    view.focused = true;
    const QString none;
    SetDefaultBrowserOverride(&none);
    HandleScript(view, QStringLiteral("JavaScript"));
    QCOMPARE(LastScriptDocument, view.document);
    QVERIFY(env.prompts.shown.isEmpty());
  }

  void includes_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file") << "include" << QStringList{"file=kopf.htm"} << QStringLiteral("<B>Käse</B>\r\n");
    QTest::newRow("any case") << "INCLUDE" << QStringList{"FILE=kopf.htm"} << QStringLiteral("<B>Käse</B>\r\n");
    QTest::newRow("other case of the name")
        << "Include" << QStringList{"file=KOPF.HTM"} << QStringLiteral("<B>Käse</B>\r\n");
    QTest::newRow("only the first attribute") << "include" << QStringList{"name=x", "file=kopf.htm"} << QString();
    QTest::newRow("name=x") << "include" << QStringList{"name=x"} << QString();
    QTest::newRow("missing file") << "include" << QStringList{"file=fehlt.htm"} << QString();
    QTest::newRow("no params") << "include" << QStringList{} << QString();
    QTest::newRow("unknown") << "echo" << QStringList{"var=x"} << QString();
  }

  void includes() {
    QFETCH(QString, command);
    QFETCH(QStringList, params);
    QFETCH(QString, expected);
    // Relative to the current folder, not to the page.
    const QString before = Files::CurrentFolder();
    Files::SetCurrentFolder(dir.path() + QStringLiteral("/Seiten"));
    const QString text = IncludeText(command, params);
    Files::SetCurrentFolder(before);
    QCOMPARE(text, expected);
  }

  void dateAndTime() {
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    QCOMPARE(IncludeText(QStringLiteral("DATE"), {}), date);
    QCOMPARE(IncludeText(QStringLiteral("date"), {}), date);
    const QRegularExpression clock(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}$")); // de_DE: HH:mm:ss
    for (const char *spelling : {"TIME", "time", "Time"})
      QVERIFY(clock.match(IncludeText(QString::fromLatin1(spelling), {})).hasMatch());
  }
};

QTEST_MAIN(TestPageScripts)
#include "tst_pagescripts.moc"
