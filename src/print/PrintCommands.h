#pragma once
// The main window's printing commands: print the focused document, set the
// printer up, open the preview. One printer for the whole run: what the
// set-up chose holds for all later printing and previews.

#include <QString>
#include <memory>

class QPrinter;
class QWidget;
class TFrameViewer;

class TPrintCommands {
public:
  explicit TPrintCommands(QWidget *owner);
  ~TPrintCommands();

  // "&Drucken...", PrintBtn, keyword PRINT.
  void mnuPrintClick(TFrameViewer &frame);
  // "&Drucker einrichten ...".
  void Druckereinrichten1Click();
  // "Druck&vorschau ...", PreviewBtn, keyword PREVIEW.
  void mnuFilePreviewClick(TFrameViewer &frame);

  QPrinter &Printer() { return *printer; }

  static const QString PrintFrameMessage;
  static const QString PreviewFrameMessage;

private:
  QWidget *owner;
  std::unique_ptr<QPrinter> printer;
};
