// The --unzip author command on its own, for the benchmark.
#include "UNZIP/UnzipCommand.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  return RunUnzipCommand(app.arguments().mid(1));
}
