#include "print/PaperJob.h"

#include "engines/html/HtmlDocument.h"
#include "engines/html/THTMLViewer.h"
#include "print/PaperOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>

namespace {

// The viewer's page event belongs to one job at a time.
class PageEventScope {
public:
  PageEventScope(THTMLViewer &viewer, PageEvent handler) : viewer(viewer), saved(viewer.OnPageEvent) {
    viewer.OnPageEvent = std::move(handler);
  }
  ~PageEventScope() { viewer.OnPageEvent = saved; }

private:
  THTMLViewer &viewer;
  PageEvent saved;
};

QString CannotWrite(const QString &file) {
  return QStringLiteral("Die Datei »%1« kann nicht geschrieben werden. Bitte wählen Sie einen anderen Ordner oder "
                        "Dateinamen.")
      .arg(QDir::toNativeSeparators(file));
}

QString PrinterGone(const QPrinter &printer) {
  return QStringLiteral("Der Drucker »%1« ist nicht verfügbar. Bitte wählen Sie unter »Drucker einrichten« einen "
                        "anderen Drucker.")
      .arg(printer.printerName());
}

// Records pages first..last of the viewer's document on the printer's paper.
// A copy of the document is laid out for the paper, so that the view keeps its
// own layout: a big page laid out in pieces is formatted once, not once for
// the paper and once more to restore the screen. The copy raises the viewer's
// page event and prints the viewer's panels.
int RecordForPaper(THTMLViewer &viewer, const QPrinter &printer, HtmlPageRecording &recording, int first, int last) {
  recording = HtmlPageRecording();
  if (viewer.Document().IsEmpty())
    return 0;
  HtmlDocument paper;
  paper.Defaults() = viewer.Defaults();
  // The source as the view parsed it: includes are in it, scripts are not.
  paper.LoadText(viewer.DocumentSource(), viewer.ViewerFile());
  paper.SetVisited(viewer.Visited());
  auto pageEvent = [&viewer](int numPage, bool &stop) {
    if (viewer.OnPageEvent)
      viewer.OnPageEvent(numPage, stop);
  };
  const QList<ThvPanel *> panels = viewer.Panels(); // in the order of the boxes
  auto panelPrint = [&viewer, &panels](int index, QImage &bitmap) {
    ThvPanel *panel = panels.value(index);
    if (!panel)
      return;
    if (viewer.OnPanelPrint)
      viewer.OnPanelPrint(panel, bitmap);
    else
      panel->render(&bitmap);
  };
  return paper.PrintToRecording(recording, printer, first, last, pageEvent, panelPrint);
}

bool WritesPdf(const QPrinter &printer) {
  return printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

} // namespace

bool DarkensPaleText(const THTMLViewer &viewer) { return !viewer.Defaults().PrintTableBackground; }

bool AnyPrintQueue() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

bool PrinterAvailable(const QPrinter &printer) {
  if (WritesPdf(printer))
    return true;
  return QPrinterInfo::availablePrinterNames().contains(printer.printerName());
}

int FormatForPaper(THTMLViewer &viewer, const QPrinter &printer, PaperRecording &recording, const PageEvent &onPage) {
  recording.Clear();
  HtmlPageRecording pages;
  int packed = 0;
  PageEventScope scope(viewer, [&](int numPage, bool &stop) {
    // Every page before the one now starting is complete: packed now.
    while (numPage > 0 && packed < pages.Pages.size() - 1)
      recording.TakePage(pages, packed++);
    if (onPage)
      onPage(numPage, stop);
  });
  const int formatted = RecordForPaper(viewer, printer, pages, 1, 0);
  recording.TakeMetrics(pages);
  while (packed < formatted)
    recording.TakePage(pages, packed++);
  return formatted;
}

PaperJobResult PrintToPaper(THTMLViewer &viewer, QPrinter &printer, int first, int last, const PageEvent &onPage) {
  PaperJobResult result;
  if (!PrinterAvailable(printer)) {
    result.error = PrinterGone(printer);
    return result;
  }
  // A PDF file is written beside its name and takes the name when complete.
  const QString target = printer.outputFileName();
  if (target.isEmpty() && printer.outputFormat() == QPrinter::PdfFormat) {
    result.error = QStringLiteral("Bitte geben Sie den Namen der PDF-Datei an, in die gedruckt werden soll.");
    return result;
  }
  std::unique_ptr<QTemporaryFile> part;
  if (!target.isEmpty()) {
    const QFileInfo info(target);
    part = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                            QStringLiteral(".XXXXXX"));
    if (!info.absoluteDir().exists() || (info.exists() && !info.isWritable()) || !part->open()) {
      result.error = CannotWrite(target);
      return result;
    }
    part->close();
    printer.setOutputFileName(part->fileName());
  }

  HtmlPageRecording recording;
  const bool darken = DarkensPaleText(viewer);
  QPainter painter;
  int sent = 0;
  bool failed = false;
  auto send = [&](int index) {
    if (failed)
      return;
    if (!painter.isActive()) {
      if (!painter.begin(&printer)) {
        failed = true;
        return;
      }
    } else if (!printer.newPage()) {
      failed = true;
      return;
    }
    painter.save();
    painter.translate(-recording.PrintableOffset);
    PlayPicture(painter, recording.Pages[index], darken);
    painter.restore();
    recording.Pages[index] = QPicture(); // sent pages need no memory
    ++sent;
  };

  int formatted = 0;
  {
    PageEventScope scope(viewer, [&](int numPage, bool &stop) {
      // Every page before the one now starting is complete: it goes out now.
      while (numPage > 0 && sent < recording.Pages.size() - 1 && !failed)
        send(sent);
      if (failed) {
        stop = true;
        return;
      }
      if (onPage) {
        onPage(numPage, stop);
        result.stopped = stop;
      }
    });
    formatted = RecordForPaper(viewer, printer, recording, qMax(1, first), last);
  }
  while (sent < formatted && !failed)
    send(sent);

  bool ended = true;
  if (painter.isActive())
    ended = painter.end();
  else if (sent == 0)
    printer.abort();
  result.pages = sent;
  if (failed || !ended)
    result.error = target.isEmpty() ? PrinterGone(printer) : CannotWrite(target);

  if (part) {
    printer.setOutputFileName(target);
    if (result.error.isEmpty() && sent > 0) {
      // Replaces an earlier file in one step where the system can; else in two.
      const bool moved =
          std::rename(QFile::encodeName(part->fileName()).constData(), QFile::encodeName(target).constData()) == 0 ||
          (QFile::remove(target) && QFile::rename(part->fileName(), target));
      if (!moved) {
        result.error = CannotWrite(target);
        QFile::remove(part->fileName());
      } else {
        part->setAutoRemove(false);
        // The temporary file is private; the printout is the user's like any file.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
      }
    }
  }
  return result;
}
