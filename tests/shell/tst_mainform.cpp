// The main window driven in-process on fixture discs with scripted prompts.
#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"
#include "links/DiscSettings.h"
#include "links/Global.h"
#include "links/uSponsor.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "shell/About.h"
#include "shell/ElidedLabel.h"
#include "shell/FindDialog.h"
#include "shell/HintWindow.h"
#include "shell/Main.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <memory>

namespace {

// Offers every service; the ones a test watches call back.
class TestServices final : public MainServices {
public:
  bool Offers(Service) const override { return true; }
  void EditSource() override {
    if (editSource)
      editSource();
  }
  void SaveBookmarks() override {
    if (saveBookmarks)
      saveBookmarks();
  }
  void FileOpened(const QString &file) override {
    if (fileOpened)
      fileOpened(file);
  }
  void WindowClosed() override {
    if (windowClosed)
      windowClosed();
  }
  void AttachRecentFiles(QMenu *menu, std::function<void(const QString &)> chosen) override {
    recentMenu = menu;
    recentChosen = std::move(chosen);
  }
  std::function<void()> editSource, saveBookmarks, windowClosed;
  QMenu *recentMenu = nullptr;
  std::function<void(const QString &)> recentChosen;
  std::function<void(const QString &)> fileOpened;
};

QByteArray Page(const QString &title, const QString &body = QStringLiteral("<p>Ein Absatz mit Text.</p>")) {
  return (QStringLiteral("<html><head><title>") + title + QStringLiteral("</title></head><body>") + body +
          QStringLiteral("</body></html>"))
      .toLatin1();
}

// A disc in a temporary folder that stands in for the program's folder.
struct Disc {
  QTemporaryDir dir;
  QString root;
  Disc() : root(dir.path() + QStringLiteral("/")) { Files::SetProgramFolderOverride(root); }
  ~Disc() { Files::SetProgramFolderOverride(QString()); }
  QString Write(const QString &relative, const QByteArray &bytes) { return WriteFixture(root, relative, bytes); }
  void Ini(const QByteArray &text) { Write(QStringLiteral("DIZERUZA/DIZERUZA.INI"), text); }
  QString Start(const QString &title = QStringLiteral("Startseite")) {
    return Write(QStringLiteral("DIZERUZA/DIZERUZA.HTM"), Page(title));
  }
};

} // namespace

class TestMainForm : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();

  void defaultsWithoutSettings();
  void useDrive_data();
  void useDrive();
  void startArgument_data();
  void startArgument();
  void windowSizeOnSmallScreen();
  void authoringCommands_data();
  void authoringCommands();
  void indexVisibility_data();
  void indexVisibility();
  void badNumberIsReportedAndCreationGoesOn();
  void startOptions();
  void bookmarkPanelKeepsItsWidth();
  void helpPage();

  void firstActivationLoadsStartPageOnce();
  void missingStartPageIsNoError();
  void openAndClose();
  void findAfterClose();
  void findContinuesAndRestartsAtTop();
  void copyWarning_data();
  void copyWarning();
  void historyOfSixteenDocuments();
  void longFileNameCutTo80();
  void backAndForwardKeys();
  void f11Twice();
  void viewSwitches();
  void statusWordsWhileLoading();
  void aboutDebugShowsAuthoringCommands();
  void zoomKeysAndStatus();
  void titleHintOverALink();
  void contextMenuStates();
  void fixedWindowSizes();
  void sponsorAtFirstActivation();
  void closingSavesBookmarksAndClears();
  void openPageInMissingFolder();
  void recentFileOpensWithoutDocumentCommands();
  void doubleClickOpensSourceEditorInAuthoringMode();

private:
  QString savedFolder;
  std::unique_ptr<TestEnvironment> env;
};

void TestMainForm::init() {
  savedFolder = QDir::currentPath();
  env = std::make_unique<TestEnvironment>();
  TMainForm::SetAuthoringOverride(0);
  TMainForm::SetScreenSizeOverride(QSize(1280, 1024));
  LinkPath.clear(); // program-wide link state left by an earlier test
  CtrlHeld = false;
}

void TestMainForm::cleanup() {
  env.reset();
  TMainForm::SetAuthoringOverride(-1);
  TMainForm::SetScreenSizeOverride(QSize());
  QDir::setCurrent(savedFolder);
}

