#pragma once
// On a disc of generated pages the HTML parser alone costs about as much CPU
// as the whole of the index peer's job. Such pages keep to a small, regular
// subset of HTML, for which the parser's tree follows from a few rules. The
// quick tree builds that same tree, in the parser's own structures and with
// its allocator, and gives up (returns null) at the first construct whose
// tree-building rule it does not follow exactly; the caller then runs the
// parser, which remains the reference. tst_htmlquicktree and the page fuzzer
// compare both trees with SameGumboTree.

#include <gumbo.h>

#include <cstddef>
#include <string>

// The tree of the NUL-free UTF-8 source, or null where the parser must build
// it. The output's errors vector is empty; source positions, original texts
// and tags, parse flags and the quirks mode are not kept, so the tree is for
// the text roads only (never for litehtml or the piece cutter). Some of its
// strings are static: it lives in an arena and is never handed to
// gumbo_destroy_output.
GumboOutput *QuickTreeParse(const GumboOptions &options, const char *source, size_t length);

// Whether two trees agree in everything the text roads read: node types,
// tags and namespaces, attribute names and values in order, children in
// order, texts, parents and positions among them, from the document down.
// On a difference `where` says what differs.
bool SameGumboTree(const GumboOutput *a, const GumboOutput *b, std::string *where = nullptr);

// Both builders over one source, as tst_htmlquicktree and the page fuzzer hold
// them to each other (with the text roads' options, in memory of its own):
// Declined where the quick tree gives up, else whether the trees agree (on a
// difference `where` says what differs).
enum class QuickTreeCheck { Declined, Same, Differs };
QuickTreeCheck CheckQuickTree(const char *source, size_t length, std::string *where = nullptr);
