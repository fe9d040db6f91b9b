#include "print/PrintCommands.h"

#include "engines/html/TFrameViewer.h"
#include "platform/Prompts.h"
#include "print/PaperJob.h"
#include "print/PreviewForm.h"
#include "print/PrinterDialogs.h"

#include <QPrinter>

const QString TPrintCommands::PrintFrameMessage = QStringLiteral(
    "Das aktuelle HTML-Dokument enthält mehrere Frames und derzeit ist keiner der Frames angewählt. Bitte wählen Sie "
    "erst durch Anklicken den Frame, den Sie drucken möchten und dann erneut »Drucken«.");
const QString TPrintCommands::PreviewFrameMessage = QStringLiteral(
    "Das aktuelle HTML-Dokument enthält mehrere Frames und derzeit ist keiner der Frames angewählt. Bitte wählen Sie "
    "erst durch Anklicken den Frame, den Sie in der Druckvorschau ansehen möchten und dann erneut »Druckvorschau«.");

TPrintCommands::TPrintCommands(QWidget *owner)
    : owner(owner), printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // Without a print queue Qt's PDF printer stands in: the preview still
  // formats for its paper, and printing writes a PDF file.
  if (!AnyPrintQueue())
    printer->setOutputFormat(QPrinter::PdfFormat);
}

TPrintCommands::~TPrintCommands() = default;

void TPrintCommands::mnuPrintClick(TFrameViewer &frame) {
  THTMLViewer *viewer = frame.FocusedViewer();
  if (!viewer) {
    AppPrompts().Information(PrintFrameMessage);
    return;
  }
  if (!AppPrinterDialogs().Print(*printer, owner, nullptr, true))
    return;
  const PaperJobResult result = PrintToPaper(*viewer, *printer, 1, 9999);
  if (!result.error.isEmpty())
    AppPrompts().Error(result.error);
}

void TPrintCommands::Druckereinrichten1Click() { AppPrinterDialogs().Setup(*printer, owner); }

void TPrintCommands::mnuFilePreviewClick(TFrameViewer &frame) {
  THTMLViewer *viewer = frame.FocusedViewer();
  if (!viewer) {
    AppPrompts().Information(PreviewFrameMessage);
    return;
  }
  bool aborted = false;
  TPreviewForm preview(owner, *viewer, *printer, aborted);
  if (aborted)
    return;
  preview.exec();
}
