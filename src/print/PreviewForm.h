#pragma once
// "Druckvorschau": formats the viewer's document once at creation (through
// the progress window) and only replays the recorded pages afterwards, for
// paging, zooming and the measuring grid. Prints a range of pages, formatted
// again for the printer.

#include "print/PaperOutput.h"
#include "print/PreviewGeometry.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QToolButton;
class THTMLViewer;
class TGoPageForm;
class TPrnStatusForm;

class TPreviewForm : public QDialog {
  Q_OBJECT
public:
  // Formats at once; aborted: the user cancelled that, and the window is not to be shown.
  TPreviewForm(QWidget *owner, THTMLViewer &viewer, QPrinter &printer, bool &aborted);
  ~TPreviewForm() override;

  int CurrentPage() const { return currentPage; }
  int PageCount() const { return recording.PageCount(); }
  double Zoom() const { return zoom; }
  const PaperRecording &Recording() const { return recording; }
  PreviewPaper Paper() const;

  void ShowPage(int n);
  void UpdateNavigation();
  void LayoutPages();
  // Left button: zoom in, right: out, centred on pos (in PB1's coordinates).
  void ZoomAt(const QPoint &pos, Qt::MouseButton button);

  // Tests answer the go-to-page dialog here (default: shown modally).
  std::function<int(TGoPageForm &)> RunGoPage;

  QPushButton *PrintBut, *CloseBut;
  QToolButton *PrevPageBut, *NextPageBut, *FitPageBut, *FitWidthBut, *GridBut, *ZoomCursorBut, *OnePageBut, *TwoPageBut;
  QComboBox *ZoomBox, *UnitsBox;
  QToolButton *FirstPageSpeed, *PrevPageSpeed, *NextPageSpeed, *LastPageSpeed, *PageNumSpeed;
  QLabel *CurPageLabel, *ZoomLabel, *HintLabel;
  QScrollArea *ScrollBox1;
  QWidget *ContainPanel;
  QFrame *PagePanel, *PagePanel2;
  QWidget *PB1, *PB2;

protected:
  void showEvent(QShowEvent *) override;
  void done(int result) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class PageArea;
  void PaintArea(QPainter &painter, const QWidget *area);
  void ZoomBoxChange();
  void PrintButClick();
  void PageNumSpeedClick();
  void RepaintPages();
  void SetHintHandler(bool on);

  THTMLViewer &viewer;
  QPrinter &printer;
  PaperRecording recording;
  bool darken = false;
  int currentPage = 0;
  double zoom = 1.0;
  int printFromPage = 1; // the print dialog's first page as last left there
  bool hintHandler = false;
  struct ShownPage {
    int page;
    QPixmap pixmap;
  };
  QList<ShownPage> shownPages; // the last pages replayed, at their size
};
