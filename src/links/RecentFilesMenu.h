#pragma once
// The recent-files list behind the drop-down menu of OpenBtn: read from the
// user store when the main window is made, written after every change and at
// the end of the run.

#include "RecentFiles.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QMenu;
class StoreSaver;

class RecentFilesMenu : public QObject {
  Q_OBJECT
public:
  explicit RecentFilesMenu(StoreSaver &saver, QObject *parent = nullptr);
  ~RecentFilesMenu() override;

  // The menu that shows the entries (not owned) and what choosing one does.
  void Attach(QMenu *menu, std::function<void(const QString &)> chosen);
  // Open opened this file: it goes to the top, and the list is written.
  void Add(const QString &file);
  bool Save();
  const RecentFiles &List() const { return list; }

private:
  void RebuildMenu();

  StoreSaver &saver;
  RecentFiles list;
  QPointer<QMenu> menu;
  std::function<void(const QString &)> chosen;
};
