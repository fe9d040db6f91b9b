#pragma once
// The application object whose notify is the general error report: an error
// that a handler lets through is shown through the prompts, and the program
// goes on with the next message.

#include <QApplication>

class ReportingApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override;
};

// The report itself, for code that catches on its own.
void ShowGeneralError(const std::exception &error);
