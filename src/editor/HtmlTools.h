#pragma once
// The source editor's context menu: a small HTML tool box that inserts
// entities and line tags, wraps the selection in markup, inserts links and
// pictures with paths relative to the edited page, links to every file of a
// folder tree, and turns a semicolon-separated file into a table.
//
// Wiring (the editor window): THtmlTools::Attach(memo, window) once after the
// editor control exists. It takes over the control's context menu and adds
// the items' short cuts (Ctrl+I, Ctrl+L, F5) to the window; Scintilla's own
// bindings of those keys (Ctrl+L cuts the line) are dropped. Set InitialDir
// on show (the folder of EditFile); links are relative to EditFile.

#include "search/FileSearch.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class QsciScintilla;
class TPromptDlg;

namespace HtmlTools {

// The chosen file's path relative to the folder of editFile: "../" for each
// folder to climb out of, then the folders to descend into (names compared
// without letter case), then the file name; the full path when the two lie on
// different drives. Backslashes become slashes.
QString RelativeLinkPath(const QString &editFile, const QString &chosenFile);

// A name made safe inside HTML text and double-quoted attribute values.
QString EscapeName(const QString &name);

// The lines of a file as the editor's lists read them: CR LF, LF and CR end a
// line; a last line without a line end counts.
QStringList SplitLines(const QString &text);

// The number of ";" in line, plus one when it is not empty and does not end with ";".
int CsvFieldCount(const QString &line);

// The table for the lines: every row has as many cells as the line with the
// most fields, short lines padded with empty cells; fields copied as they
// are. Empty when no line has a field.
QString CsvTable(const QStringList &lines);

// An upper bound of CsvTable's length, found without building it.
qint64 CsvTableLengthBound(const QStringList &lines);

// Tables longer than this are refused with a message instead of inserted.
constexpr qint64 MaxTableLength = 16 * 1024 * 1024;

} // namespace HtmlTools

class THtmlTools : public QObject {
  Q_OBJECT
public:
  // prompt: the run's PromptDlg() unless a test gives its own.
  THtmlTools(QsciScintilla *memo, QWidget *owner, TPromptDlg *prompt = nullptr);
  static THtmlTools *Attach(QsciScintilla *memo, QWidget *owner);

  QMenu *PopupMenu;
  QAction *Copyright1, *Trademark1, *RegisteredTrademark1, *Bullet1, *BR1, *P1, *Bold1, *Italic1, *mnuComment;
  QAction *Grafikeinfgen1, *DateiLink1, *mnuAllURLs, *mnuRefresh, *CSValsTabelleeinfgen1, *AHREFerzeugen1;

  TFileSearch SearchURls;

  // Initial folder of the file and picture choice; empty means the folder of EditFile.
  QString InitialDir;
  // What "&Aktualisieren" does (default: the control repaints).
  std::function<void()> Refresh;

  // The two ways text goes in: through the clipboard at the caret, or in
  // place of a non-empty selection.
  void Insert(const QString &text);
  void Wrap(const QString &opening, const QString &closing);
  void WrapWith(const std::function<QString(const QString &selection)> &make);

public slots:
  void Copyright1Click();
  void Trademark1Click();
  void RegisteredTrademark1Click();
  void Bullet1Click();
  void BR1Click();
  void P1Click();
  void Bold1Click();
  void Italic1Click();
  void mnuCommentClick();
  void Grafikeinfgen1Click();
  void DateiLink1Click();
  void mnuAllURLsClick();
  void mnuRefreshClick();
  void CSValsTabelleeinfgen1Click();
  void AHREFerzeugen1Click();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void SearchURlsFileFind(const QString &fullpath, const TSearchRec &info);
  void SearchURlsFinish();
  QString DialogFolder() const;
  TPromptDlg &Prompt();

  QsciScintilla *memo;
  QWidget *owner;
  TPromptDlg *prompt;
};
