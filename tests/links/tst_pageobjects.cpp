// The page objects on a real page view: what PANEL tags become, the slot
// limits, the search panel's button, the picture buttons' commands, the
// background sound and the printout of a panel.
#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"
#include "engines/html/THTMLViewer.h"
#include "links/DiscSettings.h"
#include "links/EmbeddedMediaPlayer.h"
#include "links/PageObjects.h"
#include "links/SearchButton.h"
#include "links/VideoDisplay.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtEndian>
#include <cmath>
#include <memory>

namespace {

// A mono 16-bit tone of the given length.
QByteArray Wav(int milliseconds, int rate = 8000) {
  const int count = rate * milliseconds / 1000;
  QByteArray samples;
  for (int i = 0; i < count; ++i) {
    const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    samples.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
  }
  const auto u32 = [](quint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
  };
  const auto u16 = [](quint16 v) {
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
  };
  QByteArray fmt = u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
  QByteArray body = "WAVEfmt " + u32(fmt.size()) + fmt + "data" + u32(samples.size()) + samples;
  return "RIFF" + u32(body.size()) + body;
}

QByteArray Png(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(QColor(20, 80, 160));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QString DemoMedia(const QString &name) {
  return QStringLiteral(LUMARIX_SOURCE_DIR "/examples/demo-disc/DIZERUZA/MEDIA/") + name;
}

class TestHost final : public PageObjectHost {
public:
  QString CommandCaption(int command) const override { return QStringLiteral("Befehl %1").arg(command); }
  void RunCommand(int command) override {
    commands << command;
    if (onRun)
      onRun(command);
  }
  QList<int> commands;
  std::function<void(int)> onRun;
};

// A page view with the page objects attached, on pages in a temporary folder
// that is also the current folder (where SRC is looked up).
struct Fixture {
  QTemporaryDir dir;
  QString root;
  TestHost host;
  TFrameViewer view;
  TPageObjects objects{host, DiscSettings::SearchEngineSection()};
  int pageNumber = 0;

  Fixture() : root(dir.path() + QStringLiteral("/")) {
    QDir::setCurrent(root);
    view.OnPanelCreate = [this](QObject *s, const QString &n, const QString &t, const QString &src, ThvPanel *p) {
      objects.HTMLFramePanelCreate(s, n, t, src, p);
    };
    view.OnPanelDestroy = [this](QObject *s, ThvPanel *p) { objects.HTMLFramePanelDestroy(s, p); };
    view.OnPanelPrint = [this](QObject *s, ThvPanel *p, QImage &b) { objects.HTMLFramePanelPrint(s, p, b); };
    view.OnSoundRequest = [this](QObject *s, const QString &src, int loop, bool terminate) {
      objects.HTMLFrameSoundRequest(s, src, loop, terminate);
    };
    view.OnProcessing = [this](QObject *, bool on) { objects.SetIdleHandler(!on); };
    view.resize(900, 700);
    view.show();
  }
  ~Fixture() {
    view.ClearAll();
    view.OnPanelCreate = nullptr;
    view.OnPanelDestroy = nullptr;
    view.OnPanelPrint = nullptr;
    view.OnSoundRequest = nullptr;
  }
  QString Write(const QString &name, const QByteArray &bytes) { return WriteFixture(root, name, bytes); }
  void Load(const QByteArray &body) {
    const QString name = QStringLiteral("page%1.htm").arg(++pageNumber);
    Write(name, "<html><body>" + body + "</body></html>");
    view.LoadPage(root + name);
  }
  THTMLViewer *Viewer() const { return view.Viewers().value(0); }
  QList<ThvPanel *> Panels() const { return Viewer() ? Viewer()->Panels() : QList<ThvPanel *>(); }
};

QString Geometry(const QWidget *w) {
  const QRect r = w->geometry();
  return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// What a panel holds, in one line.
QString Describe(const ThvPanel *panel) {
  QString d = panel->Name() + QStringLiteral(" tag=") + QString::number(TPageObjects::Tag(panel));
  for (QObject *child : panel->children()) {
    auto *w = qobject_cast<QWidget *>(child);
    if (!w)
      continue;
    const QString shown = w->isVisibleTo(panel) ? QString() : QStringLiteral(" hidden");
    if (auto *player = qobject_cast<TEmbeddedMediaPlayer *>(w))
      d += QStringLiteral(" | player ") + player->objectName() + ' ' + Geometry(player) + shown;
    else if (qobject_cast<TVideoDisplay *>(w))
      d += QStringLiteral(" | video ") + Geometry(w) + shown;
    else if (w->objectName().startsWith(QLatin1String("InterfaceImage")))
      d += QStringLiteral(" | ") + w->objectName() + ' ' + Geometry(w);
    else if (auto *label = qobject_cast<QLabel *>(w); label && w->objectName().startsWith(QLatin1String("Interface")))
      d += QStringLiteral(" | ") + w->objectName() + " '" + label->text() + "' top " + QString::number(w->y()) +
           " width " + QString::number(w->width());
    else if (auto *label = qobject_cast<QLabel *>(w))
      d += QStringLiteral(" | label '") + label->text() + "' +" + QString::number(w->x()) + '+' +
           QString::number(w->y());
    else if (auto *field = qobject_cast<QLineEdit *>(w))
      d += QStringLiteral(" | field '") + field->text() + "' " + Geometry(w);
    else if (auto *button = qobject_cast<TSearchButton *>(w))
      d += QStringLiteral(" | button '") + button->text() + "' " + Geometry(w);
  }
  return d;
}

// Qt Multimedia can play a WAV here: it opens one. Explains why not otherwise.
bool MediaBackend(const QString &wav, QString &why) {
  if (!MediaBackendAvailable()) {
    why = QStringLiteral("no media backend: Qt Multimedia finds no GStreamer plug-ins for WAV "
                         "(scripts/install-deps installs them)");
    return false;
  }
  QMediaPlayer player;
  QAudioOutput out;
  player.setAudioOutput(&out);
  QSignalSpy status(&player, &QMediaPlayer::mediaStatusChanged);
  player.setSource(QUrl::fromLocalFile(wav));
  while ((player.mediaStatus() == QMediaPlayer::LoadingMedia || player.mediaStatus() == QMediaPlayer::NoMedia) &&
         status.wait(10000)) {
  }
  if (player.mediaStatus() == QMediaPlayer::LoadedMedia)
    return true;
  why = QStringLiteral("no working media backend (the GStreamer plug-ins of scripts/install-deps?): ") +
        (player.errorString().isEmpty() ? QStringLiteral("the WAV did not open") : player.errorString());
  return false;
}

} // namespace

class TestPageObjects : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();

  void soundRepeats();
  void panels_data();
  void panels();
  void searchPanelLook();
  void playerFollowsItsPanel();
  void playerAndPictureLimits();
  void searchStartsOnReleaseOnly();
  void secondSearchPanelTakesOver();
  void pictureButtonCommands();
  void openAndReloadWaitForTheTimer();
  void backgroundSoundLoops_data();
  void backgroundSoundLoops();
  void backgroundSoundOneOwner();
  void backgroundSoundPlaysToTheEnd();
  void playerPlaysAndStops();
  void newVideoShowsFirstFrame();
  void printedPanelLooksAsOnScreen();
  void badInput();
  void demoDiscPage();
  void scrolledPageShowsItsPanels();

private:
  QString savedFolder;
  std::unique_ptr<TestEnvironment> env;
};

void TestPageObjects::init() {
  savedFolder = QDir::currentPath();
  env = std::make_unique<TestEnvironment>();
}

void TestPageObjects::cleanup() {
  env.reset();
  QDir::setCurrent(savedFolder);
}

void TestPageObjects::soundRepeats() {
  const QList<QPair<int, int>> cases = {{-1, 9999}, {-100, 9999}, {0, 1}, {1, 1}, {3, 3}, {100000, 32767}};
  for (const auto &[loop, repeats] : cases)
    QCOMPARE(SoundRepeatsFor(loop), repeats);
}

void TestPageObjects::panels_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<bool>("plays"); // needs a media backend

