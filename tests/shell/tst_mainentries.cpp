// Every entry of the main window - menus, tool bar, context menu, shortcut
// actions and tool buttons - either is disabled or does something one can
// see when chosen: a service is called, a prompt or window comes up, a
// program starts, a page loads, or the window's or the view's state changes.
// Each entry is chosen in a freshly made window, with every service offered
// and with none.
#include "TestSupport.h"
#include "engines/html/TFrameViewer.h"
#include "links/Global.h"
#include "platform/Files.h"
#include "shell/About.h"
#include "shell/Config.h"
#include "shell/ElidedLabel.h"
#include "shell/Main.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

// Offers every service and notes each call.
class RecordingServices final : public MainServices {
public:
  QStringList calls;
  bool Offers(Service) const override { return true; }
  void EditSource() override { calls << QStringLiteral("EditSource"); }
  void EditFrame() override { calls << QStringLiteral("EditFrame"); }
  void Print() override { calls << QStringLiteral("Print"); }
  void PrinterSetup() override { calls << QStringLiteral("PrinterSetup"); }
  void Preview() override { calls << QStringLiteral("Preview"); }
  void AddToBookmarks() override { calls << QStringLiteral("AddToBookmarks"); }
  void SaveBookmarks() override { calls << QStringLiteral("SaveBookmarks"); }
  void FileOpened(const QString &) override { calls << QStringLiteral("FileOpened"); }
  void ToggleQuickSearch() override { calls << QStringLiteral("ToggleQuickSearch"); }
  bool CreateIndex() override {
    calls << QStringLiteral("CreateIndex");
    return true;
  }
  void SaveSearchResult() override { calls << QStringLiteral("SaveSearchResult"); }
  void ShowExtractionDialog(QWidget *) override { calls << QStringLiteral("ShowExtractionDialog"); }
  void SetIdleHandler(bool) override {} // follows every page load, which the walk sees anyway
  void WindowClosed() override { calls << QStringLiteral("WindowClosed"); }
};

QByteArray Page(const QString &title, const QString &body) {
  return (QStringLiteral("<html><head><title>") + title + QStringLiteral("</title></head><body>") + body +
          QStringLiteral("</body></html>"))
      .toLatin1();
}

// A disc with everything the window can show: help page, plug-in, complete
// index, bookmark panel open; authoring mode shows the author's entries.
struct Disc {
  QTemporaryDir dir;
  QString root;
  Disc() : root(dir.path() + QStringLiteral("/")) {
    Files::SetProgramFolderOverride(root);
    const QString text = QStringLiteral("<p>Ein Absatz mit Text.</p><p><a href=\"zwei.htm\">Verweis</a></p>");
    WriteFixture(root, QStringLiteral("DIZERUZA/DIZERUZA.HTM"), Page(QStringLiteral("Eins"), text));
    WriteFixture(root, QStringLiteral("DIZERUZA/zwei.htm"), Page(QStringLiteral("Zwei"), text));
    WriteFixture(root, QStringLiteral("DIZERUZA/drei.htm"), Page(QStringLiteral("Drei"), text));
    WriteFixture(root, QStringLiteral("DIZERUZA/STDHTML/HELP.HTM"), Page(QStringLiteral("Hilfe"), text));
    WriteFixture(root, QStringLiteral("DIZERUZA/DIZERUZA.INI"), "[DizeRUZA]\nShowBookmarks=YES\n");
    WriteFixture(root, QStringLiteral("PLUGIN32/PLUGIN32.TXT"), "VIEWER|Betrachter|.XYZ\r\n");
    WriteFixture(root, QStringLiteral("PLUGIN32/VIEWER/VIEWER"), "#!/bin/sh\n");
    for (const char *file : {"Link.iDB", "Keyword.iDB", "File.iDB"})
      WriteFixture(root, QStringLiteral("Index/") + QLatin1String(file), "x");
  }
  ~Disc() { Files::SetProgramFolderOverride(QString()); }
};

