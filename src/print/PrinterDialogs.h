#pragma once
// The system's print and printer set-up dialogs behind one small interface,
// so that tests can answer them as they answer the message boxes.

#include <functional>

class QPrinter;
class QWidget;

// The page range a print dialog offers; null when it offers none.
struct PrintRangeChoice {
  int minPage = 1, maxPage = 1;
  int fromPage = 1, toPage = 1; // in: the proposal; out: the choice
  bool chosen = false;          // out: a range was chosen, not all pages
};

class PrinterDialogs {
public:
  virtual ~PrinterDialogs() = default;
  // Printer and copies (and the range when given); false when cancelled.
  // toFile: whether printing to a PDF file is on offer.
  virtual bool Print(QPrinter &printer, QWidget *parent, PrintRangeChoice *range, bool toFile) = 0;
  // Printer, paper and orientation; false when cancelled.
  virtual bool Setup(QPrinter &printer, QWidget *parent) = 0;
};

// The program-wide dialogs (Qt's unless a test installed others).
PrinterDialogs &AppPrinterDialogs();
void SetAppPrinterDialogs(PrinterDialogs *dialogs); // nullptr restores Qt's

class QtPrinterDialogs : public PrinterDialogs {
public:
  bool Print(QPrinter &printer, QWidget *parent, PrintRangeChoice *range, bool toFile) override;
  bool Setup(QPrinter &printer, QWidget *parent) override;
};

// For tests: each dialog is answered by its function (cancelled without one).
class ScriptedPrinterDialogs : public PrinterDialogs {
public:
  std::function<bool(QPrinter &, PrintRangeChoice *, bool toFile)> OnPrint;
  std::function<bool(QPrinter &)> OnSetup;
  int printShown = 0, setupShown = 0;

  bool Print(QPrinter &printer, QWidget *, PrintRangeChoice *range, bool toFile) override {
    ++printShown;
    return OnPrint && OnPrint(printer, range, toFile);
  }
  bool Setup(QPrinter &printer, QWidget *) override {
    ++setupShown;
    return OnSetup && OnSetup(printer);
  }
};