  QTest::newRow("search panel") << QByteArray("<panel name=searchpanel width=220 height=48>")
                                << QStringList{"searchpanel tag=0 | label 'Begriff' +0+0 | field '' 120x21+0+19 | "
                                               "button 'Suchen' 75x25+122+19"}
                                << false;
  QTest::newRow("two players are renamed one after the other")
      << QByteArray("<panel name=MEDIAPLAYER type=wav src=tone.wav width=120 height=20>"
                    "<panel name=mediaplayer type=WAV src=tone.wav width=120 height=20>")
      << QStringList{"MEDIAPLAYER1 tag=1 | player EmbeddedMediaPlayer1 87x16+17+4",
                     "MEDIAPLAYER2 tag=2 | player EmbeddedMediaPlayer2 87x16+17+4"}
      << true;
  QTest::newRow("video above the buttons")
      << QByteArray("<panel name=MEDIAPLAYER type=avi src=BALL.AVI width=160 height=136>")
      << QStringList{"MEDIAPLAYER1 tag=1 | player EmbeddedMediaPlayer1 87x16+37+120 | video 160x120+0+0"} << true;
  QTest::newRow("other media types stay empty")
      << QByteArray("<panel name=MEDIAPLAYER type=mp3 src=tone.wav width=120 height=20>")
      << QStringList{"MEDIAPLAYER1 tag=1 | player  87x16+0+0 hidden"} << false;
  QTest::newRow("missing media file")
      << QByteArray("<panel name=MEDIAPLAYER type=wav src=none.wav>")
      << QStringList{"MEDIAPLAYER1 tag=1 | player EmbeddedMediaPlayer1 87x16+-28+4 hidden"} << false;
  QTest::newRow("picture button") << QByteArray("<panel name=INTERFACE type=exit src=knopf.png width=100 height=50>")
                                  << QStringList{"Interface1 tag=3 | InterfaceImage1 32x24+0+0 | InterfaceLabel1 "
                                                 "'Befehl 3' top 26 width 100"}
                                  << false;
  QTest::newRow("picture recognised by its content")
      << QByteArray("<panel name=Interface2 type=Next src=png.gif width=80 height=50>")
      << QStringList{"Interface1 tag=5 | InterfaceImage1 32x24+0+0 | InterfaceLabel1 'Befehl 5' top 26 width 80"}
      << false;
  QTest::newRow("disc path with backslashes, any case")
      << QByteArray("<panel name=INTERFACE type=exit src=BILDER\\KNOPF.PNG width=100 height=50>")
      << QStringList{"Interface1 tag=3 | InterfaceImage1 32x24+0+0 | InterfaceLabel1 'Befehl 3' top 26 width 100"}
      << false;
  QTest::newRow("missing picture") << QByteArray("<panel name=INTERFACE type=help src=none.png width=80 height=30>")
                                   << QStringList{"Interface1 tag=7 | InterfaceImage1 0x0+0+0 | InterfaceLabel1 "
                                                  "'Befehl 7' top 2 width 80"}
                                   << false;
  QTest::newRow("picture that does not decode")
      << QByteArray("<panel name=INTERFACE type=reload src=text.gif width=80 height=30>")
      << QStringList{"Interface1 tag=10 | InterfaceImage1 0x0+0+0 | InterfaceLabel1 'Befehl 10' top 2 width 80"}
      << false;
  QTest::newRow("no command: empty, and its name stays its own")
      << QByteArray("<panel name=INTERFACE type=nothing><panel name=INTERFACE type=OPEN width=60 height=20>")
      << QStringList{"Interface1 tag=1", "Interface2 tag=0 | InterfaceImage2 0x0+0+0 | InterfaceLabel2 'Befehl 0' "
                                         "top 2 width 60"}
      << false;
  QTest::newRow("a name the page already gave is not handed out")
      << QByteArray("<panel name=MEDIAPLAYER1><panel name=MEDIAPLAYER type=xyz>")
      << QStringList{"MEDIAPLAYER1 tag=0", "MEDIAPLAYER2 tag=2 | player  87x16+0+0 hidden"} << false;
  QTest::newRow("other names are left alone")
      << QByteArray("<panel name=Kasten type=exit><panel>") << QStringList{"Kasten tag=0", " tag=0"} << false;
}

