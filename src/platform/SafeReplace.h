#pragma once
// Replacing a file's contents so that nothing is lost: the new bytes go to a
// temporary file in the same folder, written and flushed to disc, and only
// then take the old file's place (with its permissions; a link stays a link
// and its target is replaced).

#include <QByteArray>
#include <QString>

// Throws EInOutError: 5 when the file may not be written or the rename
// fails (the new bytes then stay under the temporary name), 3 for a missing
// folder, 101 when the bytes could not be written (the old file is left as
// it was). trashOld: the old file goes to the desktop's trash first.
void ReplaceFileSafely(const QString &path, const QByteArray &bytes, bool trashOld);
