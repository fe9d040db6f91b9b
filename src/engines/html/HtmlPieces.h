#pragma once
// A big page laid out in pieces: cut before blocks at the top level of its
// body or inside plain wrappers, each piece laid out inside those wrappers
// again (their edges only where they open and close), checked to stand
// alone, laid out and recorded on worker threads (its litehtml tree freed at
// once), and the pieces stacked in order with the margins between them
// collapsed as in one page.

#include <QByteArray>
#include <QString>
#include <litehtml.h>
#include <memory>
#include <string>
#include <vector>

class HtmlContainer;

// The start tag of an element open at a cut, in the page's source: where it
// starts, where its name ends and where the tag ends (after its '>').
struct HtmlOpenTag {
  int from = 0, name = 0, to = 0;
};

// Where the piece's own source starts in its HTML, and where the start tags of
// the elements it is laid out inside start there: those open at the cut
// before it, those open at the cut after it (outermost first).
struct HtmlPieceFrame {
  int prefix = 0;
  std::vector<int> opened, open;
};

// The source of a page in pieces: its UTF-8, where pieces start, the end of
// its BODY tag (each piece is the page up to there followed by the start tags
// of the elements open at its cut, then its blocks).
struct HtmlPieceSource {
  QByteArray source;
  std::vector<int> cuts;
  std::vector<bool> cutAtTable, cutAtItem;
  std::vector<std::vector<HtmlOpenTag>> open; // by cut: the elements open there, outermost first
  int head = 0;
  int bodyName = 0; // where the BODY tag's name ends

  size_t Count() const { return cuts.size() + 1; }
  int BytesOf(size_t i) const;
  // Each element the piece lies inside is marked with PieceEdgesAttribute.
  std::string PieceHtml(size_t i, HtmlPieceFrame *frame = nullptr) const;
};

// Pages of at least PieceMinimum bytes of source are cut about every PieceBytes,
// where a tag counts as TagWeight bytes: a tree costs far more per element
// than per character of text (some 1.5 KB an element in litehtml).
constexpr int TagWeight = 16;
qint64 SourceWeight(const char *source, int length);
// What decides whether a page is cut at all: its source weight, or its bytes
// alone where a style sheet or style attribute could tie blocks on both sides
// of a cut (sibling selectors, counters), which pieces do not carry.
qint64 PageWeight(const QByteArray &html);
int PieceMinimum();
int PieceBytes();
void SetPieceSizes(int minimumSource, int pieceSource);

// Proposes where a big page may be cut into pieces: before a block that
// starts at the top level of the body or inside plain wrappers (DIV and the
// like, at most MaxPieceDepth deep, their start tags, which each piece cut
// inside them repeats, at most MaxPieceFrameBytes), about every PieceBytes
// bytes. Cheap and forgiving; each piece is checked by CheckPiece before it
// is used. Pages with a second BODY or frames inside the body stay whole.
constexpr int MaxPieceDepth = 16, MaxPieceFrameBytes = 4096;
bool ProposePieceCuts(const QByteArray &html, HtmlPieceSource &pieces);
// Whether a piece parses as its part of the whole page: inside the elements
// whose start tags frame names (none given: at the top level of the body).
bool CheckPiece(const std::string &html, int prefixLen, bool first, bool last, bool nextIsTable, bool nextIsItem,
                const HtmlPieceFrame *frame = nullptr);
// The page title as litehtml would give it, from the head alone.
QString TitleOf(const char *head, int length);

// Lays the pieces out (for the page whole describes) and stacks them into
// whole; false when a piece turned out not to stand alone.
bool LayOutInPieces(const HtmlPieceSource &src, const std::shared_ptr<litehtml::context> &context, int width,
                    HtmlContainer &whole);