void TestMainForm::defaultsWithoutSettings() {
  Disc disc;
  TMainForm form({});
  TestServices services;
  form.SetServices(&services);
  QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("HTML-Browser"));
  QCOMPARE(form.windowTitle(), QStringLiteral("Lumarix"));
  QVERIFY(form.mnuToolbar->isChecked());
  QVERIFY(!form.ToolBar->isHidden());
  QVERIFY(form.mnuImages->isChecked());
  QVERIFY(form.HTMLFrame->ViewImages());
  QVERIFY(form.mnuUnderline->isChecked());
  QVERIFY(!(form.HTMLFrame->fvOptions() & fvNoLinkUnderline));
  QCOMPARE(form.InitialWindowState(), 2);
  QCOMPARE(form.HTMLFrame->DefBackground(), QColor(255, 255, 255));
  QCOMPARE(form.HTMLFrame->DefHotSpotColor(), QColor(0, 0, 255));
  QCOMPARE(form.HTMLFrame->DefFontColor(), QColor(0, 0, 0));
  QCOMPARE(form.HTMLFrame->DefOverLinkColor(), QColor(255, 0, 255));
  QCOMPARE(form.HTMLFrame->DefVisitedLinkColor(), QColor(255, 192, 255));
  QCOMPARE(form.HTMLFrame->HistoryMaxCount(), 15);
  QCOMPARE(form.HTMLFrame->PrintMarginLeft(), 1.5);
  QVERIFY(!form.SponsorWanted());
  QVERIFY(form.Tool1->menuAction()->isVisible() == false); // no plug-in list
  QCOMPARE(form.HistoryItems.size(), 15);
  QCOMPARE(form.HistoryItems.first()->text(), QStringLiteral("XX"));
  QVERIFY(!form.mnuHistory->menuAction()->isVisible());
  QCOMPARE(form.tvFav->topLevelItemCount(), 1);
  QCOMPARE(form.tvFav->currentItem()->text(0), QStringLiteral("Lesezeichen"));
  QCOMPARE(RootFolder, disc.root);
  QCOMPARE(IniPath, disc.root + QStringLiteral("DIZERUZA/DIZERUZA.INI"));
  QVERIFY(WorkFolder.endsWith('/'));
  QCOMPARE(CopyFolder, WorkFolder);
  form.show();
  QCOMPARE(form.ToolBar->widgetForAction(form.IndexSep)->width(), 8);
  // As designed: the four tool buttons start disabled, the menus enabled.
  QVERIFY(!form.ReloadBtn->isEnabled());
  QVERIFY(!form.FindBtn->isEnabled());
  QVERIFY(form.mnuPrint->isEnabled());
  QVERIFY(form.mnuEdit->menuAction()->isEnabled());
}

void TestMainForm::useDrive_data() {
  QTest::addColumn<QString>("argument");
  QTest::addColumn<QString>("root");
  QTest::newRow("drive") << "USEDRIVE=e:"
                         << "E:/";
  QTest::newRow("mount point") << "usedrive=/media/cdrom/"
                               << "/MEDIA/CDROM/";
  QTest::newRow("alone") << "USEDRIVE"
                         << "/";
  QTest::newRow("nothing after =") << "USEDRIVE="
                                   << "/";
}

void TestMainForm::useDrive() {
  QFETCH(QString, argument);
  QFETCH(QString, root);
  Disc disc;
  disc.Ini("[DizeRUZA]\nApplication=Meine CD\n[Sponsor]\nHTML=SPONSOR.HTM\n");
  TMainForm form({argument});
  QCOMPARE(RootFolder, root);
  QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Meine CD")); // still read beside the program
  QVERIFY(!form.SponsorWanted());                                            // an argument was given
}

void TestMainForm::startArgument_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("create");
  QTest::addColumn<bool>("replaces");
  QTest::newRow(".htm") << "seite.htm" << true << true;
  QTest::newRow(".HTML") << "SEITE.HTML" << true << true;
  QTest::newRow(".Htm") << "Seite.Htm" << true << true;
  QTest::newRow("missing") << "fehlt.htm" << false << false;
  QTest::newRow("other extension") << "seite.txt" << true << false;
}

void TestMainForm::startArgument() {
  QFETCH(QString, name);
  QFETCH(bool, create);
  QFETCH(bool, replaces);
  Disc disc;
  disc.Ini("[Sponsor]\nHTML=SPONSOR.HTM\n");
  const QString page = disc.root + name;
  if (create)
    disc.Write(name, Page(QStringLiteral("Argument")));
  TMainForm form({page});
  QCOMPARE(StartPage, replaces ? page : disc.root + QStringLiteral("DIZERUZA/DIZERUZA.HTM"));
  QVERIFY(!form.SponsorWanted());
}

void TestMainForm::windowSizeOnSmallScreen() {
  TMainForm::SetScreenSizeOverride(QSize(640, 480));
  Disc disc;
  disc.Ini("[DizeRUZA]\nWindow=0\nWidth=-1\nHeight=-1\n");
  TMainForm form({});
  QCOMPARE(form.size(), QSize(640, 480));
  QCOMPARE(form.InitialWindowState(), 2);

  TMainForm::SetScreenSizeOverride(QSize(1280, 1024));
  disc.Ini("[DizeRUZA]\nWindow=0\nWidth=800\nHeight=-1\n");
  TMainForm other({});
  QCOMPARE(other.size(), QSize(800, 480));
  QCOMPARE(other.InitialWindowState(), 0);
}

void TestMainForm::authoringCommands_data() {
  QTest::addColumn<bool>("authoring");
  QTest::newRow("read-only program file") << false;
  QTest::newRow("writable program file") << true;
}

