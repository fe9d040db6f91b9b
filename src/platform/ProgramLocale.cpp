#include "platform/ProgramLocale.h"

#include <QLocale>
#include <clocale>

namespace {

bool SaysNothing(const QByteArray &name) {
  const int dot = name.indexOf('.');
  const QByteArray base = dot < 0 ? name : name.left(dot); // "C.UTF-8" is C as well
  return name.isEmpty() || base == "C" || base == "POSIX";
}

} // namespace

QByteArray LocaleOverride(const QByteArray &lcAll, const QByteArray &lcTime, const QByteArray &lang) {
  const QByteArray &decides = !lcAll.isEmpty() ? lcAll : !lcTime.isEmpty() ? lcTime : lang;
  return SaysNothing(decides) ? QByteArrayLiteral("de_DE.UTF-8") : QByteArray();
}

ProgramLocaleScope::ProgramLocaleScope() {
  hadLcAll = qEnvironmentVariableIsSet("LC_ALL");
  oldLcAll = qgetenv("LC_ALL");
  const QByteArray locale = LocaleOverride(oldLcAll, qgetenv("LC_TIME"), qgetenv("LANG"));
  if (locale.isEmpty())
    return;
  overridden = true;
  qputenv("LC_ALL", locale);
}

void ProgramLocaleScope::ApplicationCreated() {
  std::setlocale(LC_NUMERIC, "C");
  if (!overridden)
    return;
  (void)QLocale::system(); // read while the override stands
  if (hadLcAll)
    qputenv("LC_ALL", oldLcAll);
  else
    qunsetenv("LC_ALL");
  overridden = false;
}
