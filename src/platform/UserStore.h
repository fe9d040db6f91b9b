#pragma once
// The user's own store (bookmarks, recent files) in place of the registry
// under HKEY_CURRENT_USER\Software\Quillmark\Vanto.

#include <QSettings>
#include <memory>

// Keys use "/" between levels, for example "Bookmarks/0".
std::unique_ptr<QSettings> OpenUserStore();
