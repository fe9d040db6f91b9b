#pragma once
// The frame-set side of a document, read from its HTML source without a
// screen: whether it is a frame set, the nested FRAMESET/FRAME tree, and the
// head values the frame view acts on (title, BASE, META refresh).

#include <QList>
#include <QString>

// One entry of a ROWS or COLS list: "100", "20%", "*", "3*".
struct FrameLength {
  enum Kind { Pixels, Percent, Relative };
  Kind kind = Relative;
  double value = 1;
  bool operator==(const FrameLength &other) const = default;
};

// Parsed as browsers do: digits with an optional fraction, then "%" or "*";
// a bare "*" weighs 1; a trailing empty entry is dropped; an empty list is "*".
QList<FrameLength> ParseFrameLengths(const QString &text);

// Pixel sizes that add up to exactly `available`: pixels first, then percent
// of `available`, then the rest shared by the relative entries by weight.
// When nothing is relative the surplus or shortfall goes to the percent
// entries, or to the pixel ones when there are none.
QList<int> ComputeFrameSizes(const QList<FrameLength> &lengths, int available);

enum class FrameScrolling { Auto, Yes, No };

// A FRAME or a FRAMESET. Values not given in the source are -1 (inherit or
// default), so the frame view can tell "0" from "absent".
struct FrameSetNode {
  bool isFrameset = false;

  // FRAME
  QString name;
  QString src;
  FrameScrolling scrolling = FrameScrolling::Auto;
  bool noResize = false;
  int marginWidth = -1;
  int marginHeight = -1;

  // FRAMESET (frameBorder also on FRAME)
  QList<FrameLength> rows; // at least one entry
  QList<FrameLength> cols; // at least one entry
  int border = -1;         // BORDER / FRAMESPACING in pixels
  int frameBorder = -1;    // FRAMEBORDER: 1 yes, 0 no
  QList<FrameSetNode> children;

  int CellCount() const { return int(rows.size() * cols.size()); }
};

struct FrameDocumentInfo {
  bool isFrameset = false;
  FrameSetNode root; // the outermost FRAMESET when isFrameset
  QString title;
  QString baseHref;
  QString baseTarget;
  bool hasRefresh = false;
  int refreshSeconds = 0;
  QString refreshUrl; // empty: the document itself
  QString noFramesHtml;
};

// Reads the document with the HTML5 tree rules, so a FRAMESET counts only
// where a browser would show it (before any body content).
FrameDocumentInfo ParseFrameDocument(const QString &html);

// Parses a META refresh content value: "5; URL=next.htm", "0;next.htm", "10".
bool ParseRefreshContent(const QString &content, int &seconds, QString &url);

// Border width and FRAMEBORDER as they pass from a FRAMESET to the sets
// nested in it; the width of the border between the cells of a set.
struct FrameBorders {
  int width = 4;
  int frameBorder = 1;
};
FrameBorders InnerBorders(const FrameSetNode &set, FrameBorders inherited);
// 0 with fvNoBorder, with FRAMEBORDER=0 on the set, or when every frame of the
// set turned its own border off.
int FramesetHandleWidth(const FrameSetNode &set, FrameBorders effective, bool noBorder);

// Whether any frame on that side of a node refuses resizing; a splitter
// handle between two cells is fixed when either side's touching frames do.
enum class FrameEdge { Left, Right, Top, Bottom };
bool EdgeHasNoResize(const FrameSetNode &node, FrameEdge edge);

// The file a link of a frame-set document stands for: relative to the base
// address when there is one, else to the document's folder; "\" and "/" both
// separate; "file:" addresses become paths; other schemes come back unchanged.
// An "#anchor" is kept at the end.
QString ExpandFramePath(const QString &link, const QString &documentFile, const QString &baseHref = QString());

// A link address with a scheme other than file (http:, mailto: ...).
bool HasForeignScheme(const QString &link);
