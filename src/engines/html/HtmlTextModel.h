#pragma once
// The text model of a laid-out page: the select-all text, the runs (one per
// word, with its place, font, link and title), the boxes that words do not
// cover, links, anchors and panels. Selection rectangles, find, hit tests,
// source positions and page breaks read it; it keeps no pointers into
// litehtml's tree, so that the pieces of a big page can drop theirs once laid
// out.

#include "engines/html/HtmlFonts.h"
#include "engines/html/HtmlPrePass.h"

#include <litehtml.h>

#include <QColor>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <climits>
#include <functional>
#include <utility>
#include <vector>

// Room for more elements in a vector the pieces of a big page are appended
// to: a quarter more each time instead of twice as much, so that the copy
// and the spare room stay small beside the pieces still being laid out.
template <class V> void ReserveToAppend(V &v, size_t more) {
  const size_t need = size_t(v.size()) + more;
  if (need > size_t(v.capacity()))
    v.reserve(qMax(need, size_t(v.capacity()) + size_t(v.capacity()) / 4));
}

// Room for what a whole page will hold, from an estimate made once: room
// left over in a block of a megabyte or more is mapped but never touched,
// so it costs no memory, while each growth on the way held the old block and
// a copy of it at once.
template <class V> void ReserveFor(V &v, size_t estimate) {
  if (estimate > size_t(v.capacity()))
    v.reserve(decltype(v.size())(estimate));
}
// The spare room of a vector given back where it lies in the heap; a mapped
// block's untouched room is not resident, and copying it would hold both.
template <class V> void SqueezeSmall(V &v) {
  if (size_t(v.capacity()) * sizeof(v[0]) < (size_t(1) << 20))
    v.shrink_to_fit();
}

// A copy of its own, made on the calling thread: a piece's strings were made
// on a worker, and kept there they would hold its pages resident after its
// tree is freed.
inline QString OwnCopy(const QString &s) { return s.isNull() ? QString() : QString(s.constData(), s.size()); }

struct HtmlRun {
  int start = 0; // in text
  int length = 0;
  QRect rect;
  int font = -1;
  int link = -1;
  int stream = -1; // index into the pre-pass stream of the first character
  int title = -1;  // the hover title of the word's element (index into titles)
};

// Boxes for hit tests that words do not cover: images and titled blocks.
struct HtmlHitBox {
  QRect rect;
  int link = -1, title = -1;
};

struct HtmlLinkRec {
  QString url, target;
};

class HtmlTextModel {
public:
  QString text;
  std::vector<HtmlRun> runs;
  // Where each word was placed, sorted by Key, for finding its run when it is
  // drawn; of words placed at the same point the last one counts.
  std::vector<std::pair<qint64, int>> runAt;
  std::vector<std::vector<int>> runBands;
  std::vector<HtmlLinkRec> links;
  QStringList titles;
  QHash<QString, int> anchors; // name -> y
  std::vector<QRect> panelBoxes;
  std::vector<QRect> atoms; // images, for page breaks (with the words' runs)
  std::vector<HtmlHitBox> imageBoxes, titleBoxes;
  // The blanks between the words of a link, which belong to it (hover,
  // click, colour); by their place too, for drawing them.
  std::vector<HtmlHitBox> linkBlanks;
  QHash<qint64, int> blankLinkAt;
  QSet<int> visitedLinks;

  void Clear();
  // What needs the whole page's text: trims it, bands the runs for hit tests
  // and finds each word in the pre-pass stream.
  void Finish(QLatin1StringView stream);
  void Finish(QStringView stream);
  void ApplyVisited(const QStringList &visitedUrls, const std::function<QString(const QString &)> &expandPath);
  // Appends the model of a piece whose top is at y; its fonts follow the
  // page's first fontOffset fonts.
  void Append(HtmlTextModel &piece, int y, int fontOffset);
  // Gives the spare room of appending back.
  void Squeeze();

  int RunPlacedAt(qint64 key) const;
  int BlankLinkAt(qint64 key) const { return blankLinkAt.value(key, -1); }
  int RunAtPoint(const QPoint &pt, bool exact) const;
  // The link and title of the innermost element under a point, from our own
  // indexes (litehtml's get_element_by_point walks the whole tree).
  HtmlHitBox HitAt(const QPoint &pt) const;
  int HitTest(const QPoint &pos, const HtmlFontList &fonts) const; // nearest character index, -1 without text
  QList<QRect> RangeRects(int start, int length, const HtmlFontList &fonts) const;
  int SourcePosition(int index, const HtmlStreamSource &streamSource) const;
  int AnchorY(const QString &name) const;
  QList<int> PageBreaks(int pageHeight, int total) const;

private:
  void TrimAndBand();
  template <class View> void MapToStream(View s);
};

// What walking the tree finds for recording it.
struct HtmlTreeFindings {
  QSet<qint64> imgBoxes; // IMG elements, where draw_background sees them
  // litehtml 0.6 does not number list items; we count them while walking.
  struct ListMark {
    QRect rect;
    int index;
  };
  std::vector<ListMark> listMarks;
  QColor canvas;
  int canvasImage = -1;
  bool bodyBackground = false;
  int bodyWidth = INT_MAX;
  bool floats = false; // floats or positioned boxes (only looked for in a piece)

  int ListIndexAt(const QRect &marker) const;
};

// Builds the model from a laid-out tree. Returns false when the tree has no
// root. A piece's model is left for stacking: unfinished and without spare room.
bool BuildTextModel(litehtml::document &doc, const QString &baseTarget, const QColor &defaultCanvas, bool piece,
                    const std::function<int(const QString &)> &loadImage, HtmlTextModel &model,
                    HtmlTreeFindings &found);
