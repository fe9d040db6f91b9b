#pragma once
// Formatting a viewer's document for paper and printing it, without windows.
// Printing formats into recorded pages and sends each page as soon as it is
// complete, so a job stopped at a page event keeps the pages already sent. A
// PDF file is written under a temporary name beside the chosen one and takes
// that name only when it is complete.

#include <QString>
#include <functional>

class QPrinter;
class THTMLViewer;
class PaperRecording;

using PageEvent = std::function<void(int NumPage, bool &StopPrinting)>;

struct PaperJobResult {
  int pages = 0;        // pages sent to the printer
  bool stopped = false; // a page event stopped the job
  QString error;        // German message for the user; empty when all went well
};

// Pages the viewer's document fills on the printer's paper, recorded.
// Returns the page count (0 when stopped at the start or empty).
int FormatForPaper(THTMLViewer &viewer, const QPrinter &printer, PaperRecording &recording,
                   const PageEvent &onPage = {});

// Prints pages first..last (1-based; a last page beyond the end prints to the end).
PaperJobResult PrintToPaper(THTMLViewer &viewer, QPrinter &printer, int first, int last, const PageEvent &onPage = {});

// True when text too pale for paper is printed dark for this viewer (its
// backgrounds are not printed).
bool DarkensPaleText(const THTMLViewer &viewer);

// Whether the printer's queue is there (a PDF file always is).
bool PrinterAvailable(const QPrinter &printer);
// True when the machine has at least one print queue.
bool AnyPrintQueue();
