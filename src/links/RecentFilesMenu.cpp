#include "RecentFilesMenu.h"

#include "StoreSaver.h"
#include "platform/UserStore.h"

#include <QAction>
#include <QMenu>

RecentFilesMenu::RecentFilesMenu(StoreSaver &storeSaver, QObject *parent) : QObject(parent), saver(storeSaver) {
  const std::unique_ptr<QSettings> store = OpenUserStore();
  list.Read(*store);
}

RecentFilesMenu::~RecentFilesMenu() {
  if (menu)
    menu->clear();
}

void RecentFilesMenu::Attach(QMenu *target, std::function<void(const QString &)> onChosen) {
  if (menu && menu != target)
    menu->clear();
  menu = target;
  chosen = std::move(onChosen);
  RebuildMenu();
}

void RecentFilesMenu::Add(const QString &file) {
  list.Add(file);
  RebuildMenu();
  Save();
}

bool RecentFilesMenu::Save() {
  return saver.Save([this](QSettings &store) { list.Write(store); });
}

void RecentFilesMenu::RebuildMenu() {
  if (!menu)
    return;
  menu->clear();
  const QFontMetrics metrics(menu->font());
  const QStringList &files = list.Files();
  for (qsizetype i = 0; i < files.size(); ++i) {
    QAction *item = menu->addAction(RecentFiles::Caption(int(i), files[i], metrics));
    const QString file = files[i];
    // Choosing keeps the entry where it is.
    connect(item, &QAction::triggered, this, [this, file] {
      if (chosen)
        chosen(file);
    });
  }
}
