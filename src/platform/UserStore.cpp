#include "UserStore.h"

#include <QDir>

std::unique_ptr<QSettings> OpenUserStore() {
  auto store = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmark"),
                                           QStringLiteral("Vanto"));
  // Half-written files are never accepted in place of the old one.
  store->setAtomicSyncRequired(true);
  return store;
}

bool WriteUserStore(const std::function<void(QSettings &)> &write) {
  QSettings::Status status;
  {
    const std::unique_ptr<QSettings> store = OpenUserStore();
    write(*store);
    store->sync();
    status = store->status();
  }
  // A store that read with format errors keeps saying so, also when it was
  // written. Changes that could not be written stay pending for the file, so
  // a second object tries them again and tells.
  if (status == QSettings::FormatError) {
    const std::unique_ptr<QSettings> again = OpenUserStore();
    again->sync();
    status = again->status();
  }
  return status != QSettings::AccessError;
}

QString UserStoreLocation() { return QDir::toNativeSeparators(OpenUserStore()->fileName()); }
