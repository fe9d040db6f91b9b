#pragma once
// The author command: lumarix --unzip ARCHIVE [--to DIR] [--password PW]
// lists the archive (without --to) or extracts it into DIR with the same
// engine and safety rules as the dialog. One line per entry and a summary;
// exit status 1 when the archive cannot be read or any entry failed, 2 on a
// usage error.

#include <QStringList>

class QTextStream;

// args: the program's arguments after its name (--disc already consumed).
int RunUnzipCommand(const QStringList &args);
int RunUnzipCommand(const QStringList &args, QTextStream &out, QTextStream &err);