void TestPageObjects::panels() {
  QFETCH(QByteArray, body);
  QFETCH(QStringList, expected);
  QFETCH(bool, plays);
  if (plays && !MediaBackendAvailable())
    QSKIP("no media backend: the players stay empty (scripts/install-deps installs GStreamer's plug-ins)");
  Fixture f;
  f.Write("tone.wav", Wav(100));
  QFile::copy(DemoMedia("BALL.AVI"), f.root + "BALL.AVI");
  f.Write("knopf.png", Png(32, 24));
  f.Write("bilder/knopf.png", Png(32, 24));
  f.Write("png.gif", Png(32, 24));
  f.Write("text.gif", "GIF89a? no, this is only text\r\n");
  f.Load(body);
  QStringList got;
  for (const ThvPanel *p : f.Panels())
    got << Describe(p);
  QCOMPARE(got, expected);
  QVERIFY(env->prompts.shown.isEmpty());
}

void TestPageObjects::searchPanelLook() {
  Fixture f;
  f.Load("<panel name=SEARCHPANEL width=220 height=48>");
  ThvPanel *panel = f.Panels().value(0);
  QVERIFY(panel);
  QCOMPARE(panel->palette().color(QPalette::Window), f.Viewer()->DefBackground());
  QVERIFY(panel->autoFillBackground());
  QCOMPARE(f.objects.SearchButton()->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(f.objects.SearchField()->parent(), panel);
  QCOMPARE(f.objects.SearchLabel()->parent(), panel);
}

void TestPageObjects::playerFollowsItsPanel() {
  if (!MediaBackendAvailable())
    QSKIP("no media backend: pages show without sound and video (scripts/install-deps installs GStreamer's plug-ins)");
  Fixture f;
  QFile::copy(DemoMedia("BALL.AVI"), f.root + "BALL.AVI");
  f.Load("<panel name=MEDIAPLAYER type=avi src=BALL.AVI width=50% height=100>");
  TEmbeddedMediaPlayer *player = f.objects.MediaPlayers(1);
  ThvPanel *panel = f.Panels().value(0);
  QVERIFY(player && player->Display() && panel);
  const int before = panel->width();
  f.view.resize(500, 700);
  QTRY_VERIFY(panel->width() < before);
  QCOMPARE(player->Display()->geometry(), QRect(0, 0, panel->width(), 84));
  QCOMPARE(player->geometry().center().x(), panel->width() / 2);
  QCOMPARE(player->y(), 84);
}

void TestPageObjects::playerAndPictureLimits() {
  Fixture f;
  f.Write("tone.wav", Wav(100));
  QByteArray body;
  for (int i = 0; i < 21; ++i)
    body += "<panel name=MEDIAPLAYER type=wav src=tone.wav width=100 height=20>";
  for (int i = 0; i < 51; ++i)
    body += "<panel name=INTERFACE type=print width=60 height=20>";
  env->prompts.ExpectMessage();
  env->prompts.ExpectMessage();
  f.Load(body);
  QCOMPARE(env->prompts.Texts(), QStringList({"Bereits 20 MediaPlayer im Einsatz. Maximum überschritten!",
                                              "Bereits 50 Interface-Panels im Einsatz. Maximum überschritten!"}));
  QCOMPARE(f.objects.MediaPlayersInUse(), 20);
  QCOMPARE(f.objects.InterfacePanelsInUse(), 50);
  const QList<ThvPanel *> panels = f.Panels();
  QCOMPARE(panels[19]->Name(), QString("MEDIAPLAYER20"));
  QCOMPARE(Describe(panels[20]), QString("MEDIAPLAYER tag=0")); // the 21st stays as the page view made it
  QCOMPARE(panels[70]->Name(), QString("Interface50"));
  QCOMPARE(Describe(panels[71]), QString("INTERFACE tag=0"));

  f.Load("<p>Eine andere Seite</p>");
  QCOMPARE(f.objects.MediaPlayersInUse(), 0);
  QCOMPARE(f.objects.InterfacePanelsInUse(), 0);
  for (int i = 1; i <= MaxMediaPlayers; ++i)
    QVERIFY(!f.objects.MediaPlayers(i));
  for (int i = 1; i <= MaxInterfacePanels; ++i)
    QVERIFY(!f.objects.InterfaceImages(i) && !f.objects.InterfaceLabels(i));

  // all slots free again: twenty players fit on the next page
  body.clear();
  for (int i = 0; i < 20; ++i)
    body += "<panel name=MEDIAPLAYER type=wav src=tone.wav>";
  f.Load(body);
  QCOMPARE(f.objects.MediaPlayersInUse(), 20);
  QCOMPARE(env->prompts.shown.size(), 2);
}

void TestPageObjects::searchStartsOnReleaseOnly() {
  Fixture f;
  QStringList queries;
  f.objects.OnStartScanSearch = [&](const QString &q) { queries << q; };
  f.Load("<panel name=SEARCHPANEL width=220 height=48>");
  TSearchButton *button = f.objects.SearchButton();
  QVERIFY(button);
  f.objects.SearchField()->setText("Leuchtturm");

  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  QTest::keyClick(button, Qt::Key_Return);
  QTest::keyClick(f.objects.SearchField(), Qt::Key_Return);
  QTest::mousePress(button, Qt::LeftButton);
  QCoreApplication::processEvents();
  QVERIFY(queries.isEmpty()); // neither the keyboard nor the press alone

  QTest::mouseRelease(button, Qt::LeftButton);
  QTRY_COMPARE(queries, QStringList{"Leuchtturm"});
  QTest::mouseClick(button, Qt::RightButton); // any mouse button
  QTRY_COMPARE(queries.size(), 2);
  // released away from the button: no search
  QTest::mousePress(button, Qt::LeftButton);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));
  QCoreApplication::processEvents();
  QCOMPARE(queries.size(), 2);
}

