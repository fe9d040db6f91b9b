#pragma once
// The link dispatch's view of a TFrameViewer (HTMLFrame or SponsorFrame).

#include "LinkDispatch.h"

#include "engines/html/TFrameViewer.h"

class FrameViewLinks : public LinkPageView {
public:
  explicit FrameViewLinks(TFrameViewer *view) : view(view) {}
  bool IsBusy() const override { return view->IsBusy(); }
  bool HasFocusedViewer() const override { return view->FocusedViewer() != nullptr; }
  QString FocusedViewerFile() const override {
    THTMLViewer *viewer = view->FocusedViewer();
    return viewer ? viewer->ViewerFile() : QString();
  }
  QString FocusedViewerExpandPath(const QString &link) const override {
    THTMLViewer *viewer = view->FocusedViewer();
    return viewer ? viewer->ExpandPath(link) : view->ExpandPath(link);
  }
  QString ExpandPath(const QString &link) const override { return view->ExpandPath(link); }
  void LoadPage(const QString &file) override { view->LoadPage(file); }

private:
  TFrameViewer *view;
};
