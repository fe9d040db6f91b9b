// Program start: the application object, translations, the forms in their order.
#include <QApplication>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Lumarix"));
  return 0;
}
