#pragma once
// The progress window of formatting for the preview and of printing from it:
// runs the job from inside its own modal loop, shows the page the engine is
// at, and stops the job at the next page event when "Abbrechen" (or Esc, or
// the close box) is pressed.

#include "print/PaperJob.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QPrinter;
class THTMLViewer;
class PaperRecording;

class TPrnStatusForm : public QDialog {
  Q_OBJECT
public:
  explicit TPrnStatusForm(QWidget *owner = nullptr);

  // Formats the viewer's document for the printer into the recording.
  void RunPreviewFormatting(THTMLViewer &viewer, const QPrinter &printer, PaperRecording &recording, bool &cancelled);
  // Prints pages first..last; what happened comes back (an error for the user).
  PaperJobResult RunPrinting(THTMLViewer &viewer, QPrinter &printer, int first, int last, bool &cancelled);

  // Tests watch every progress window as its job starts.
  static inline std::function<void(TPrnStatusForm &)> OnRun;

  QLabel *StatusLabel;
  QPushButton *CancelBtn;

signals:
  // The status line was just set for this page (0: formatting starts).
  void PageReported(int numPage);

protected:
  void reject() override;

private:
  void ReportPage(int numPage, bool &stopPrinting);
  void Run(const std::function<void()> &job);

  bool cancelled = false;
  bool running = false;
};
