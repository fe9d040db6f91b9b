#include "ReportingApplication.h"

#include "Errors.h"
#include "Prompts.h"

bool ReportingApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &e) {
    ShowGeneralError(e);
  }
  return false;
}

void ShowGeneralError(const std::exception &error) {
  if (const auto *own = dynamic_cast<const LumarixError *>(&error))
    AppPrompts().Error(own->Message());
  else
    AppPrompts().Error(QString::fromLocal8Bit(error.what()));
}
