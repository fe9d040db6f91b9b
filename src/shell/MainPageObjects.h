#pragma once
// The main window's page objects: fills the panels of HTMLFrame, plays its
// background sounds and runs the picture buttons' commands through the
// window's own handlers and the services object.

#include "links/PageObjects.h"

#include <functional>
#include <memory>

class MainServices;
class ScanSearch;
class TActionDlg;
class TMainForm;

class MainPageObjects final : public PageObjectHost {
public:
  // Attaches to the page view's panel and sound events until destroyed.
  // progress: the scan search's progress window (none: the walk shows none).
  MainPageObjects(TMainForm &main, MainServices &services, TActionDlg *progress = nullptr);
  ~MainPageObjects() override;

  TPageObjects &Objects() { return *objects; }

  QString CommandCaption(int command) const override;
  void RunCommand(int command) override;
  // The search panel's button: one walk at a time, into the work folder of now.
  void StartScanSearch(const QString &query);

private:
  TMainForm &main;
  MainServices &services;
  TActionDlg *progress;
  std::unique_ptr<ScanSearch> scanSearch;
  std::unique_ptr<TPageObjects> objects; // released first: it may still hold a search's panel
};
