#pragma once
// Replays recorded pages onto paper or a preview. When the page's backgrounds
// are not printed, text too pale to read on white paper (white text that sat
// on a coloured cell) is drawn dark instead of vanishing.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPicture>
#include <QPointF>
#include <QSizeF>

class QPainter;
struct HtmlPageRecording;

// Formatted pages as the preview keeps them: each page's picture compressed
// (a recorded page of text takes some 120 KB, a tenth of that packed), with
// the printer's metrics.
class PaperRecording {
public:
  int DpiX = 0, DpiY = 0;
  QSizeF PaperSize;        // printer dots
  QPointF PrintableOffset; // of the printable area on the paper, printer dots

  int PageCount() const { return int(packed.size()); }
  QPicture Page(int index) const; // an empty picture outside the range
  // Takes the metrics of a recording, or one page of it (packed; the page is freed there).
  void TakeMetrics(const HtmlPageRecording &recording);
  void TakePage(HtmlPageRecording &recording, int index);
  void Clear();

private:
  QList<QByteArray> packed;
  mutable QList<QPair<int, QPicture>> unpacked; // the last pages shown
};

// Text of this colour cannot be read on white paper.
bool IsPaleOnPaper(const QColor &color);

// Draws a recorded page with the painter's current transform mapping paper
// device pixels (origin: the paper's top-left corner).
void PlayPicture(QPainter &painter, const QPicture &page, bool darkenPaleText);
void PlayPage(QPainter &painter, const PaperRecording &recording, int index, bool darkenPaleText);
