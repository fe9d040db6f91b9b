#include "ProgramStart.h"

#include "About.h"
#include "Config.h"
#include "Main.h"

#include <QApplication>
#include <QTimer>

int RunProgramWindows(const QStringList &args) {
  QApplication::setApplicationName(QStringLiteral("Lumarix")); // replaced by the main window's creation

  TMainForm main(args);
  auto *about = new TAboutBox(&main);
  main.SetAboutBox(about);
  auto *config = new TConfigForm(&main);
  main.SetConfigForm(config);
  // Behind them, in this order, come the windows of the other subsystems:
  // the extraction options dialog, the source editor and its prompt dialog,
  // the quick search window, the scan-search progress window and the index
  // builder. The extraction dialog itself is made per use.

  main.show();
  main.activateWindow();
  // Without a window manager nothing activates the window; the first
  // activation must still happen once.
  QTimer::singleShot(0, &main, [&main] { main.FormActivate(); });
  return QApplication::exec();
}
