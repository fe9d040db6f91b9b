// The picture buttons of a page in the main window: their captions come
// from the window's controls, their clicks run the window's commands.
#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"
#include "links/Global.h"
#include "links/SearchButton.h"
#include "platform/Files.h"
#include "shell/ElidedLabel.h"
#include "shell/FindDialog.h"
#include "shell/Main.h"
#include "shell/MainPageObjects.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

class TestServices final : public MainServices {
public:
  bool Offers(Service) const override { return true; }
  void Print() override { calls << QStringLiteral("Print"); }
  void Preview() override { calls << QStringLiteral("Preview"); }
  void ToggleQuickSearch() override { calls << QStringLiteral("ToggleQuickSearch"); }
  void SetIdleHandler(bool on) override {
    if (objects)
      objects->Objects().SetIdleHandler(on);
  }
  void WindowClosed() override { calls << QStringLiteral("WindowClosed"); }
  QStringList calls;
  MainPageObjects *objects = nullptr;
};

// A disc whose start page holds the given body; the window shows it.
struct Window {
  QTemporaryDir dir;
  QString root;
  std::unique_ptr<TMainForm> form;
  TestServices services;
  std::unique_ptr<MainPageObjects> objects;

  explicit Window(const QByteArray &body, bool helpPage = false) : root(dir.path() + QStringLiteral("/")) {
    Files::SetProgramFolderOverride(root);
    WriteFixture(root, QStringLiteral("DIZERUZA/DIZERUZA.INI"), "[DizeRUZA]\nWindow=0\n");
    WriteFixture(root, QStringLiteral("DIZERUZA/DIZERUZA.HTM"),
                 "<html><head><title>Start</title></head><body>" + body + "</body></html>");
    WriteFixture(root, QStringLiteral("DIZERUZA/ZWEI.HTM"), "<html><head><title>Zwei</title></head></html>");
    if (helpPage)
      WriteFixture(root, QStringLiteral("DIZERUZA/STDHTML/HELP.HTM"),
                   "<html><head><title>Hilfe</title></head><body>Hilfe</body></html>");
    form = std::make_unique<TMainForm>(QStringList());
    form->SetServices(&services);
    objects = std::make_unique<MainPageObjects>(*form, services);
    services.objects = objects.get();
    form->show();
    form->FormActivate();
  }
  ~Window() {
    services.objects = nullptr;
    objects.reset();
    form.reset();
    Files::SetProgramFolderOverride(QString());
  }
  TPageObjects &Objects() { return objects->Objects(); }
  // Clicks the caption of picture button i as the user does.
  void Click(int i) { QTest::mouseClick(Objects().InterfaceLabels(i), Qt::LeftButton, {}, QPoint(2, 2)); }
};

QByteArray Buttons(const QStringList &types) {
  QByteArray body;
  for (const QString &t : types)
    body += "<panel name=INTERFACE type=" + t.toLatin1() + " width=120 height=20>";
  return body;
}

} // namespace

class TestMainPageObjects : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();

  void captionsFromTheWindow();
  void exitEndsTheProgram();
  void helpOnlyWithAHelpPage();
  void openAfterHalfASecond();
  void backOnlyWhenPossible();
  void servicesAndPanels();
  void searchPanelShowsTheResult();

private:
  QString savedFolder;
  std::unique_ptr<TestEnvironment> env;
};

void TestMainPageObjects::init() {
  savedFolder = QDir::currentPath();
  env = std::make_unique<TestEnvironment>();
  TMainForm::SetAuthoringOverride(0);
  TMainForm::SetScreenSizeOverride(QSize(1280, 1024));
}

void TestMainPageObjects::cleanup() {
  env.reset();
  TMainForm::SetAuthoringOverride(-1);
  TMainForm::SetScreenSizeOverride(QSize());
  QDir::setCurrent(savedFolder);
}

void TestMainPageObjects::captionsFromTheWindow() {
  Window w(Buttons(CommandKeywords));
  const QStringList expected = {"HTML-Datei öffnen", "Drucken", "Druckvorschau", "Beenden",      "Zurückblättern",
                                "Vorblättern",       "Suchen",  "&Index",        "Schnellsuche", "Lesezeichen",
                                "Datei erneut laden"};
  QCOMPARE(CommandKeywords.size(), expected.size());
  for (int n = 0; n < expected.size(); ++n) {
    QLabel *label = w.Objects().InterfaceLabels(n + 1);
    QVERIFY(label);
    QCOMPARE(label->text(), expected[n]);
    QCOMPARE(w.Objects().InterfaceImages(n + 1)->toolTip(), expected[n]);
    QCOMPARE(TPageObjects::Tag(label), n);
    QVERIFY(label->font().underline());
    QCOMPARE(label->font().family(), w.form->HTMLFrame->FocusedViewer()->DefFontName());
  }
}