void TestMainForm::authoringCommands() {
  QFETCH(bool, authoring);
  TMainForm::SetAuthoringOverride(authoring ? 1 : 0);
  Disc disc;
  TMainForm form({});
  QCOMPARE(form.IsAuthoring(), authoring);
  QCOMPARE(form.mnuWindow->menuAction()->isVisible(), authoring);
  QCOMPARE(form.mnuReload->isVisible(), authoring);
  QCOMPARE(form.mnuCreateIndex->isVisible(), authoring);
  QCOMPARE(form.mnuSourceEdit->isVisible(), authoring);
  QCOMPARE(form.mnuFrameEdit->isVisible(), authoring);
  QCOMPARE(form.OpenBtn->menu() == form.mruPopup, authoring);
}

void TestMainForm::indexVisibility_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<bool>("button");
  QTest::addColumn<bool>("menu");
  const QStringList three = {"Link.iDB", "Keyword.iDB", "File.iDB"};
  QTest::newRow("complete") << three << QByteArray() << true << true;
  QTest::newRow("complete, Index=NO") << three << QByteArray("[Toolbar]\nIndex=NO\n") << false << true;
  QTest::newRow("two of three") << three.mid(0, 2) << QByteArray() << false << false;
  QTest::newRow("no folder") << QStringList() << QByteArray() << false << true;
  QTest::newRow("other folder") << three << QByteArray("[Index]\nFolder=Daten\\Index\n") << false << true;
}

void TestMainForm::indexVisibility() {
  QFETCH(QStringList, files);
  QFETCH(QByteArray, ini);
  QFETCH(bool, button);
  QFETCH(bool, menu);
  Disc disc;
  disc.Ini(ini);
  for (const QString &f : files)
    disc.Write(QStringLiteral("Index/") + f, "x");
  TMainForm form({});
  QCOMPARE(!form.IndexBtn->isVisible() == !button, true);
  QCOMPARE(form.mnuShowIndex->isVisible(), menu);
}

void TestMainForm::badNumberIsReportedAndCreationGoesOn() {
  Disc disc;
  disc.Ini("[DizeRUZA]\nWidth=abc\nBackground=C0G000\n[Toolbar]\nFind=NO\n");
  env->prompts.ExpectMessage();
  env->prompts.ExpectMessage();
  TMainForm form({});
  QCOMPARE(env->prompts.Texts(), QStringList({QStringLiteral("'$G0' ist kein gültiger Integerwert"),
                                              QStringLiteral("'abc' ist kein gültiger Integerwert")}));
  QCOMPARE(form.HTMLFrame->DefBackground(), QColor(255, 255, 255)); // the default
  QVERIFY(!form.FindBtn->isVisible());                              // later steps ran
  QCOMPARE(form.tvFav->topLevelItemCount(), 1);
}

void TestMainForm::startOptions() {
  Disc disc;
  disc.Ini("[DizeRUZA]\nShowFullScreen=yes\nShowBookmarks=YES\nWindow=0\n[Toolbar]\nOpen=NO\nBookmark=NO\n");
  disc.Write(QStringLiteral("PLUGIN32/PLUGIN32.TXT"), "VIEWER|Betrachter|.XYZ\r\n");
  TMainForm form({});
  QVERIFY(form.FullScreen());
  QCOMPARE(form.InitialWindowState(), 2);
  QVERIFY(form.menuBar()->isHidden());
  QVERIFY(!form.FavPanel->isHidden());
  QVERIFY(form.FavBtn->isChecked());
  QVERIFY(form.mnuSHowBookmarks->isChecked());
  QVERIFY(!form.OpenBtn->isVisible());
  QVERIFY(!form.FavBtn->isVisible());
  QVERIFY(form.PrevBtn->isVisible());
  QVERIFY(form.Tool1->menuAction()->isVisible());
  QVERIFY(!form.isVisible()); // creation shows nothing
}

void TestMainForm::bookmarkPanelKeepsItsWidth() {
  Disc disc;
  TMainForm form({});
  form.setWindowState(Qt::WindowNoState);
  form.resize(800, 600);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.FavBtn->trigger();
  QVERIFY(form.FavPanel->isVisible());
  QVERIFY(form.FavBtn->isChecked());
  QVERIFY(form.mnuSHowBookmarks->isChecked());
  QCOMPARE(form.FavPanel->width(), 185);
  form.SplitterV->setSizes({250, form.SplitterV->width() - 250});
  form.CloseFavBtn->click();
  QVERIFY(!form.FavPanel->isVisible());
  QVERIFY(!form.FavBtn->isChecked());
  QVERIFY(!form.mnuSHowBookmarks->isChecked());
  form.mnuSHowBookmarks->trigger();
  QCOMPARE(form.FavPanel->width(), 250);
  QVERIFY(form.mnuSHowBookmarks->isChecked());
  QVERIFY(form.FavBtn->isChecked());
}

void TestMainForm::helpPage() {
  Disc disc;
  {
    TMainForm form({});
    QVERIFY(!form.mnuHelpIndex->isVisible());
  }
  disc.Write(QStringLiteral("dizeruza/stdhtml/help.htm"), Page(QStringLiteral("Hilfe")));
  TMainForm form({});
  QVERIFY(form.mnuHelpIndex->isVisible());
  form.mnuHelpIndexClick();
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Hilfe"));
  QCOMPARE(form.windowTitle(), QStringLiteral("Hilfe"));
}

