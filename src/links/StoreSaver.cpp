#include "StoreSaver.h"

#include "platform/Prompts.h"
#include "platform/UserStore.h"

bool StoreSaver::Save(const std::function<void(QSettings &)> &write) {
  failed = !WriteUserStore(write);
  if (failed && !reported) {
    reported = true;
    AppPrompts().Error(FailureText(UserStoreLocation()));
  }
  return !failed;
}

QString StoreSaver::FailureText(const QString &location) {
  return QStringLiteral("Lesezeichen und zuletzt geöffnete Dateien können nicht gespeichert werden (%1). "
                        "Sie bleiben bis zum Programmende erhalten.")
      .arg(location);
}
