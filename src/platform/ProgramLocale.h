#pragma once
// The program speaks German. Where the user's locale says nothing (C or
// POSIX, as on servers and in containers), its dates, times and numbers are
// German too, in its own texts and in Qt's standard dialogs alike.

#include <QByteArray>

// The locale to give Qt instead of the one the environment names, or empty to
// keep it: LC_ALL, else LC_TIME, else LANG decides, as the C library does.
QByteArray LocaleOverride(const QByteArray &lcAll, const QByteArray &lcTime, const QByteArray &lang);

// Around the application object's construction: Qt reads the locale from the
// environment once, so the override is set before and the environment is
// restored after, and programs the user starts see their own locale. The C
// library keeps "C" number formats, which the page engine's parsing needs.
class ProgramLocaleScope {
public:
  ProgramLocaleScope();
  // Call once the application object exists.
  void ApplicationCreated();

private:
  bool overridden = false;
  bool hadLcAll = false;
  QByteArray oldLcAll;
};