void TestMainForm::firstActivationLoadsStartPageOnce() {
  Disc disc;
  disc.Start(QStringLiteral("Lumarix Demo-CD"));
  const QString other = disc.Write(QStringLiteral("zwei.htm"), Page(QStringLiteral("Zwei")));
  TMainForm form({});
  TestServices services;
  form.SetServices(&services);
  QVERIFY(form.FirstActivationPending());
  form.FormActivate();
  QVERIFY(!form.FirstActivationPending());
  QCOMPARE(form.windowTitle(), QStringLiteral("Lumarix Demo-CD"));
  QCOMPARE(QDir::currentPath() + '/', disc.root + QStringLiteral("DIZERUZA/"));
  QVERIFY(form.isMaximized() || form.windowState().testFlag(Qt::WindowMaximized));
  for (QAction *a : {form.mnuEdit->menuAction(), form.mnuPrint, form.FindBtn, form.PrintBtn, form.PreviewBtn,
                     form.mnuFilePreview, form.ReloadBtn})
    QVERIFY(a->isEnabled());
  QCOMPARE(form.OpenDialogFileName, QStringLiteral("DIZERUZA.HTM"));

  form.OpenPage(other);
  form.FormActivate(); // a second activation does nothing
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Zwei"));
  QCOMPARE(form.HTMLFrame->HistoryFiles().size(), 2);
}

void TestMainForm::missingStartPageIsNoError() {
  Disc disc;
  TMainForm form({});
  form.FormActivate();
  QVERIFY(form.HTMLFrame->PageFile().isEmpty());
  QVERIFY(!form.ReloadBtn->isEnabled());
  QCOMPARE(form.OpenDialogFolder, disc.root);
  QCOMPARE(form.windowTitle(), QStringLiteral("Lumarix"));
  QVERIFY(env->prompts.shown.isEmpty());
}

void TestMainForm::openAndClose() {
  Disc disc;
  const QString page = disc.Write(QStringLiteral("sub/seite.htm"), Page(QStringLiteral("Seite")));
  TMainForm form({});
  form.FormActivate();
  env->prompts.ExpectOpenFile(std::nullopt);
  form.mnuFileOpenClick(); // Cancel
  QVERIFY(form.HTMLFrame->PageFile().isEmpty());
  QStringList recent;
  TestServices services;
  services.fileOpened = [&recent](const QString &f) { recent << f; };
  form.SetServices(&services);
  env->prompts.ExpectOpenFile(page);
  form.mnuFileOpenClick();
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Seite"));
  QCOMPARE(recent, QStringList{page});
  QCOMPARE(QDir::currentPath(), disc.root + QStringLiteral("sub"));
  QVERIFY(form.ReloadBtn->isEnabled());
  QCOMPARE(form.OpenDialogFileName, QStringLiteral("seite.htm"));

  form.mnuFileClearClick();
  for (QAction *a : {form.mnuEdit->menuAction(), form.mnuPrint, form.FindBtn, form.PrintBtn, form.PreviewBtn,
                     form.mnuFilePreview, form.ReloadBtn})
    QVERIFY(!a->isEnabled());
  QVERIFY(form.HTMLFrame->PageFile().isEmpty());
  QVERIFY(form.HTMLFrame->HistoryFiles().isEmpty());
  QVERIFY(!form.mnuHistory->menuAction()->isVisible());
}

void TestMainForm::findAfterClose() {
  Disc disc;
  disc.Start();
  TMainForm form({});
  form.show();
  form.FormActivate();
  form.mnuFileClearClick();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
  QTRY_VERIFY(form.FindDialog1->isVisible());
  form.FindDialog1->SetFindText(QStringLiteral("Absatz"));
  env->prompts.ExpectMessage();
  form.FindDialog1Find();
  QCOMPARE(env->prompts.Texts(), QStringList{QStringLiteral("Kein weiteres Vorkommen von »Absatz«")});
  QCOMPARE(env->prompts.shown.first().icon, Prompts::Icon::Information);
}

void TestMainForm::findContinuesAndRestartsAtTop() {
  Disc disc;
  disc.Write(QStringLiteral("DIZERUZA/DIZERUZA.HTM"),
             Page(QStringLiteral("Start"), QStringLiteral("<p>Wort eins</p><p>Wort zwei</p>")));
  TMainForm form({});
  form.show();
  form.FormActivate();
  form.mnuEditFindClick();
  form.FindDialog1->SetFindText(QStringLiteral("wort"));
  form.FindDialog1Find();
  form.FindDialog1Find();
  QVERIFY(env->prompts.shown.isEmpty());
  env->prompts.ExpectMessage();
  form.FindDialog1Find(); // a third is not there
  QCOMPARE(env->prompts.shown.size(), 1);
  form.mnuEditFindClick(); // again from the top
  form.FindDialog1Find();
  QCOMPARE(env->prompts.shown.size(), 1);
  form.FindDialog1->SetMatchCase(true);
  env->prompts.ExpectMessage();
  form.FindDialog1Find(); // "wort" in lower case is nowhere
  QCOMPARE(env->prompts.shown.size(), 2);
}

