#pragma once
// Frame sets without a window: where each frame lies in a given rectangle,
// and a picture of a whole frame-set page with every frame painted in its
// rectangle (what --render shows of such a page).

#include "engines/html/FrameSetParser.h"
#include "engines/html/HtmlDocument.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

struct FrameCell {
  FrameSetNode frame; // the FRAME element
  QRect rect;
};

struct FramesetLayout {
  QList<FrameCell> frames; // document order
  QList<QRect> borders;    // the strips between cells
};

// Lays out one FRAMESET element (with the sets nested in it) in `area`.
FramesetLayout LayoutFrameset(const FrameSetNode &set, const QRect &area, bool noBorder,
                              FrameBorders inherited = FrameBorders());

// True when the file is a frame-set page.
bool IsFramesetFile(const QString &path);

// Paints the page at `path` into a width x height picture: a frame set with
// each frame's document in its rectangle (nested sets included), any other
// page as its top width x height. Frames whose file is missing stay in the
// background colour. A null image when the page itself cannot be read.
QImage RenderFramesetToImage(const QString &path, int width, int height, const PageViewDefaults &defaults,
                             bool noBorder = true);
