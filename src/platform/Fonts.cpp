#include "Fonts.h"

#include <QFileInfo>
#include <QFontDatabase>

void RegisterBundledFonts() {
  static bool done = false;
  if (done)
    return;
  done = true;
  for (const char *file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf",
                           "/usr/share/wine/fonts/ms_sans_serif.ttf"}) {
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
