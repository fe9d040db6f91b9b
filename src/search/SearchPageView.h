#pragma once
// The search's steps that act on the main window's frame view, so the main
// window can pass them on as the callbacks of TIndexForm and ScanSearch.

#include <QString>

class TFrameViewer;

// After a quick-search document was loaded into target: focus the target's
// viewer if the frame exists, then find keyword (without regard to case) from
// the start, in that viewer or else in the frame view's focused viewer.
void FindKeywordInTarget(TFrameViewer &view, const QString &target, const QString &keyword);

// A finished result page into the base target of the page shown: a focused
// viewer of that frame is cleared first; an empty base target shows nothing;
// a page that does not load is not reported.
void ShowResultInBaseTarget(TFrameViewer &view, const QString &resultPage);

// "Suchergebnis speichern unter...": enabled exactly when the focused viewer
// shows the latest result page; saving shows the copy in the base target.
bool SaveSearchEnabledFor(const TFrameViewer &view, const QString &resultPage);
void SaveSearchFromView(TFrameViewer &view, const QString &resultPage);