void TestPageObjects::secondSearchPanelTakesOver() {
  Fixture f;
  QStringList queries;
  f.objects.OnStartScanSearch = [&](const QString &q) {
    queries << q;
    f.Load("<p>Ergebnis</p>"); // the result replaces the page and its panel
  };
  f.Load("<panel name=SEARCHPANEL>");
  QPointer<QLineEdit> first = f.objects.SearchField();
  f.Load("<panel name=SEARCHPANEL width=220 height=48>");
  QVERIFY(!first);
  QVERIFY(f.objects.SearchField() && f.objects.SearchLabel() && f.objects.SearchButton());
  f.objects.SearchField()->setText("Haus");
  QTest::mouseClick(f.objects.SearchButton(), Qt::LeftButton);
  QTRY_COMPARE(queries, QStringList{"Haus"});
  QVERIFY(!f.objects.SearchField()); // gone with its page; nothing dangles
}

void TestPageObjects::pictureButtonCommands() {
  Fixture f;
  QByteArray body;
  for (const char *type : {"print", "preview", "exit", "previous", "next", "search", "help", "index", "bookmark"})
    body += QByteArray("<panel name=INTERFACE type=") + type + " width=80 height=20>";
  f.Load(body);
  QList<int> expected;
  for (int i = 1; i <= 9; ++i) {
    QLabel *label = f.objects.InterfaceLabels(i);
    QVERIFY(label);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
    expected << i;
    QTRY_COMPARE(f.host.commands, expected);
  }
  // the picture too, and a command that ends the page under the click
  f.host.onRun = [&](int) { f.Load("<p>weiter</p>"); };
  f.Write("bild.png", Png(20, 20));
  f.Load("<panel name=INTERFACE type=previous src=bild.png width=80 height=40>");
  QCOMPARE(f.objects.InterfaceImages(1)->toolTip(), QString("Befehl 4"));
  QTest::mouseClick(f.objects.InterfaceImages(1), Qt::LeftButton, {}, QPoint(5, 5));
  expected << 4;
  QTRY_COMPARE(f.host.commands, expected);
  QCOMPARE(f.objects.InterfacePanelsInUse(), 0);
}