struct Entry {
  enum class Kind { Action, Menu, Button };
  Kind kind = Kind::Action;
  QString name;
  QAction *action = nullptr;
  QMenu *menu = nullptr;
  QToolButton *button = nullptr;
  bool popup = false;    // in the context menu, which sets its entries' states as it opens
  bool reachable = true; // shown, in a shown menu
};

QString NameOf(const TMainForm &form, QAction *a) {
  if (!a->objectName().isEmpty())
    return a->objectName();
  if (a->menu() && a->parent() == a->menu() && !a->menu()->objectName().isEmpty())
    return a->menu()->objectName();
  if (const int i = form.HistoryItems.indexOf(a); i >= 0)
    return QStringLiteral("HistoryItem %1").arg(i);
  if (!a->shortcut().isEmpty())
    return a->shortcut().toString();
  return a->text();
}

// The entries in the order the user meets them; each once.
QList<Entry> Entries(TMainForm &form) {
  QList<Entry> out;
  QSet<QAction *> seen;
  std::function<void(QMenu *, bool, bool)> walk;
  const auto add = [&](QAction *a, bool popup, bool reachable) {
    if (a->isSeparator() || seen.contains(a))
      return;
    seen.insert(a);
    // A submenu's own entry, not a button with a drop-down (OpenBtn).
    const bool submenu = a->menu() && a->parent() == a->menu();
    Entry e;
    e.kind = submenu ? Entry::Kind::Menu : Entry::Kind::Action;
    e.name = NameOf(form, a);
    e.action = a;
    e.menu = submenu ? a->menu() : nullptr;
    e.popup = popup;
    e.reachable = reachable && a->isVisible();
    out << e;
    if (submenu)
      walk(a->menu(), popup, e.reachable);
  };
  walk = [&](QMenu *menu, bool popup, bool reachable) {
    for (QAction *a : menu->actions())
      add(a, popup, reachable);
  };
  for (QAction *a : form.menuBar()->actions())
    add(a, false, !form.menuBar()->isHidden());
  walk(form.FramePopup, true, true);
  for (QAction *a : form.ToolBar->actions())
    add(a, false, !form.ToolBar->isHidden());
  if (QMenu *dropDown = form.OpenBtn->menu()) {
    Entry e;
    e.kind = Entry::Kind::Menu;
    e.name = dropDown == form.mruPopup ? QStringLiteral("mruPopup") : QStringLiteral("OpenBtn drop-down");
    e.menu = dropDown;
    e.reachable = form.OpenBtn->isVisible();
    out << e;
    walk(dropDown, false, e.reachable);
  }
  for (QAction *a : form.actions())
    add(a, false, true); // shortcuts of the window
  for (QToolButton *b : form.findChildren<QToolButton *>()) {
    if (b->window() != &form || (b->defaultAction() && seen.contains(b->defaultAction())))
      continue;
    Entry e;
    e.kind = Entry::Kind::Button;
    e.name = b->objectName().isEmpty() ? QStringLiteral("tool button %1").arg(b->toolTip()) : b->objectName();
    e.button = b;
    e.reachable = b->isVisibleTo(&form);
    out << e;
  }
  return out;
}

bool Enabled(const Entry &e) {
  if (e.button)
    return e.button->isEnabled();
  if (e.action)
    return e.action->isEnabled();
  return e.menu->isEnabled();
}

bool HasShownEntry(const QMenu *menu) {
  for (const QAction *a : menu->actions())
    if (!a->isSeparator() && a->isVisible())
      return true;
  return false;
}

