#pragma once
// The display list of a laid-out page: the drawing commands litehtml's
// callbacks recorded, bucketed in bands of the page's height so that a
// repaint looks only at what lies in its clip, and their replay onto a painter.

#include "engines/html/HtmlFonts.h"
#include "engines/html/HtmlTextModel.h"

#include <litehtml.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

// One drawing command. A big page has one per word: kept small. A word drawn
// where its run is placed, in the run's font, takes both from the run; other
// commands keep theirs beside the list, as texts of their own.
struct HtmlDrawCommand {
  enum Kind : quint8 { Text, Fill, Image, Border, Marker } kind;
  quint8 marker = 0;       // list_style_type of a marker
  bool imgElement = false; // an IMG (drawn as an empty box when images are off)
  bool background = false;
  int clip = -1;
  QRgb color = 0;
  int run = -1;   // a word: its run in the text model
  int extra = -1; // text and marker: own text (texts); image: placement; border: borders
  int shape = -1; // bounds and font (shapes); -1: those of the run
};

struct HtmlDrawShape {
  QRect bounds;
  int font = -1;
};

struct HtmlImagePlacement {
  int image = -1;
  QRect clipBox;
  QPoint origin;
  QSize size;
  litehtml::background_repeat repeat;
};

// What a replay needs beside the list.
struct HtmlReplayInputs {
  HtmlReplayInputs(const HtmlFontList &fonts, const std::vector<QImage> &images, const HtmlTextModel &model)
      : fonts(fonts), images(images), model(model) {}
  const HtmlFontList &fonts;
  const std::vector<QImage> &images;
  const HtmlTextModel &model;
  int selStart = 0, selLength = 0;
  int hoverLink = -1;
  bool overLinksActive = false;
  QColor overLinkColor, linkColor, visitedColor;
  bool viewImages = true;
  bool printBackgrounds = true;
};

class HtmlDisplayList {
public:
  std::vector<HtmlDrawCommand> cmds;
  std::vector<QString> texts; // texts of commands that are not their word in the text model
  std::vector<HtmlDrawShape> shapes;
  std::vector<HtmlImagePlacement> placements;
  std::vector<litehtml::borders> borders;
  std::vector<std::vector<int>> bands; // command indexes by Band of the page's height
  std::vector<QRect> clips;
  bool recorded = false;
  bool piece = false; // a piece's bands are made once the pieces are stacked
  QColor canvas;      // what the page is painted on, from its BODY
  int canvasImage = -1;

  void Clear();
  // Empties the list for recording a page of about runs words.
  void StartRecording(size_t runs);
  void EndRecording();
  void PushClip(QRect r);
  void PopClip();
  // Gives a command its own text (none for an empty one).
  void SetText(HtmlDrawCommand &c, QString t);
  // Adds a command drawn in bounds (and font, for text); commands outside
  // every clip are dropped.
  void Add(HtmlDrawCommand &&c, const QRect &bounds, int font, const std::vector<HtmlRun> &runs);
  // A border as the last one recorded when all its sides are the same.
  int AddBorders(const litehtml::borders &b);
  void MakeBands(const std::vector<HtmlRun> &runs);
  // Appends the list of a piece whose top is at y; its fonts, runs and images
  // follow the page's by the offsets and the image map.
  void Append(HtmlDisplayList &piece, int y, int fontOffset, int runOffset, const std::vector<int> &imageMap,
              bool first);
  // Gives the spare room of appending back.
  void Squeeze();

  const QRect &BoundsOf(const HtmlDrawCommand &c, const std::vector<HtmlRun> &runs) const {
    return c.shape >= 0 ? shapes[size_t(c.shape)].bounds : runs[size_t(c.run)].rect;
  }
  int FontOf(const HtmlDrawCommand &c, const std::vector<HtmlRun> &runs) const {
    return c.shape >= 0 ? shapes[size_t(c.shape)].font : runs[size_t(c.run)].font;
  }

  // Paints what lies in clip (page coordinates) with the page's top left at origin.
  void Replay(QPainter &p, const QRect &clip, const QPoint &origin, bool withCanvas, const HtmlReplayInputs &in) const;

private:
  QRect BandRect(HtmlDrawCommand::Kind kind, QRect b, int clip) const;
  void AddToBands(int idx, const std::vector<HtmlRun> &runs);
  std::vector<int> clipIdStack;
};
