#pragma once
#include <QString>

// True when the path lies on an optical disc (iso9660 or udf file system, or a
// /dev/sr* device). Tests may force the answer.
bool IsCdromDrive(const QString &path);
void SetCdromOverride(int forced); // -1: ask the system, 0: never, 1: always
