// Driver for --render / --text without the rest of the program.
#include "engines/html/HeadlessCommands.h"
#include <QApplication>
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QStringList a = app.arguments().mid(1);
  if (a.value(0) == "--text")
    return RunTextCommand(a);
  return RunRenderCommand(a);
}
