#include "Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>

void RegisterBundledFonts() {
  static bool done = false;
  if (done)
    return;
  done = true;
  // Not tahomabd.ttf: it holds the regular outlines with the wider advances
  // of a bold face (a gap after every "/" and "\"); Qt's emboldening of the
  // regular face draws bold with advances that fit the glyphs.
  for (const char *file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/ms_sans_serif.ttf"}) {
    const QString path = QString::fromLatin1(file);
    if (QFileInfo::exists(path))
      QFontDatabase::addApplicationFont(path);
  }
}

bool IsFontInstalled(const QString &family) {
  for (const QString &installed : QFontDatabase::families())
    if (installed.compare(family, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}
