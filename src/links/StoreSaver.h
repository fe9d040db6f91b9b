#pragma once
// Writes the bookmarks and the recent files into the user store after every
// change. A store that cannot be written is reported once a run; the lists
// stay in memory and are tried again with the next change.

#include <QString>
#include <functional>

class QSettings;

class StoreSaver {
public:
  bool Save(const std::function<void(QSettings &)> &write);
  bool Failed() const { return failed; }

  static QString FailureText(const QString &location);

private:
  bool failed = false;
  bool reported = false;
};
