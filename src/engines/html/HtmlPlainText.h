#pragma once
// The select-all text and title of a page without a layout, for the index
// builder. Only plain pages take this road: tags whose display the built-in
// style sheet alone decides, no style sheets or style attributes, no floats,
// no form fields, tables in their plain shape. For those the text is the one
// HtmlDocument gives after a layout; for every other page the answer is
// "not plain" and the caller lays the page out.

#include <QByteArray>
#include <QString>

// Reads the file as HtmlDocument::LoadFile does (throws ELoadError when it
// cannot be read). Returns false when the page is not plain.
bool PlainFileText(const QString &fileName, QString &title, QString &text);

// The same for source text already decoded.
bool PlainPageText(const QString &source, QString &title, QString &text);

// The same after the pre-pass; utf8 is pre.Html as UTF-8.
struct HtmlPrePassResult;
bool PlainPrePassText(const HtmlPrePassResult &pre, const QByteArray &utf8, QString &title, QString &text);

// The same walk for a styled page whose style sheets (linked, in STYLE
// elements, in style attributes) decide what shows only in ways it reads
// for certain: display, float, position, white-space and plain generated
// text, through selectors of tags, classes, ids and attributes. False for
// every other page; baseFile resolves the sheets, width answers media queries.
namespace TextCss {
class SheetCache;
}
bool StyledPrePassText(const HtmlPrePassResult &pre, const QByteArray &utf8, const QString &baseFile,
                       TextCss::SheetCache &cache, int width, QString &title, QString &text);
