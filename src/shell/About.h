#pragma once
// The about box: logo, version line and copyright line. Two buttons lie
// outside the visible area and are reached by Alt+I (swap the pictures) and
// Alt+D (show authoring commands in the main window).

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget *parent = nullptr);

  // What "&Debug" shows in the main window.
  std::function<void()> OnDebug;

  void FormShow();
  void Button1Click();
  void Button2Click();
  void DebugBtnClick();

  // The copyright entry of the program's version information.
  static QString LegalCopyright();

  QFrame *Panel1;
  QLabel *Copyright;
  QLabel *Label1;
  QLabel *Macker;
  QPushButton *Button1;
  QPushButton *Button2;
  QLabel *LogoImage;
  QPushButton *DebugBtn;
  bool LogoFromDisc = false; // HTML/LOGO.BMP replaced the design logo

protected:
  void showEvent(QShowEvent *) override;

private:
  void FormCreate();
};
