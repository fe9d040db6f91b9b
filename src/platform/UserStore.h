#pragma once
// The user's own store (bookmarks, recent files) in place of the registry
// under HKEY_CURRENT_USER\Software\Quillmark\Vanto.

#include <QSettings>
#include <functional>
#include <memory>

// Keys use "/" between levels, for example "Bookmarks/0".
std::unique_ptr<QSettings> OpenUserStore();

// Opens the store, lets `write` change it and writes it out. The file is
// replaced as a whole (a temporary file renamed over it), so a write that
// fails half-way leaves the old file as it was. False when it could not be
// written; the changes then stay with the run's other stores of this file.
bool WriteUserStore(const std::function<void(QSettings &)> &write);

// Where the store lies, for messages.
QString UserStoreLocation();