void TestMainForm::copyWarning_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("answer"); // -1: no question expected
  QTest::addColumn<bool>("copied");
  QTest::newRow("32000: no question") << 32000 << -1 << true;
  QTest::newRow("32001, Cancel") << 32001 << int(Prompts::Answer::Cancel) << false;
  QTest::newRow("32001, OK") << 32001 << int(Prompts::Answer::Ok) << true;
}

void TestMainForm::copyWarning() {
  QFETCH(int, length);
  QFETCH(int, answer);
  QFETCH(bool, copied);
  Disc disc;
  TMainForm form({});
  // Find how much the select-all text adds around a paragraph, then make it exact.
  const QString probe =
      disc.Write(QStringLiteral("probe.htm"), Page(QStringLiteral("P"), QStringLiteral("<p>abc</p>")));
  form.HTMLFrame->LoadPage(probe);
  form.HTMLFrame->SelectAllText();
  const int extra = form.HTMLFrame->SelectionLength() - 3;
  const QString page = disc.Write(
      QStringLiteral("lang.htm"),
      Page(QStringLiteral("L"), QStringLiteral("<p>") + QString(length - extra, 'x') + QStringLiteral("</p>")));
  form.HTMLFrame->LoadPage(page);
  form.mnuEditSelectAllClick();
  QCOMPARE(form.HTMLFrame->SelectionLength(), length);
  QApplication::clipboard()->setText(QStringLiteral("vorher"));
  if (answer >= 0)
    env->prompts.ExpectMessage(Prompts::Answer(answer));
  form.mnuEditCopyClick();
  if (answer >= 0) {
    QCOMPARE(env->prompts.Texts(),
             QStringList{QStringLiteral(
                 "Auswahl überschreitet die maximale Größe von 32 KBytes und wird deshalb abgeschnitten!")});
    QCOMPARE(env->prompts.shown.first().buttons, Prompts::Buttons::OkCancel);
  } else {
    QVERIFY(env->prompts.shown.isEmpty());
  }
  QCOMPARE(QApplication::clipboard()->text() != QStringLiteral("vorher"), copied);
}

void TestMainForm::historyOfSixteenDocuments() {
  Disc disc;
  TMainForm form({});
  QStringList pages;
  for (int i = 1; i <= 16; ++i) {
    pages << disc.Write(QStringLiteral("s%1.htm").arg(i), Page(QStringLiteral("Seite %1").arg(i)));
    form.OpenPage(pages.last());
  }
  QVERIFY(form.mnuHistory->menuAction()->isVisible());
  const QStringList files = form.HTMLFrame->HistoryFiles();
  QCOMPARE(files.size(), 15);
  for (int i = 0; i < 15; ++i) {
    QAction *item = form.HistoryItems[i];
    QVERIFY(item->isVisible());
    QCOMPARE(item->isChecked(), i == 0);
    QCOMPARE(item->text(), HistoryCaption(files[i], QStringLiteral("Seite %1").arg(16 - i)));
    QVERIFY(files[i].endsWith(QStringLiteral("s%1.htm").arg(16 - i)));
  }
  // An entry further down: its item takes the mark.
  form.mnuHistoryItemClick(3);
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Seite 13"));
  QVERIFY(form.HistoryItems[3]->isChecked());
  QVERIFY(!form.HistoryItems[0]->isChecked());
  QVERIFY(form.NextBtn->isEnabled());
  // Choosing the entry already shown changes nothing, and its mark stays.
  form.HistoryItems[3]->trigger();
  QVERIFY(form.HistoryItems[3]->isChecked());
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Seite 13"));
  form.HistoryItems[5]->trigger();
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Seite 11"));
  for (int i = 0; i < 15; ++i)
    QCOMPARE(form.HistoryItems[i]->isChecked(), i == 5);
}

void TestMainForm::longFileNameCutTo80() {
  Disc disc;
  TMainForm form({});
  const int nameLength = 90 - disc.root.size();
  QVERIFY(nameLength > 8);
  const QString name = QString(nameLength - 4, 'n') + QStringLiteral(".htm");
  const QString page = disc.Write(name, "<html><body><p>ohne Titel</p></body></html>");
  QCOMPARE(page.size(), 90);
  form.OpenPage(page);
  QCOMPARE(form.HistoryItems[0]->text(), form.HTMLFrame->HistoryFiles().first().left(80));
  QCOMPARE(form.HistoryItems[0]->text().size(), 80);
  QVERIFY(!form.HistoryItems[1]->isVisible());
}