// What one can see of the window, the view and the desktop. The chosen
// entry's own check mark does not count: a mark that only turns itself over
// is no effect.
QStringList Observe(TMainForm &form, const QList<Entry> &entries, const QAction *chosen) {
  QStringList state;
  state << form.windowTitle() << QString::number(form.isVisible()) << QString::number(int(form.windowState()))
        << QString::number(form.width()) + 'x' + QString::number(form.height()) << QString::number(form.FullScreen())
        << QString::number(form.menuBar()->isHidden()) << QString::number(form.MyControlBar->isHidden())
        << QString::number(form.StatusPanel->isHidden()) << QString::number(form.ToolBar->isHidden())
        << QString::number(form.FavPanel->isHidden()) << form.StatusWord->text() << form.StatusMessage->text();
  TFrameViewer *view = form.HTMLFrame;
  state << view->PageFile() << view->PageTitle() << QString::number(view->HistoryPosition())
        << view->HistoryFiles().join('|') << QString::number(view->ViewImages()) << QString::number(view->fvOptions())
        << QString::number(view->SelectionLength()) << QString::number(view->Dithering())
        << QString::number(view->Zoom());
  state << QApplication::clipboard()->text();
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible())
      state << QString::fromLatin1(w->metaObject()->className()) + ':' + w->objectName();
  for (const Entry &e : entries)
    if (e.action)
      state << e.name + QStringLiteral(" %1%2%3")
                            .arg(e.action->isEnabled())
                            .arg(e.action->isVisible())
                            .arg(e.action != chosen && e.action->isChecked());
  return state;
}

// Entries whose effect is none the walk could see, and why; they are still
// chosen, and must show nothing, so that the table stays true.
const QHash<QString, QString> &WithoutVisibleEffect() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("mnuDither"),
       QStringLiteral("images are dithered only on displays of 256 colours; here the mark stays off")},
      {QStringLiteral("HistoryItem 1"), QStringLiteral("the entry of the page shown: choosing it keeps that page")},
      {QStringLiteral("mruPopup"), QStringLiteral("the drop-down lists the files opened with Open; none yet")},
  };
  return table;
}

// A window as the program start makes it, shown on the second of three
// pages, zoomed, with a word selected, the mouse over a link and the
// clipboard set.
struct Window {
  TestEnvironment env;
  std::unique_ptr<TMainForm> form;
  RecordingServices services;
  int loads = 0;

  explicit Window(bool offered) {
    env.prompts.OnUnexpected = [](const QString &) {}; // every prompt counts; none is answered
    form = std::make_unique<TMainForm>(QStringList());
    form->SetAboutBox(new TAboutBox(form.get()));
    form->SetConfigForm(new TConfigForm(form.get()));
    if (offered)
      form->SetServices(&services);
    const auto processing = form->HTMLFrame->OnProcessing;
    form->HTMLFrame->OnProcessing = [this, processing](QObject *sender, bool on) {
      loads += on;
      processing(sender, on);
    };
    form->show();
    form->FormActivate();
    const QString folder = Files::ExtractFilePath(form->HTMLFrame->PageFile());
    form->OpenPage(folder + QStringLiteral("zwei.htm"));
    form->OpenPage(folder + QStringLiteral("drei.htm"));
    form->PrevBtn1Click();
    form->HTMLFrame->SetZoom(125); // so that each zoom key has somewhere to go
    form->HTMLFrame->FindText(QStringLiteral("Absatz"), false);
    ResultPage = form->HTMLFrame->FocusedViewer()->ViewerFile(); // the view shows a search result
    form->HTMLFrameHotSpotTargetCovered(QString(), QStringLiteral("drei.htm"));
    QApplication::clipboard()->setText(QStringLiteral("vorher"));
  }
  ~Window() {
    form->SetServices(nullptr);
    form.reset();
    ResultPage.clear();
    LinkPath.clear();
  }
  // Everything that happened besides the state: calls, prompts, starts, windows, loads.
  QList<qsizetype> Counters(int modals) const {
    return {services.calls.size(),
            env.prompts.shown.size(),
            env.launcher.starts.size(),
            env.launcher.opened.size(),
            modals,
            loads};
  }
};

} // namespace

