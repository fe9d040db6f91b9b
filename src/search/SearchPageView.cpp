#include "search/SearchPageView.h"

#include "search/ScanSearch.h"

#include "engines/html/TFrameViewer.h"
#include "platform/Errors.h"

#include <QCoreApplication>

void FindKeywordInTarget(TFrameViewer &view, const QString &target, const QString &keyword) {
  if (THTMLViewer *frame = view.ViewerOfFrame(target)) {
    frame->SetFocus();
    if (THTMLViewer *focused = view.FocusedViewer()) {
      focused->SetSearchStart(0);
      focused->FindText(keyword, false);
    }
    return;
  }
  view.SetSearchStart(0);
  view.FindText(keyword, false);
}

void ShowResultInBaseTarget(TFrameViewer &view, const QString &resultPage) {
  const QString target = view.PageBaseTarget();
  THTMLViewer *frame = view.ViewerOfFrame(target);
  if (frame && frame == view.FocusedViewer()) {
    frame->ClearDocument();
    QCoreApplication::processEvents();
  }
  if (target.isEmpty())
    return;
  try {
    view.LoadPageInFrame(target, resultPage);
  } catch (const LumarixError &) {
    // the page stays in the work folder; not being shown is not reported
  }
}

bool SaveSearchEnabledFor(const TFrameViewer &view, const QString &resultPage) {
  THTMLViewer *focused = view.FocusedViewer();
  return SaveSearchEnabled(focused != nullptr, focused ? focused->ViewerFile() : QString(), resultPage);
}

void SaveSearchFromView(TFrameViewer &view, const QString &resultPage) {
  const QString chosen = SaveSearchResult(resultPage);
  if (!chosen.isEmpty())
    view.LoadPageInFrame(view.PageBaseTarget(), chosen);
}
