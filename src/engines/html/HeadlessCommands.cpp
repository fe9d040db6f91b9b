#include "engines/html/HeadlessCommands.h"

#include "engines/html/FrameSetRender.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Output.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cstdio>

PageViewDefaults MainViewDefaults() {
  PageViewDefaults d;
  d.DefFontName = QStringLiteral("Tahoma");
  d.DefFontSize = 10;
  d.DefBackground = QColor(Qt::white);
  d.DefOverLinkColor = QColor(0, 0, 0x80);
  d.MarginWidth = 2;
  d.MarginHeight = 8;
  d.OverLinksActive = true;
  d.PrintTableBackground = true;
  d.PrintMarginLeft = d.PrintMarginRight = d.PrintMarginTop = d.PrintMarginBottom = 1.5;
  return d;
}

namespace {

void Fail(const QString &message) { std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData()); }

// Splits "FILE [--width N] --out PNG" style arguments.
bool Parse(const QStringList &args, const QString &command, QString &file, int &width, QString &out,
           int *height = nullptr, int *top = nullptr) {
  int at = args.indexOf(command);
  QStringList rest = at >= 0 ? args.mid(at + 1) : args;
  for (int i = 0; i < rest.size(); ++i) {
    const QString &a = rest[i];
    if (a == QLatin1String("--width") && i + 1 < rest.size()) {
      bool ok = false;
      width = rest[++i].toInt(&ok);
      if (!ok || width < 1 || width > 20000)
        return false;
    } else if (a == QLatin1String("--height") && height && i + 1 < rest.size()) {
      bool ok = false;
      *height = rest[++i].toInt(&ok);
      if (!ok || *height < 1 || *height > 32000)
        return false;
    } else if (a == QLatin1String("--top") && top && i + 1 < rest.size()) {
      bool ok = false;
      *top = rest[++i].toInt(&ok);
      if (!ok || *top < 0)
        return false;
    } else if (a == QLatin1String("--out") && i + 1 < rest.size()) {
      out = rest[++i];
    } else if (file.isEmpty()) {
      file = a;
    } else {
      return false;
    }
  }
  return !file.isEmpty();
}

// A relative page not found from the current folder is looked up below the
// disc's root (--disc DIR), where authors mean it.
QString LocatePage(const QString &page) {
  const int hash = page.indexOf(QLatin1Char('#'));
  const QString path = hash > 0 ? page.left(hash) : page;
  if (QDir::isAbsolutePath(path) || Files::FileExists(path))
    return page;
  const QString below = Files::ProgramFolder() + page;
  return Files::FileExists(hash > 0 ? below.left(below.size() - (page.size() - hash)) : below) ? below : page;
}

} // namespace

QImage RenderPagePart(HtmlDocument &doc, int width, int top, int height, QString &cut) {
  doc.Layout(width);
  const int pageWidth = doc.Width(), pageHeight = doc.Height();
  const int w = qMax(width, qMin(pageWidth, MaxPictureWidth));
  const int wanted = height > 0 ? height : qMax(1, pageHeight - top);
  // The bounds of a picture: no side beyond 32,000 px and at most 256 MB.
  const int h = qMin(qMin(wanted, MaxPictureHeight), qMax(1, 64 * 1024 * 1024 / qMax(1, w)));
  cut.clear();
  if (h < wanted)
    cut = QStringLiteral("the picture shows the first %1 of %2 pixels%3 (--top Y --height N shows another part)")
              .arg(h)
              .arg(height > 0 ? wanted : pageHeight)
              .arg(top > 0 ? QStringLiteral(" from %1 down").arg(top) : QString());
  if (pageWidth > w)
    cut += QStringLiteral("%1the picture shows the first %2 of %3 pixels in width")
               .arg(cut.isEmpty() ? QString() : QStringLiteral("\n"))
               .arg(w)
               .arg(pageWidth);
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(doc.Defaults().DefBackground);
  QPainter p(&img);
  doc.Paint(p, QRect(0, top, w, h), QPoint(0, -top));
  p.end();
  return img;
}

int RunRenderCommand(const QStringList &args, const PageViewDefaults &defaults) {
  QString file, out;
  int width = 1024, height = 0, top = 0;
  if (!Parse(args, QStringLiteral("--render"), file, width, out, &height, &top) || out.isEmpty()) {
    Fail(QStringLiteral("usage: lumarix --render FILE [--width N] [--top Y] [--height N] --out FILE.png"));
    return 2;
  }
  file = LocatePage(file);
  const int hash = file.indexOf(QLatin1Char('#'));
  const QString page = hash > 0 ? file.left(hash) : file;
  QImage img;
  if (IsFramesetFile(page)) {
    // A frame set has no height of its own: a 4:3 screen, every frame in its place, borders as in the main view.
    img = RenderFramesetToImage(page, width, height > 0 ? height : width * 3 / 4, defaults, true);
    if (img.isNull()) {
      Fail(QStringLiteral("Can't locate file: ") + page);
      return 1;
    }
  } else {
    HtmlDocument doc;
    doc.Defaults() = defaults;
    try {
      doc.LoadFile(page);
    } catch (const LumarixError &e) {
      Fail(e.Message());
      return 1;
    }
    QString cut;
    img = RenderPagePart(doc, width, top, height, cut);
    if (!cut.isEmpty())
      Fail(cut);
  }
  QString reason;
  if (img.isNull() || !WriteOutputFile(
                          out, [&](QIODevice &d) { return img.save(&d, "PNG"); }, &reason)) {
    Fail(QStringLiteral("cannot write %1: %2").arg(out, img.isNull() ? QStringLiteral("no picture") : reason));
    return 1;
  }
  return 0;
}

int RunTextCommand(const QStringList &args, const PageViewDefaults &defaults) {
  QString file, out;
  int width = 1024;
  if (!Parse(args, QStringLiteral("--text"), file, width, out)) {
    Fail(QStringLiteral("usage: lumarix --text FILE"));
    return 2;
  }
  file = LocatePage(file);
  HtmlDocument doc;
  doc.Defaults() = defaults;
  try {
    doc.LoadFile(file);
  } catch (const LumarixError &e) {
    Fail(e.Message());
    return 1;
  }
  doc.Layout(width);
  QByteArray text = doc.Text().toUtf8();
  text += '\n';
  QString reason;
  if (!out.isEmpty()) {
    if (!WriteOutputFile(
            out, [&](QIODevice &d) { return d.write(text) == text.size(); }, &reason)) {
      Fail(QStringLiteral("cannot write %1: %2").arg(out, reason));
      return 1;
    }
    return 0;
  }
  if (!WriteStandardOutput(text, &reason)) {
    Fail(QStringLiteral("cannot write standard output: ") + reason);
    return 1;
  }
  return 0;
}