void TestPageObjects::openAndReloadWaitForTheTimer() {
  for (const int command : {0, 10}) {
    Fixture f;
    f.Load(QByteArray("<panel name=INTERFACE type=") + (command ? "reload" : "open") + " width=80 height=20>");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(f.objects.InterfaceLabels(1), Qt::LeftButton, {}, QPoint(2, 2));
    QTRY_COMPARE(f.objects.PendingCommand(), command);
    QVERIFY(f.host.commands.isEmpty()); // the click has returned, the command waits
    QVERIFY(f.objects.InterfaceTimer()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(f.host.commands, QList<int>{command}, 3000);
    QVERIFY(clock.elapsed() >= 450);
    QCOMPARE(f.objects.PendingCommand(), -1);
    QVERIFY(!f.objects.InterfaceTimer()->isActive());
  }
}

void TestPageObjects::backgroundSoundLoops_data() {
  QTest::addColumn<QByteArray>("loop");
  QTest::addColumn<int>("repeats");
  QTest::newRow("-1") << QByteArray("-1") << 9999;
  QTest::newRow("infinite") << QByteArray("infinite") << 9999;
  QTest::newRow("0") << QByteArray("0") << 1;
  QTest::newRow("1") << QByteArray("1") << 1;
  QTest::newRow("none") << QByteArray() << 1;
  QTest::newRow("4") << QByteArray("4") << 4;
}

void TestPageObjects::backgroundSoundLoops() {
  QFETCH(QByteArray, loop);
  QFETCH(int, repeats);
  if (!MediaBackendAvailable())
    QSKIP("no media backend: pages show without sound and video (scripts/install-deps installs GStreamer's plug-ins)");
  Fixture f;
  f.Write("sound/gong.wav", Wav(300));
  // relative to the page, not to the current folder
  QDir().mkpath(f.root + "other");
  QDir::setCurrent(f.root + "other");
  f.Load("<bgsound src=sound/gong.wav" + (loop.isEmpty() ? QByteArray() : " loop=" + loop) + "><p>Ton</p>");
  QCOMPARE(f.objects.SoundOwner(), f.Viewer());
  QCOMPARE(f.objects.SoundRepeats() + f.objects.SoundPlays(), repeats);
  QCOMPARE(f.objects.MediaPlayer()->source(), QUrl::fromLocalFile(f.root + "sound/gong.wav"));

  f.Load("<p>Stille</p>");
  QVERIFY(!f.objects.SoundOwner());
  QVERIFY(f.objects.MediaPlayer()->source().isEmpty());
}

void TestPageObjects::backgroundSoundOneOwner() {
  if (!MediaBackendAvailable())
    QSKIP("no media backend: pages show without sound and video (scripts/install-deps installs GStreamer's plug-ins)");
  Fixture f;
  f.Write("a.wav", Wav(300));
  f.Write("b.wav", Wav(300));
  f.Write("left.htm", "<bgsound src=a.wav loop=-1><p>links</p>");
  f.Write("right.htm", "<bgsound src=b.wav><p>rechts</p>");
  f.Write("set.htm", "<frameset cols='50%,50%'><frame name=l src=left.htm><frame name=r src=right.htm></frameset>");
  f.view.LoadPage(f.root + "set.htm");
  const QList<THTMLViewer *> viewers = f.view.Viewers();
  QCOMPARE(viewers.size(), 2);
  QCOMPARE(f.objects.SoundOwner(), viewers[0]);
  QCOMPARE(f.objects.MediaPlayer()->source(), QUrl::fromLocalFile(f.root + "a.wav"));
  // another viewer's end does not stop it
  f.objects.HTMLFrameSoundRequest(viewers[1], QString(), 0, true);
  QCOMPARE(f.objects.SoundOwner(), viewers[0]);
  // a sound that cannot be opened leaves no owner behind
  f.Write("leer.htm", "<bgsound src=fehlt.wav><p>leer</p>");
  f.view.LoadPage(f.root + "leer.htm");
  QVERIFY(!f.objects.SoundOwner());
}

void TestPageObjects::backgroundSoundPlaysToTheEnd() {
  Fixture f;
  const QString wav = f.Write("kurz.wav", Wav(150));
  QString why;
  if (!MediaBackend(wav, why))
    QSKIP(qPrintable(why));
  QSignalSpy finished(&f.objects, &TPageObjects::SoundFinished);
  f.Load("<bgsound src=kurz.wav loop=2><p>Ton</p>");
  QVERIFY(f.objects.SoundOwner());
  QVERIFY(finished.wait(15000));
  QCOMPARE(f.objects.SoundPlays(), 2);
  QCOMPARE(f.objects.SoundRepeats(), 0);
  QVERIFY(!f.objects.SoundOwner());
  QVERIFY(f.objects.MediaPlayer()->source().isEmpty());
  // idle again: the next page's sound is taken
  f.Load("<bgsound src=kurz.wav><p>noch einmal</p>");
  QCOMPARE(f.objects.SoundOwner(), f.Viewer());
}

void TestPageObjects::playerPlaysAndStops() {
  Fixture f;
  const QString wav = f.Write("ton.wav", Wav(300));
  QString why;
  if (!MediaBackend(wav, why))
    QSKIP(qPrintable(why));
  f.Load("<panel name=MEDIAPLAYER type=wav src=ton.wav width=120 height=20>");
  TEmbeddedMediaPlayer *player = f.objects.MediaPlayers(1);
  QVERIFY(player && player->isVisible());
  QTRY_COMPARE(player->Tag, 0); // the idle pass ran
  QTRY_VERIFY(player->PlayBtn->isEnabled());
  QMediaPlayer *media = player->Player();
  QSignalSpy status(media, &QMediaPlayer::mediaStatusChanged);
  player->PlayBtn->click();
  QTRY_COMPARE(media->playbackState(), QMediaPlayer::PlayingState);
  QVERIFY(player->PauseBtn->isEnabled() && player->StopBtn->isEnabled() && !player->PlayBtn->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(status.contains(QVariantList{QVariant::fromValue(QMediaPlayer::EndOfMedia)}), 10000);
  QTRY_COMPARE(media->position(), 0); // rewound
  QCOMPARE(media->playbackState(), QMediaPlayer::StoppedState);
  player->PlayBtn->click();
  QTRY_VERIFY(media->position() > 0);
  player->StopBtn->click();
  QCOMPARE(media->playbackState(), QMediaPlayer::StoppedState);
  QCOMPARE(media->position(), 0);
  QVERIFY(!player->Failed());
}

void TestPageObjects::newVideoShowsFirstFrame() {
  Fixture f;
  QString why;
  if (!MediaBackend(f.Write("probe.wav", Wav(100)), why))
    QSKIP(qPrintable(why));
  QFile::copy(DemoMedia("BALL.AVI"), f.root + "BALL.AVI");
  f.Load("<panel name=MEDIAPLAYER type=avi src=ball.avi width=160 height=136>");
  TEmbeddedMediaPlayer *player = f.objects.MediaPlayers(1);
  QVERIFY(player && player->Display());
  QCOMPARE(player->Tag, -1);
  QSignalSpy frames(player->Display()->VideoSink(), &QVideoSink::videoFrameChanged);
  QTRY_COMPARE(player->Tag, 0);
  QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 10000);
  const QVideoFrame frame = frames.last().at(0).value<QVideoFrame>();
  QCOMPARE(frame.size(), QSize(64, 48));
  QCOMPARE(player->Player()->playbackState(), QMediaPlayer::PausedState); // shown, not playing
  QTRY_VERIFY(!player->Display()->Picture().isNull());
  // the frame is painted into the panel, so a printout shows it too
  const QImage shot = f.Panels().value(0)->grab().toImage();
  QCOMPARE(shot.pixelColor(80, 60), player->Display()->Picture().scaled(160, 120).pixelColor(80, 60));
}

void TestPageObjects::printedPanelLooksAsOnScreen() {
  const QString pdfimages = QStandardPaths::findExecutable("pdfimages");
  if (pdfimages.isEmpty())
    QSKIP("pdfimages (poppler-utils of scripts/install-deps) is not installed");
  Fixture f;
  f.Load("<p>Oben</p><panel name=SEARCHPANEL width=220 height=48><p>Unten</p>");
  f.objects.SearchField()->setText("Leuchtturm");
  ThvPanel *panel = f.Panels().value(0);
  const QImage screen = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = f.root + "seite.pdf";
  printer.setOutputFileName(pdf);
  QVERIFY(f.Viewer()->PrintPages(printer, 1, 0) >= 1);
  QProcess extract;
  extract.start(pdfimages, {"-png", pdf, f.root + "bild"});
  QVERIFY(extract.waitForFinished(30000));
  QCOMPARE(extract.exitCode(), 0);

  QImage printed;
  for (const QString &name : QDir(f.root).entryList({"bild-*.png"})) {
    const QImage image(f.root + name);
    if (image.size() == screen.size() && image.format() != QImage::Format_Grayscale8) // not a mask
      printed = image.convertToFormat(QImage::Format_RGB32);
  }
  QVERIFY2(!printed.isNull(), "no picture of the panel's size in the printout");
  // the same picture, allowing for the file's compression
  qint64 difference = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) {
      const QRgb a = screen.pixel(x, y), b = printed.pixel(x, y);
      difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
    }
  QVERIFY2(difference / (screen.width() * screen.height()) < 12, qPrintable(QString::number(difference)));
  // and it is not an empty panel: the field and the button show
  int dark = 0;
  for (int y = 0; y < printed.height(); ++y)
    for (int x = 0; x < printed.width(); ++x)
      dark += qGray(printed.pixel(x, y)) < 100;
  QVERIFY(dark > 50);
}

