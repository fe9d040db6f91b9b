#include "print/PrinterDialogs.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {
PrinterDialogs *&Current() {
  static PrinterDialogs *current = nullptr;
  return current;
}
} // namespace

PrinterDialogs &AppPrinterDialogs() {
  static QtPrinterDialogs real;
  return Current() ? *Current() : real;
}

void SetAppPrinterDialogs(PrinterDialogs *dialogs) { Current() = dialogs; }

bool QtPrinterDialogs::Print(QPrinter &printer, QWidget *parent, PrintRangeChoice *range, bool toFile) {
  QPrintDialog dialog(&printer, parent);
  QAbstractPrintDialog::PrintDialogOptions options;
  if (toFile)
    options |= QAbstractPrintDialog::PrintToFile;
  if (range) {
    options |= QAbstractPrintDialog::PrintPageRange;
    dialog.setMinMax(range->minPage, range->maxPage);
    printer.setFromTo(range->fromPage, range->toPage);
  }
  dialog.setOptions(options);
  printer.setPrintRange(QPrinter::AllPages);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  if (range) {
    range->chosen = printer.printRange() == QPrinter::PageRange;
    range->fromPage = printer.fromPage();
    range->toPage = printer.toPage();
  }
  return true;
}

bool QtPrinterDialogs::Setup(QPrinter &printer, QWidget *parent) {
  QPageSetupDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}
