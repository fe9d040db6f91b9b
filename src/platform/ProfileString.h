#pragma once
// Our reader in place of GetPrivateProfileStringA: section and key names
// without regard to letter case, the value after the first "=" without the
// blanks around it, at most 254 characters, Windows-1252. A missing file,
// section or key gives the default; a key present with nothing after "="
// gives the empty value. A UTF-8 byte-order mark makes the file UTF-8.

#include <QString>

constexpr int ProfileValueMaxLength = 254;

QString ReadProfileString(const QString &section, const QString &key, const QString &defaultValue,
                          const QString &fileName);

// While one lives on this thread, the file ReadProfileString reads is read
// once and kept: a disc's settings are read key by key, and reading a big
// file again for each key took half a minute.
class ProfileReadScope {
public:
  ProfileReadScope();
  ~ProfileReadScope();
  ProfileReadScope(const ProfileReadScope &) = delete;
  ProfileReadScope &operator=(const ProfileReadScope &) = delete;
};