void TestMainPageObjects::exitEndsTheProgram() {
  Window w(Buttons({"exit"}));
  QVERIFY(w.form->isVisible());
  w.Click(1);
  QTRY_COMPARE(w.services.calls, QStringList{"WindowClosed"});
  QVERIFY(!w.form->isVisible());
}

void TestMainPageObjects::helpOnlyWithAHelpPage() {
  {
    Window w(Buttons({"help"}));
    QVERIFY(!w.form->mnuHelpIndex->isVisible());
    w.Click(1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(w.form->HTMLFrame->PageTitle(), QString("Start"));
  }
  Window w(Buttons({"help"}), true);
  w.Click(1);
  QTRY_COMPARE(w.form->HTMLFrame->PageTitle(), QString("Hilfe"));
}

void TestMainPageObjects::openAfterHalfASecond() {
  Window w(Buttons({"open"}));
  const QString other = w.root + "DIZERUZA/ZWEI.HTM";
  env->prompts.ExpectOpenFile(other);
  QElapsedTimer clock;
  clock.start();
  w.Click(1);
  QTRY_VERIFY(w.form->InterfaceTimer->isActive());
  QVERIFY(env->prompts.shown.isEmpty()); // not during the click
  QTRY_COMPARE_WITH_TIMEOUT(env->prompts.shown.size(), 1, 3000);
  QVERIFY(clock.elapsed() >= 450);
  QCOMPARE(env->prompts.shown[0].kind, ScriptedPrompts::Kind::OpenFile);
  QTRY_COMPARE(w.form->HTMLFrame->PageTitle(), QString("Zwei"));
  QCOMPARE(w.Objects().PendingCommand(), -1);
}

void TestMainPageObjects::backOnlyWhenPossible() {
  Window w(Buttons({"previous", "next"}));
  QVERIFY(!w.form->PrevBtn->isEnabled());
  w.Click(1);
  w.Click(2);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QCOMPARE(w.form->HTMLFrame->PageTitle(), QString("Start"));

  w.form->OpenPage(w.root + "DIZERUZA/ZWEI.HTM");
  w.form->PrevBtn1Click(); // back on the start page, with its buttons
  QVERIFY(w.form->NextBtn->isEnabled());
  w.Click(2);
  QTRY_COMPARE(w.form->HTMLFrame->PageTitle(), QString("Zwei"));
}

void TestMainPageObjects::servicesAndPanels() {
  Window w(Buttons({"print", "preview", "bookmark", "index", "search"}));
  QVERIFY(w.form->FavPanel->isHidden());
  for (int i = 1; i <= 3; ++i)
    w.Click(i);
  QTRY_COMPARE(w.services.calls, QStringList({"Print", "Preview"}));
  QTRY_VERIFY(!w.form->FavPanel->isHidden()); // BOOKMARK shows the bookmark panel
  QVERIFY(w.form->FavBtn->isChecked());
  w.form->mnuShowIndex->setVisible(false);
  w.Click(4); // INDEX does nothing without the menu entry
  QCoreApplication::processEvents();
  w.form->mnuShowIndex->setVisible(true);
  w.Click(4);
  QTRY_COMPARE(w.services.calls, QStringList({"Print", "Preview", "ToggleQuickSearch"}));
  w.Click(5); // SEARCH: find in page
  QTRY_VERIFY(w.form->FindDialog1->isVisible());
}

void TestMainPageObjects::searchPanelShowsTheResult() {
  Window w("<base target=_self><panel name=SEARCHPANEL width=220 height=48>");
  WriteFixture(w.root, "TEXTE/WATT.HTM", "<html><body>Am Wattenmeer steht ein Leuchtturm.</body></html>");
  TSearchButton *button = w.Objects().SearchButton();
  QVERIFY(button);
  w.Objects().SearchField()->setText("leuchtturm");
  QTest::mouseClick(button, Qt::LeftButton);
  QTRY_COMPARE(w.form->HTMLFrame->PageTitle(), QString("Suchergebnisse"));
  QCOMPARE(Files::ExtractFilePath(ResultPage), WorkFolder);
  const QByteArray page = ReadAll(ResultPage);
  QVERIFY(page.contains("TEXTE/WATT.HTM"));
  QVERIFY(!page.contains("DIZERUZA.HTM"));
  QCOMPARE(w.form->StatusWord->text(), QString("Anzeige"));
  QVERIFY(!w.Objects().SearchField()); // the panel went with its page
}

QTEST_MAIN(TestMainPageObjects)
#include "tst_mainpageobjects.moc"
