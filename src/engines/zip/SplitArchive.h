#pragma once
// Split archives (name.z01, name.z02, ..., name.zip): the parts, laid end to
// end, are handed to libzip as one archive whose central directory has been
// rewritten with offsets counted from the start of the first part.

#include <QList>
#include <QString>
#include <cstdint>
#include <vector>
#include <zip.h>

namespace SplitArchive {

// True when the archive's end record names a disk after the first.
bool IsSplit(const QString &zipPath);

// Opens the split archive for reading. A missing part is asked for through
// the prompts (its folder); cancelling that, or a damaged directory, raises a
// LumarixError.
// flags, when given, receives each entry's general purpose flags in directory order.
zip_t *Open(const QString &zipPath, QList<uint16_t> *flags = nullptr);

// The general purpose flags of each entry of a one-part archive, in directory
// order (libzip does not report them; Implode needs bits 1 and 2).
QList<uint16_t> GeneralFlags(const QString &zipPath);

// True when two entries of a one-part archive share bytes in the file: the
// shape of the small archives that unpack to terabytes. offsets, when
// given, receives each entry's local header offset in directory order.
bool EntriesOverlap(const QString &zipPath, std::vector<uint64_t> *offsets = nullptr);

} // namespace SplitArchive
