#pragma once
// "URLs testen" of the source editor: tests the links of the edited text
// (LinkCheck's rule), lists the faulty ones in LinksBox on the "URL-Test" bar,
// tells the count and puts a report on the clipboard. Choosing an entry finds
// it in the text.
//
// Wiring (the editor window): make one per editor with its QsciScintilla and
// the window itself as owner; place URLBar in the window's control bar (it is
// made here, hidden, holding the label "URLs:" and LinksBox); bind CheckBtn
// and "&URLs testen" to CheckBtnClick; hide URLBar on show; call URLBarResize
// when the bar is resized; give FindNext the editor's own find-next so its
// find options apply. LinksBox is a drop-down list (QComboBox, 30 entries
// visible); activating an entry calls LinksBoxClick.

#include <QObject>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QToolBar;
class QWidget;
class QsciScintilla;

class TLinkChecker : public QObject {
  Q_OBJECT
public:
  TLinkChecker(QsciScintilla *memo, QWidget *owner);

  QToolBar *URLBar;
  QLabel *URLLabel;
  QComboBox *LinksBox;

  // The editor window's caption as it is now (default: the title of the owner's window).
  std::function<QString()> Caption;
  // Sets the search text and finds its next occurrence from the caret
  // (default: forward, letter case ignored, no wrap).
  std::function<void(const QString &)> FindNext;

  // The editor's file; empty means EditFile.
  QString FileName;

  // The entries of the last check.
  QStringList Entries() const;

public slots:
  void CheckBtnClick();
  void LinksBoxClick();
  void URLBarResize();

private:
  QsciScintilla *memo;
  QWidget *owner;
};