void TestPageObjects::badInput() {
  Fixture f;
  f.Write("garbage.wav", QByteArray(4096, '\x5a'));
  f.Write("garbage.avi", "RIFF\x10\0\0\0AVI nonsense");
  f.Write("text.gif", "nur Text");
  QDir().mkpath(f.root + "ordner.wav");
  QFile big(f.root + "gross.wav");
  QVERIFY(big.open(QIODevice::WriteOnly));
  QVERIFY(big.resize(qint64(1) << 30)); // sparse: nothing is written
  big.close();

  QByteArray body = "<bgsound src=ordner.wav loop=-1>"
                    "<panel name=SEARCHPANEL width=-50 height=1000000000>"
                    "<panel name=MEDIAPLAYER type=wav src=garbage.wav width=1000000000 height=-3>"
                    "<panel name=MEDIAPLAYER type=avi src=garbage.avi width=0 height=0>"
                    "<panel name=MEDIAPLAYER type=avi src=gross.wav width=99999999999999 height=40>"
                    "<panel name=INTERFACE type=exit src=text.gif width=-1 height=-1>";
  for (int i = 0; i < 200; ++i)
    body += i % 2 ? "<panel name=INTERFACE type=help width=10 height=10>" : "<panel width=5 height=5>";
  body += "<p>Der Text der Seite</p>";
  // 101 INTERFACE panels: 50 fit; the 51st keeps the name INTERFACE, so the
  // page view gives the later ones none
  env->prompts.ExpectMessage();
  f.Load(body);
  QCOMPARE(f.Panels().size(), 205);
  QCOMPARE(env->prompts.shown.size(), 1);
  for (const QString &text : env->prompts.Texts())
    QCOMPARE(text, QString("Bereits 50 Interface-Panels im Einsatz. Maximum überschritten!"));
  QVERIFY(f.Viewer()->Document().Text().contains("Der Text der Seite"));
  QVERIFY(!f.objects.SoundOwner()); // a folder is no sound

  // the broken media files end as empty panels, without a word
  for (int i = 1; i <= 3; ++i) {
    TEmbeddedMediaPlayer *player = f.objects.MediaPlayers(i);
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->Failed(), 15000);
    QTRY_VERIFY(!player->isVisible());
  }
  QCOMPARE(Describe(f.Panels()[4]), QString("Interface1 tag=3 | InterfaceImage1 0x0+0+0 | InterfaceLabel1 'Befehl "
                                            "3' top 2 width 30")); // a negative size is the default size

  // a 1 GB file as background sound: no hang, no message, the next page loads
  f.Load("<bgsound src=gross.wav><p>gross</p>");
  QTRY_VERIFY_WITH_TIMEOUT(
      !f.objects.SoundOwner() || f.objects.MediaPlayer()->mediaStatus() == QMediaPlayer::InvalidMedia, 15000);
  f.Load("<p>weiter</p>");
  QVERIFY(!f.objects.SoundOwner());
  QCOMPARE(f.objects.MediaPlayersInUse(), 0);
  QCOMPARE(f.objects.InterfacePanelsInUse(), 0);
  QCOMPARE(env->prompts.shown.size(), 1);
}