void TestMainForm::backAndForwardKeys() {
  Disc disc;
  disc.Start(QStringLiteral("Eins"));
  const QString two = disc.Write(QStringLiteral("zwei.htm"), Page(QStringLiteral("Zwei")));
  TMainForm form({});
  form.show();
  form.FormActivate();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_Left, Qt::AltModifier); // first page: nothing
  QCOMPARE(form.windowTitle(), QStringLiteral("Eins"));
  form.OpenPage(two);
  QVERIFY(form.PrevBtn->isEnabled());
  QVERIFY(!form.NextBtn->isEnabled());
  QTest::keyClick(&form, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(form.windowTitle(), QStringLiteral("Eins"));
  QVERIFY(form.NextBtn->isEnabled());
  QTest::keyClick(&form, Qt::Key_Right, Qt::AltModifier);
  QCOMPARE(form.windowTitle(), QStringLiteral("Zwei"));
  QTest::keyPress(&form, Qt::Key_Control, Qt::ControlModifier);
  QVERIFY(CtrlHeld);
  QTest::keyRelease(&form, Qt::Key_Control);
  QVERIFY(!CtrlHeld);
}

void TestMainForm::f11Twice() {
  Disc disc;
  TMainForm form({});
  form.show();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_F11);
  QVERIFY(form.FullScreen());
  QVERIFY(form.menuBar()->isHidden());
  QVERIFY(form.MyControlBar->isHidden());
  QVERIFY(form.StatusPanel->isHidden());
  QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  QVERIFY(form.windowState().testFlag(Qt::WindowMaximized));
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_F11);
  QVERIFY(!form.FullScreen());
  QVERIFY(!form.menuBar()->isHidden());
  QVERIFY(!form.MyControlBar->isHidden());
  QVERIFY(!form.StatusPanel->isHidden());
  QVERIFY(!form.windowFlags().testFlag(Qt::FramelessWindowHint));
  QVERIFY(form.windowState().testFlag(Qt::WindowMaximized)); // stays maximised
}

void TestMainForm::viewSwitches() {
  Disc disc;
  disc.Ini("[DizeRUZA]\nToolbar=\nUnderline=no\nGraphics=NO\n");
  TMainForm form({});
  QVERIFY(!form.mnuToolbar->isChecked());
  QVERIFY(form.ToolBar->isHidden());
  QVERIFY(form.HTMLFrame->fvOptions() & fvNoLinkUnderline);
  QVERIFY(!form.HTMLFrame->ViewImages());
  form.mnuToolbarClick();
  QVERIFY(!form.ToolBar->isHidden());
  form.mnuUnderlineClick();
  QVERIFY(!(form.HTMLFrame->fvOptions() & fvNoLinkUnderline));
  form.mnuImagesClick();
  QVERIFY(form.HTMLFrame->ViewImages());
  form.mnuDitherClick(); // no 256-colour display: the mark stays off
  QVERIFY(!form.mnuDither->isChecked());
  // A chosen menu entry flips its own mark once.
  form.mnuToolbar->trigger();
  QVERIFY(form.ToolBar->isHidden());
}

void TestMainForm::statusWordsWhileLoading() {
  Disc disc;
  const QString page = disc.Write(QStringLiteral("a.htm"), Page(QStringLiteral("A")));
  TMainForm form({});
  QStringList words;
  form.HTMLFrame->OnProcessing = [&](QObject *, bool on) {
    form.HTMLFrameProcessing(on);
    words << form.StatusWord->text();
  };
  form.OpenPage(page);
  QCOMPARE(words, QStringList({QStringLiteral("Laden ..."), QStringLiteral("Fertig")}));
  form.ShowStatus(QStringLiteral("Datei"), QStringLiteral("Nachricht"));
  QCOMPARE(form.StatusMessage->text(), QStringLiteral("Nachricht"));
  form.ShowStatus(QStringLiteral("Anzeige"));
  QVERIFY(form.StatusMessage->text().isEmpty());
  // The designed 60 pixels at least, and every status word whole.
  QVERIFY(form.StatusWord->width() >= 60);
  form.ShowStatus(QStringLiteral("Online-URL"));
  QCOMPARE(form.StatusWord->ShownText(), QStringLiteral("Online-URL"));
  // A message longer than the window ends in an ellipsis; the label keeps it whole.
  const QString longMessage = QString(QStringLiteral("file:///sehr/langer/pfad/")).repeated(40);
  form.resize(640, 480);
  form.ShowStatus(QStringLiteral("HTML"), longMessage);
  QCOMPARE(form.StatusMessage->text(), longMessage);
  QVERIFY(form.StatusMessage->ShownText().endsWith(QChar(0x2026)));
}

void TestMainForm::aboutDebugShowsAuthoringCommands() {
  Disc disc;
  TMainForm form({});
  TAboutBox box(&form);
  form.SetAboutBox(&box);
  QVERIFY(!form.mnuSourceEdit->isVisible());
  box.DebugBtnClick();
  QVERIFY(form.mnuSourceEdit->isVisible());
  QVERIFY(form.mnuFrameEdit->isVisible());
  QVERIFY(form.mnuReload->isVisible());
  QVERIFY(!form.mnuWindow->menuAction()->isVisible()); // only the three
}

