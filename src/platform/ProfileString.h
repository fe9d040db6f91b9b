#pragma once
// Our reader in place of GetPrivateProfileStringA: section and key names
// without regard to letter case, the value after the first "=" without the
// blanks around it, at most 254 characters, Windows-1252. A missing file,
// section or key gives the default; a key present with nothing after "="
// gives the empty value.

#include <QString>

constexpr int ProfileValueMaxLength = 254;

QString ReadProfileString(const QString &section, const QString &key, const QString &defaultValue,
                          const QString &fileName);
