#pragma once
// The source editor's text control: QScintilla with HTML colouring, line
// numbers, word wrap and the search the find and replace dialogs share.
// The whole text goes in and out with its NUL characters and its line ends
// as they are, which QScintilla's own setText and text do not promise.

#include <Qsci/qsciscintilla.h>

class QsciLexerHTML;

class SourceTextEdit : public QsciScintilla {
  Q_OBJECT
public:
  explicit SourceTextEdit(QWidget *parent = nullptr);

  // Replaces the text without raising Changed and without undo; lfOnly sets
  // the line end new lines get.
  void SetWholeText(const QString &text, bool lfOnly);
  QString WholeText() const;
  qsizetype CharacterCount() const { return characters; } // code points, line ends included
  int LineCount() const { return lines(); }
  QString Line(int line) const;                       // without its line end
  int LineLengthWithEnd(int line) const;              // in characters
  void CaretLineColumn(int &line, int &column) const; // 0-based, column in characters
  // Caret to the line's start with the line near the top of the window.
  void GoToLine(int line);

  QFont EditorFont() const { return editorFont; }
  void SetEditorFont(const QFont &font);

  // The search the find and replace dialogs, F3 and the link list share.
  struct SearchOptions {
    bool caseSensitive = false;
    bool wholeWord = false;
    bool backwards = false;
  };
  QString SearchText;
  SearchOptions Options;
  // What the dialogs start with: the selection when it lies within one line, else SearchText.
  QString SelectionOrSearchText() const;
  // From the caret, without wrapping; selects and shows the match. A failed
  // search is reported with a message when report is set.
  bool FindNext(bool report = true);
  // Replaces the selection when it is a match of SearchText, then finds the next.
  bool ReplaceAndFindNext(const QString &replacement);
  // Every match from the start, as one undo step; returns how many.
  int ReplaceAll(const QString &replacement);

signals:
  // Every change of the text after SetWholeText, by typing, pasting, undo or code.
  void Changed();

private:
  void Modified(int position, int type, const char *text, int length);
  bool SelectionMatches() const;

  QsciLexerHTML *lexer;
  QFont editorFont;
  qsizetype characters = 0;
  bool loading = false;
};
