#pragma once
// A big page laid out in pieces: cut before top-level blocks of its body,
// each piece checked to stand alone, laid out and recorded on worker threads
// (its litehtml tree freed at once), and the pieces stacked in order with the
// margins between them collapsed as in one page.

#include <QByteArray>
#include <QString>
#include <litehtml.h>
#include <memory>
#include <string>
#include <vector>

class HtmlContainer;

// The source of a page in pieces: its UTF-8, where pieces start, the end of
// its BODY tag (each piece is the page up to there followed by its blocks).
struct HtmlPieceSource {
  QByteArray source;
  std::vector<int> cuts;
  std::vector<bool> cutAtTable, cutAtItem;
  int head = 0;

  size_t Count() const { return cuts.size() + 1; }
  int BytesOf(size_t i) const;
  std::string PieceHtml(size_t i) const;
};

// Pages of at least PieceMinimum bytes of source are cut about every PieceBytes,
// where a tag counts as TagWeight bytes: a tree costs far more per element
// than per character of text (some 1.5 KB an element in litehtml).
constexpr int TagWeight = 16;
qint64 SourceWeight(const char *source, int length);
// What decides whether a page is cut at all: its source weight, or its bytes
// alone where a style sheet or style attribute could style a box around the
// cuts (a bordered body, a chapter's width), which pieces do not carry.
qint64 PageWeight(const QByteArray &html);
int PieceMinimum();
int PieceBytes();
void SetPieceSizes(int minimumSource, int pieceSource);

// Proposes where a big page may be cut into pieces: before a block that
// starts at the top level of the body, about every PieceBytes bytes. Cheap
// and forgiving; each piece is checked by CheckPiece before it is used.
// Pages with style sheets, a second BODY or frames inside the body stay whole.
bool ProposePieceCuts(const QByteArray &html, std::vector<int> &cuts, std::vector<bool> &cutAtTable,
                      std::vector<bool> &cutAtItem, int &prefixEnd);
// Whether a piece parses as its part of the whole page.
bool CheckPiece(const std::string &html, int prefixLen, bool first, bool last, bool nextIsTable, bool nextIsItem);
// The page title as litehtml would give it, from the head alone.
QString TitleOf(const char *head, int length);

// Lays the pieces out (for the page whole describes) and stacks them into
// whole; false when a piece turned out not to stand alone.
bool LayOutInPieces(const HtmlPieceSource &src, const std::shared_ptr<litehtml::context> &context, int width,
                    HtmlContainer &whole);
