#pragma once
// The preview's arithmetic, apart from its window: the zoom of each zoom-box
// item, where the page panels go, the grid lines and the zoom label.

#include <QList>
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QString>

// The paper as the recorded pages describe it.
struct PreviewPaper {
  QSizeF size; // printer dots
  int dpiX = 0, dpiY = 0;
};

enum PreviewZoomItem { ZoomWholePage = 0, ZoomPageWidth = 1, ZoomUser = 2 };

// The zoom-box items: "Ganze Seite", "Seitenbreite", "Benutzer", "25%" .. "400%".
QStringList PreviewZoomItems();

// Zoom factor of a zoom-box item; client: the scroll area's client size; ppi: the form's.
double PreviewZoomFor(int item, double storedZoom, const QSize &client, int ppi, const PreviewPaper &paper);

struct PreviewPlacement {
  QSize page;      // each page panel
  QSize container; // the grey container
  QPoint first;    // the first panel's position in it
  QPoint second;   // the second's (two-page mode)
  bool scrollBars; // both shown, or both hidden
};

PreviewPlacement PlacePreviewPanels(double zoom, bool twoPages, const QSize &client, const QSize &outer, int ppi,
                                    const PreviewPaper &paper);

// Positions (printer dots from the paper's top or left edge) of the grid lines
// across a paper length: one per whole inch, or per whole centimetre.
QList<int> PreviewGridLines(double paperDots, int dpi, bool centimetres);

// "150%": the zoom in percent, no decimals, with thousands separators.
QString PreviewZoomLabel(double zoom);