class TestMainEntries : public QObject {
  Q_OBJECT
private slots:
  void init() {
    savedFolder = QDir::currentPath();
    TMainForm::SetAuthoringOverride(1);
    TMainForm::SetScreenSizeOverride(QSize(1280, 1024));
  }
  void cleanup() {
    TMainForm::SetAuthoringOverride(-1);
    TMainForm::SetScreenSizeOverride(QSize());
    QDir::setCurrent(savedFolder);
  }

  void everyEnabledEntryDoesSomething_data() {
    QTest::addColumn<bool>("offered");
    QTest::newRow("every service offered") << true;
    QTest::newRow("no service offered") << false;
  }
  void everyEnabledEntryDoesSomething() {
    QFETCH(bool, offered);
    Disc disc;
    QStringList chosen, hidden, disabled, dead;
    for (int i = 0;; ++i) {
      Window w(offered);
      TMainForm &form = *w.form;
      QList<Entry> entries = Entries(form);
      if (i >= entries.size())
        break;
      Entry e = entries[i];
      if (!e.reachable) {
        hidden << e.name;
        continue;
      }
      if (e.popup)
        form.FramePopupPopup(); // the context menu opens
      if (!Enabled(e)) {
        disabled << e.name;
        continue;
      }
      const bool table = WithoutVisibleEffect().contains(e.name);
      if (e.kind == Entry::Kind::Menu) {
        // A menu's effect is to open; it must have something to offer.
        if (HasShownEntry(e.menu) == table)
          dead << e.name;
        chosen << e.name;
        continue;
      }
      const QStringList before = Observe(form, entries, e.action);
      int modals = 0;
      const QList<qsizetype> counted = w.Counters(0);
      QTimer closer; // a modal window that comes up is noted and closed
      closer.setInterval(0);
      connect(&closer, &QTimer::timeout, [&modals] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
          ++modals;
          modal->close();
        }
      });
      closer.start();
      if (e.button)
        e.button->click();
      else
        e.action->trigger();
      closer.stop();
      const bool effect = w.Counters(modals) != counted || Observe(form, entries, e.action) != before;
      if (effect == table)
        dead << e.name + (table ? QStringLiteral(" (listed as without effect, but had one)") : QString());
      chosen << e.name;
    }
    QVERIFY2(dead.isEmpty(), qPrintable(QStringLiteral("enabled, no effect: ") + dead.join(QStringLiteral(", "))));
    // Only the plug-in menu's hidden template, the history's unused places and
    // Qt's overflow buttons (shown when a bar is too narrow) are out of reach.
    hidden.removeAll(QStringLiteral("Tool0Item"));
    hidden.removeAll(QStringLiteral("qt_toolbar_ext_button"));
    hidden.removeAll(QStringLiteral("qt_menubar_ext_button"));
    for (int i = 3; i < 15; ++i)
      hidden.removeAll(QStringLiteral("HistoryItem %1").arg(i));
    QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("hidden: ") + hidden.join(QStringLiteral(", "))));
    // The walk reached the entries of every kind.
    for (const char *name :
         {"mnuFileOpen", "mnuEditCopy", "Betrachter", "mnuWindow640", "mnuHelpAbout", "mnuExec", "mnuHistory",
          "HistoryItem 0", "Alt+Right", "OpenBtn", "NextBtn", "CloseFavBtn", "mnuFullscreen2"})
      QVERIFY2(chosen.contains(QLatin1String(name)), name);
    const QStringList services = {"mnuPrint",      "Druckereinrichten1", "mnuFilePreview", "mnuCreateIndex",
                                  "PrintBtn",      "PreviewBtn",         "IndexBtn",       "mnuShowIndex",
                                  "mnuSourceEdit", "mnuAddtoFavorite",   "mnuSaveSearch",  "mruPopup"};
    for (const QString &name : services)
      QVERIFY2((offered ? chosen : disabled).contains(name), qPrintable(name));
  }

private:
  QString savedFolder;
};

QTEST_MAIN(TestMainEntries)
#include "tst_mainentries.moc"
