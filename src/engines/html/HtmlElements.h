#pragma once
// Elements that add the presentational attributes of HTML 3.2/4 pages as
// style properties before litehtml computes styles, and the PANEL box.

#include <litehtml.h>

#include <memory>

// Returns our element for a tag, or nullptr to let litehtml create its own.
std::shared_ptr<litehtml::element> CreatePresentationalElement(const char *tagName,
                                                               const std::shared_ptr<litehtml::document> &doc);

// Turns tables, inline blocks and floats into plain blocks below root, for a
// page whose layout went over its budget (HtmlLayoutBudget.h); with hide,
// leaves out everything instead, for a page over it even so.
void FlattenForPlainLayout(const litehtml::element::ptr &root, bool hide = false);

// Lets the line boxes of a laid-out tree go: for a tree that is only read
// and drawn from now on, never laid out again.
void DropLineBoxes(const litehtml::element::ptr &root);

// The elements below root, root included.
long long CountElements(const litehtml::element::ptr &root);

// The opacity what is being drawn has (the product of its own and its
// ancestors' opacity), 1 outside any element that asks for one.
float PaintOpacity();

// A piece of a big page is laid out inside the elements open where it was
// cut; each carries this attribute with the edges that lie in other pieces
// ("top", "bottom" or both). While a scope is open on a thread, elements
// styled there leave those edges out (border, padding, margin) and keep the
// margin of their child at the edge inside them.
inline constexpr char PieceEdgesAttribute[] = "lumarix-piece-edges";
class PieceEdgesScope {
public:
  PieceEdgesScope();
  ~PieceEdgesScope();
  PieceEdgesScope(const PieceEdgesScope &) = delete;
  PieceEdgesScope &operator=(const PieceEdgesScope &) = delete;

private:
  bool was;
};
