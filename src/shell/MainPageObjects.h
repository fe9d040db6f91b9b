#pragma once
// The main window's page objects: fills the panels of HTMLFrame, plays its
// background sounds and runs the picture buttons' commands through the
// window's own handlers and the services object.

#include "links/PageObjects.h"

#include <functional>
#include <memory>

class MainServices;
class TMainForm;

class MainPageObjects final : public PageObjectHost {
public:
  // Attaches to the page view's panel and sound events until destroyed.
  MainPageObjects(TMainForm &main, MainServices &services);
  ~MainPageObjects() override;

  TPageObjects &Objects() { return *objects; }

  QString CommandCaption(int command) const override;
  void RunCommand(int command) override;

private:
  TMainForm &main;
  MainServices &services;
  std::unique_ptr<TPageObjects> objects;
};