void TestMainForm::titleHintOverALink() {
  Disc disc;
  disc.Write(QStringLiteral("DIZERUZA/DIZERUZA.HTM"),
             Page(QStringLiteral("Start"), QStringLiteral("<p><a href=\"x.htm\" title=\"Ein Titel\">Verweis mit "
                                                          "Titel</a></p><p>ohne</p>")));
  TMainForm form({});
  form.show();
  form.FormActivate();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  THTMLViewer *viewer = form.HTMLFrame->Viewers().first();
  const QList<QRect> rects = viewer->Document().RangeRects(0, 3);
  QVERIFY(!rects.isEmpty());
  const QPoint over = rects.first().center();
  QCursor::setPos(viewer->mapToGlobal(over));
  QTest::mouseMove(viewer, over);
  QCOMPARE(viewer->HoverTitle(), QStringLiteral("Ein Titel"));
  QVERIFY(form.Timer1->isActive());
  QCOMPARE(form.Timer1->interval(), 200);
  form.Timer1->stop(); // the test drives the ticks itself
  form.Timer1->start();
  form.Timer1Timer();
  QVERIFY(form.HintWindow->isHidden());
  form.Timer1Timer(); // second tick
  QVERIFY(form.HintWindow->isVisible());
  QCOMPARE(form.HintWindow->text(), QStringLiteral("Ein Titel"));
  QCOMPARE(form.HintWindow->geometry().topLeft(), QCursor::pos() + QPoint(0, 18));
  for (int tick = 3; tick <= 20; ++tick)
    form.Timer1Timer();
  QVERIFY(form.HintWindow->isVisible());
  form.Timer1Timer(); // the 21st
  QVERIFY(form.HintWindow->isHidden());
  QVERIFY(!form.Timer1->isActive());
  QTest::mouseMove(viewer, over + QPoint(1, 0)); // same element: not again
  QVERIFY(!form.Timer1->isActive());
  // A page that starts loading stops the hint.
  form.TitleHint().Stop();
  QTest::mouseMove(viewer, over);
  form.HTMLFrameProcessing(true);
  QVERIFY(!form.Timer1->isActive());
}

void TestMainForm::contextMenuStates() {
  TMainForm::SetAuthoringOverride(1);
  Disc disc;
  disc.Start();
  TMainForm form({});
  TestServices services;
  form.SetServices(&services);
  form.FramePopupPopup(); // nothing shown yet
  QVERIFY(!form.mnuExec->isEnabled());
  QVERIFY(!form.mnuFullscreen2->isChecked());
  form.FormActivate();
  QVERIFY(form.HTMLFrame->FocusedViewer());
  form.HTMLFrameMouseMove(form.HTMLFrame->FocusedViewer());
  QVERIFY(!form.FrameFocused); // the only viewer shows the top document
  form.mnuFullscreenClick();
  form.FramePopupPopup();
  QVERIFY(form.mnuSourceEdit->isEnabled());
  QVERIFY(!form.mnuFrameEdit->isEnabled());
  QVERIFY(form.mnuAddtoFavorite->isEnabled()); // the root "Lesezeichen" is a folder
  QVERIFY(!form.mnuCopy->isEnabled());         // no link under the mouse
  QVERIFY(form.mnuFullscreen2->isChecked());
}

void TestMainForm::fixedWindowSizes() {
  TMainForm::SetAuthoringOverride(1);
  Disc disc;
  TMainForm form({});
  form.show();
  form.FormActivate(); // maximised by default
  form.mnuWindow800->trigger();
  QVERIFY(!form.windowState().testFlag(Qt::WindowMaximized));
  QCOMPARE(form.frameGeometry().size(), QSize(800, 600));
  form.mnuWindow1600->trigger(); // 1280 high, not 1200
  QCOMPARE(form.frameGeometry().size(), QSize(1600, 1280));
  QCOMPARE(form.StatusMessage->maximumWidth(), form.width() - 50);
}

void TestMainForm::sponsorAtFirstActivation() {
  Disc disc;
  disc.Start(QStringLiteral("Start"));
  disc.Write(QStringLiteral("DIZERUZA/SPONSOR.HTM"), Page(QStringLiteral("Sponsor")));
  disc.Write(QStringLiteral("DIZERUZA/MEHR.HTM"), Page(QStringLiteral("Mehr")));
  disc.Ini("[Sponsor]\nHTML=SPONSOR.HTM\nFrame=MEHR.HTM\nTitle=Unser Sponsor\n");
  TMainForm form({});
  QVERIFY(form.SponsorWanted());
  QString caption;
  // The sponsor window is modal: answer it with "Weitere Info..." once it is up.
  QTimer::singleShot(0, [&caption] {
    if (auto *sponsor = qobject_cast<TSponsorForm *>(QApplication::activeModalWidget())) {
      caption = sponsor->windowTitle();
      sponsor->accept();
    }
  });
  form.FormActivate();
  QCOMPARE(caption, QStringLiteral("Unser Sponsor"));
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Mehr")); // the follow-up page
  QCOMPARE(form.findChildren<TSponsorForm *>().size(), 1);
}

