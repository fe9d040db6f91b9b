#pragma once
// The options dialog: default font, size and the five default colours of the
// main page view, with a preview. "Ok" applies them for the rest of the run;
// nothing is stored.

#include "engines/html/HtmlDocument.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class ColorGrid;
class QLabel;
class QListWidget;
class QPushButton;
class SpinEdit;
class THTMLViewer;

class TConfigForm : public QDialog {
  Q_OBJECT
public:
  explicit TConfigForm(QWidget *parent = nullptr);

  // The main page view: read at every opening, written by "Ok".
  std::function<PageViewDefaults()> ReadMainView;
  std::function<void(const PageViewDefaults &)> WriteMainView;

  // Handlers, public so that tests drive them.
  void FormShow();
  void ColorGridChange(int grid); // 0 to 4: ColorGrid1 to ColorGrid5
  void FontListBoxClick();
  void PreFontListBoxClick();
  void FontSizeEditChange();
  void OkBtnClick();
  void CancelBtnClick();

  static QString PreviewText();

  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
  QPushButton *OkBtn, *CancelBtn;
  ColorGrid *ColorGrid1, *ColorGrid2, *ColorGrid3, *ColorGrid4, *ColorGrid5;
  SpinEdit *FontSizeEdit;
  QListWidget *FontListBox, *PreFontListBox;
  THTMLViewer *FontViewer;
  QStringList Fake; // the 16 grid colours as decimal numbers, red in the low byte

protected:
  void showEvent(QShowEvent *) override;

private:
  void FormCreate();
  ColorGrid *Grid(int i) const;
  QColor PreviewColor(int grid) const;
  void SetPreviewColor(int grid, const QColor &c);
  static void SelectEqual(QListWidget *list, const QString &name);
};
