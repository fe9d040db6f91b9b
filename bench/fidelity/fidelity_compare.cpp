// Side-by-side picture of two renderings and the share of differing pixels.
// Usage: fidelity_compare OURS.png CHROMIUM.png SIDE.png  -> prints the difference in percent
//        fidelity_compare --length PAGE.png                -> prints the last row with ink + 1

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

// The length of a page in a picture: below its last row that differs from the
// background (the colour of the bottom left corner) there is only margin.
static int InkLength(const QImage &img) {
  const QRgb background = img.pixel(0, img.height() - 1);
  for (int y = img.height() - 1; y >= 0; --y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != background)
        return y + 1;
  return 0;
}

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--length") {
    QImage img(QString::fromLocal8Bit(argv[2]));
    if (img.isNull())
      return 1;
    std::printf("%d\n", InkLength(img.convertToFormat(QImage::Format_RGB32)));
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: fidelity_compare OURS.png CHROMIUM.png SIDE.png\n");
    return 2;
  }
  QImage a(QString::fromLocal8Bit(argv[1])), b(QString::fromLocal8Bit(argv[2]));
  if (a.isNull() || b.isNull())
    return 1;
  a = a.convertToFormat(QImage::Format_RGB32);
  b = b.convertToFormat(QImage::Format_RGB32);
  // Compare the common area; the part only one of them has counts as different.
  const int w = qMax(a.width(), b.width()), h = qMin(qMax(a.height(), b.height()), 2000);
  long differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool inA = x < a.width() && y < a.height(), inB = x < b.width() && y < b.height();
      QRgb pa = inA ? a.pixel(x, y) : qRgb(255, 255, 255), pb = inB ? b.pixel(x, y) : qRgb(255, 255, 255);
      if (std::abs(qRed(pa) - qRed(pb)) > 48 || std::abs(qGreen(pa) - qGreen(pb)) > 48 ||
          std::abs(qBlue(pa) - qBlue(pb)) > 48)
        ++differing;
    }
  QImage side(a.width() + b.width() + 8, h, QImage::Format_RGB32);
  side.fill(Qt::red);
  {
    QPainter p(&side);
    p.drawImage(0, 0, a);
    p.drawImage(a.width() + 8, 0, b);
  }
  side.save(QString::fromLocal8Bit(argv[3]));
  std::printf("%.2f\n", 100.0 * double(differing) / double(qMax(1, w * h)));
  return 0;
}
