#include "print/PrintStatusForm.h"

#include "engines/html/THTMLViewer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int ResultDone = 1, ResultCancelled = 2;
}

TPrnStatusForm::TPrnStatusForm(QWidget *owner) : QDialog(owner) {
  setObjectName(QStringLiteral("PrnStatusForm"));
  setWindowTitle(QStringLiteral("Vorbereitung"));
  setModal(true);
  auto *layout = new QVBoxLayout(this);
  StatusLabel = new QLabel(QStringLiteral("Status"), this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setAlignment(Qt::AlignCenter);
  StatusLabel->setMinimumWidth(220);
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  layout->addWidget(StatusLabel);
  layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { cancelled = true; });
}

// Esc and the close box cancel as the button does; the window stays until the
// engine has stopped.
void TPrnStatusForm::reject() {
  cancelled = true;
  if (!running)
    QDialog::reject();
}

void TPrnStatusForm::ReportPage(int numPage, bool &stopPrinting) {
  // The engine gives the user's clicks their turn between pages.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (cancelled) {
    stopPrinting = true;
    return;
  }
  StatusLabel->setText(numPage == 0 ? QStringLiteral("Formatieren...") : QStringLiteral("Seite %1").arg(numPage));
  StatusLabel->repaint();
  emit PageReported(numPage);
}

void TPrnStatusForm::Run(const std::function<void()> &job) {
  cancelled = false;
  if (OnRun)
    OnRun(*this);
  // Posted before the modal loop starts, so the job runs with the window on screen.
  QTimer::singleShot(0, this, [this, job] {
    running = true;
    job();
    running = false;
    done(cancelled ? ResultCancelled : ResultDone);
  });
  exec();
}

void TPrnStatusForm::RunPreviewFormatting(THTMLViewer &viewer, const QPrinter &printer, PaperRecording &recording,
                                          bool &wasCancelled) {
  Run([&] { FormatForPaper(viewer, printer, recording, [this](int n, bool &stop) { ReportPage(n, stop); }); });
  wasCancelled = result() == ResultCancelled;
}

PaperJobResult TPrnStatusForm::RunPrinting(THTMLViewer &viewer, QPrinter &printer, int first, int last,
                                           bool &wasCancelled) {
  PaperJobResult outcome;
  Run([&] {
    outcome = PrintToPaper(viewer, printer, first, last, [this](int n, bool &stop) { ReportPage(n, stop); });
  });
  wasCancelled = result() == ResultCancelled;
  return outcome;
}
