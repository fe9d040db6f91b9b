#pragma once
// Output of the author commands: every write and the final flush are
// checked, so a full disc or a closed pipe is reported instead of success.

#include <QIODevice>
#include <QString>
#include <functional>

// Writes a file through write(device). An existing file is replaced only
// when the new one is complete; a device or FIFO is written where it is.
// On failure reason gets the system's cause.
bool WriteOutputFile(const QString &path, const std::function<bool(QIODevice &)> &write, QString *reason);

// Writes bytes to standard output and flushes it; false with the system's
// cause when they did not all arrive.
bool WriteStandardOutput(const QByteArray &bytes, QString *reason);

// Flushes standard output; false with the system's cause when anything
// written to it was lost.
bool FinishStandardOutput(QString *reason);