// The demo disc's page shows every kind, with the files the disc brings.
void TestPageObjects::demoDiscPage() {
  Fixture f;
  const QString folder = QStringLiteral(LUMARIX_SOURCE_DIR "/examples/demo-disc/DIZERUZA/");
  QDir::setCurrent(folder); // as after the start page
  f.view.LoadPage(folder + "OBJEKTE.HTM");
  QStringList names;
  for (const ThvPanel *p : f.Panels())
    names << p->Name();
  QCOMPARE(names, QStringList({"SEARCHPANEL", "MEDIAPLAYER1", "MEDIAPLAYER2", "Interface1", "Interface2", "Interface3",
                               "Interface4", "Interface5", "Interface6", "Interface7", "Interface8", "Interface9"}));
  QVERIFY(f.objects.SearchField());
  for (int i = 1; i <= 5; ++i)
    QCOMPARE(f.objects.InterfaceImages(i)->size(), QSize(32, 32));
  for (int i = 6; i <= 9; ++i)
    QCOMPARE(f.objects.InterfaceImages(i)->size(), QSize(0, 0));
  QVERIFY(env->prompts.shown.isEmpty());
  if (!MediaBackendAvailable())
    QSKIP("no media backend: the players stay empty (scripts/install-deps installs GStreamer's plug-ins)");
  QVERIFY(f.objects.MediaPlayers(1)->isVisible() && f.objects.MediaPlayers(1)->Display());
  QVERIFY(f.objects.MediaPlayers(2)->isVisible() && !f.objects.MediaPlayers(2)->Display());
  QCOMPARE(f.objects.SoundOwner(), f.Viewer());
  for (int i = 1; i <= 2; ++i)
    QTRY_VERIFY_WITH_TIMEOUT(f.objects.MediaPlayers(i)->PlayBtn->isEnabled(), 10000);
  QVERIFY(!f.objects.MediaPlayers(1)->Failed() && !f.objects.MediaPlayers(2)->Failed());
}

// What the screen shows after scrolling (the window's backing store) is what
// painting the page afresh gives: no copies of panels left behind.
void TestPageObjects::scrolledPageShowsItsPanels() {
  Fixture f;
  f.Write("bild.png", Png(32, 24));
  QByteArray body;
  for (int i = 0; i < 12; ++i)
    body += "<p>Absatz " + QByteArray::number(i) +
            "</p><panel name=INTERFACE type=next src=bild.png width=120 height=50><panel name=SEARCHPANEL "
            "width=220 height=48>";
  f.Load(body);
  QVERIFY(QTest::qWaitForWindowExposed(&f.view));
  THTMLViewer *viewer = f.Viewer();
  for (int step = 1; step <= 6; ++step) {
    viewer->SetPosition(step * 37);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QImage screen = f.view.screen()->grabWindow(f.view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = f.view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen.size(), fresh.size());
    QVERIFY2(screen == fresh, qPrintable(QString("after scrolling to %1").arg(step * 37)));
  }
}

QTEST_MAIN(TestPageObjects)
#include "tst_pageobjects.moc"
