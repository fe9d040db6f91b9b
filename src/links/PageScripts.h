#pragma once
// Scripts and include comments in pages. The page view runs no scripts: a
// page that needs one is offered to the desktop's web browser, once per
// document. Include comments get the date, the time or another file's text.

#include <QString>
#include <QStringList>

class LinkPageView;

// The document for which the script question was last considered; the
// history-change handling also stores the focused viewer's file here.
extern QString LastScriptDocument;

// HTMLFrameScript: a script element was found while the page was parsed.
void HandleScript(LinkPageView &view, const QString &language);

// HTMLFrameInclude: the text that replaces an include comment (empty for
// nothing). Commands are compared without regard to letter case; a relative
// file name is taken from the current folder.
QString IncludeText(const QString &command, const QStringList &params);