void TestMainForm::closingSavesBookmarksAndClears() {
  Disc disc;
  disc.Start();
  TMainForm form({});
  QStringList order;
  TestServices services;
  services.saveBookmarks = [&order, &form] {
    order << (form.HTMLFrame->PageFile().isEmpty() ? QStringLiteral("leer") : QStringLiteral("Seite"));
  };
  services.windowClosed = [&order] { order << QStringLiteral("Ende"); };
  form.SetServices(&services);
  form.show();
  form.FormActivate();
  form.mnuExitClick();
  QCOMPARE(order, QStringList({QStringLiteral("Seite"), QStringLiteral("Ende")}));
  QVERIFY(form.HTMLFrame->PageFile().isEmpty());
  QVERIFY(!form.isVisible());
}

void TestMainForm::openPageInMissingFolder() {
  Disc disc;
  TMainForm form({});
  const QString before = QDir::currentPath();
  try {
    form.OpenPage(disc.root + QStringLiteral("fehlt/seite.htm"));
    QFAIL("no error");
  } catch (const EInOutError &e) {
    QCOMPARE(e.Message(), QStringLiteral("E/A-Fehler %1").arg(e.ErrorCode()));
    QVERIFY(e.ErrorCode() != 0);
  }
  QCOMPARE(QDir::currentPath(), before);
  QVERIFY(form.HTMLFrame->PageFile().isEmpty());
}

// The drop-down of OpenBtn opens a recent file like Open, but leaves the
// document commands alone; a file whose folder is gone is an E/A-Fehler.
void TestMainForm::recentFileOpensWithoutDocumentCommands() {
  Disc disc;
  const QString page = disc.Write(QStringLiteral("sub/seite.htm"), Page(QStringLiteral("Seite")));
  TMainForm::SetAuthoringOverride(1);
  TMainForm form({});
  TestServices services;
  form.SetServices(&services);
  QCOMPARE(services.recentMenu, form.mruPopup);
  QCOMPARE(form.OpenBtn->menu(), form.mruPopup);
  services.recentChosen(page);
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Seite"));
  QCOMPARE(QDir::currentPath(), disc.root + QStringLiteral("sub"));
  for (QAction *a : {form.FindBtn, form.PrintBtn, form.PreviewBtn, form.ReloadBtn})
    QVERIFY(!a->isEnabled());
  QVERIFY_THROWS_EXCEPTION(EInOutError, services.recentChosen(disc.root + QStringLiteral("weg/seite.htm")));
  QCOMPARE(form.HTMLFrame->PageTitle(), QStringLiteral("Seite"));
}

void TestMainForm::doubleClickOpensSourceEditorInAuthoringMode() {
  Disc disc;
  int readOnlyOpened = 0;
  TMainForm readOnly({});
  TestServices readOnlyServices;
  readOnlyServices.editSource = [&readOnlyOpened] { ++readOnlyOpened; };
  readOnly.SetServices(&readOnlyServices);
  TMainForm::SetAuthoringOverride(1);
  TMainForm form({});
  int opened = 0;
  TestServices services;
  services.editSource = [&opened] { ++opened; };
  form.SetServices(&services);
  QElapsedTimer clock;
  clock.start();
  readOnly.HTMLFrameMouseDouble(); // first, so it would have fired before the other
  form.HTMLFrameMouseDouble();
  QCOMPARE(opened, 0);
  QTRY_COMPARE(opened, 1);
  QVERIFY(clock.elapsed() >= 450);
  QCOMPARE(readOnlyOpened, 0);
}

void TestMainForm::zoomKeysAndStatus() {
  Disc disc;
  disc.Start();
  TMainForm form({});
  form.FormActivate();
  const auto actionFor = [&form](const QKeySequence &key) -> QAction * {
    for (QAction *a : form.findChildren<QAction *>())
      if (a->shortcuts().contains(key))
        return a;
    return nullptr;
  };
  const QKeySequence in(Qt::CTRL | Qt::Key_Plus), out(Qt::CTRL | Qt::Key_Minus), reset(Qt::CTRL | Qt::Key_0);
  // No menu entry has these keys.
  for (const QKeySequence &key : {in, out, reset})
    for (QMenu *menu : form.findChildren<QMenu *>())
      for (QAction *a : menu->actions())
        QVERIFY2(!a->shortcuts().contains(key), qPrintable(a->text()));
  QVERIFY(actionFor(in) && actionFor(out) && actionFor(reset));
  actionFor(in)->trigger();
  actionFor(in)->trigger();
  QCOMPARE(form.HTMLFrame->Zoom(), 125);
  QCOMPARE(form.StatusMessage->text(), QStringLiteral("Zoom 125 %"));
  QTRY_VERIFY_WITH_TIMEOUT(form.StatusMessage->text().isEmpty(), 5000); // for a moment only
  actionFor(out)->trigger();
  QCOMPARE(form.HTMLFrame->Zoom(), 110);
  actionFor(reset)->trigger();
  QCOMPARE(form.HTMLFrame->Zoom(), 100);
  QCOMPARE(form.StatusMessage->text(), QStringLiteral("Zoom 100 %"));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
