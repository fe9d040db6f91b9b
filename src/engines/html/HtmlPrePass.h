#pragma once
// The read before litehtml sees a page: includes are spliced in, scripts and
// background sounds are reported (scripts never run), BASE, META refresh,
// FRAMESET and PANEL tags are noted, style sheets lose their comment
// wrappers, and the character data is kept with its source offsets so that
// text positions can be traced back to the source.

#include "engines/html/HtmlDocument.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <vector>

struct HtmlPanelTag {
  QString Name, Type, Src;
};

// The source offset of each character of the stream text. Character data
// mostly comes from consecutive source offsets: kept as runs, an int per
// character would cost more than the text itself on a big page.
class HtmlStreamSource {
public:
  void push_back(int source);
  int operator[](size_t index) const;
  size_t size() const { return count; }
  void shrink_to_fit() { runs.shrink_to_fit(); }

private:
  struct Run {
    int index;  // stream index of the run's first character
    int source; // its source offset; the run's characters follow one by one
  };
  std::vector<Run> runs;
  size_t count = 0;
  int last = -2; // source offset of the last character
};

struct HtmlPrePassResult {
  QString Html;                  // what litehtml parses
  QString StreamText;            // character data in source order, entities decoded
  HtmlStreamSource StreamSource; // source offset of each StreamText character
  QString BaseHref, BaseTarget;
  HtmlMetaRefresh Refresh;
  bool FrameSet = false;
  bool HasSound = false;
  QList<HtmlPanelTag> Panels;
  QColor LinkColor, VisitedColor; // BODY LINK and VLINK when given
};

// A colour attribute as old pages write it: a name, #rrggbb or rrggbb.
QColor ColorValue(const QString &value);

// Decodes page bytes: a byte-order mark decides first, then a META charset;
// an undeclared page is UTF-8 when its bytes are valid UTF-8 with at least one
// multi-byte sequence, and Windows-1252 otherwise.
QString DecodePageBytes(const QByteArray &bytes);
// True when DecodePageBytes reads the page as UTF-8 (a mark, a UTF-8
// declaration or none, and valid UTF-8 bytes).
bool PageIsUtf8(const QByteArray &bytes);

// Runs the pre-pass over decoded source text. Without stream, StreamText and
// StreamSource stay empty (the index's text roads read Html alone).
HtmlPrePassResult RunPrePass(const QString &source, const HtmlPrePassEvents &events, bool stream = true);

// The same pass for the index's text roads over the page's bytes, for pages
// read as UTF-8 or Latin-1: res without Html and stream text, and html, the
// Html RunPrePass would give as UTF-8. False for other pages (res and html
// then untouched): those take DecodePageBytes and RunPrePass.
bool RunPrePassUtf8(const QByteArray &page, HtmlPrePassResult &res, QByteArray &html);

// Style text with each ";" inside url(data:...) as %3B: litehtml splits
// declarations at every unquoted ";" ("data:image/png;base64,..."); the
// data: header is read back percent-decoded.
QString DataUrlSemicolonsEscaped(QString css);
