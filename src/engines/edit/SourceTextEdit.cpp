#include "engines/edit/SourceTextEdit.h"

#include "platform/Prompts.h"

#include <Qsci/qscilexerhtml.h>

namespace {

qsizetype CountCharacters(const char *utf8, qsizetype length) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < length; ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
      ++n;
  return n;
}

qsizetype CountCharacters(const QString &text) {
  qsizetype n = text.size();
  for (QChar c : text)
    if (c.isLowSurrogate())
      --n;
  return n;
}

} // namespace

SourceTextEdit::SourceTextEdit(QWidget *parent) : QsciScintilla(parent) {
  setUtf8(true);
  lexer = new QsciLexerHTML(this);
  lexer->setDefaultPaper(Qt::white);
  lexer->setDefaultColor(Qt::black);
  lexer->setPaper(Qt::white, -1);
  setLexer(lexer);
  SetEditorFont(QFont(QStringLiteral("Courier New"), 10));

  setSelectionForegroundColor(Qt::white);
  setSelectionBackgroundColor(QColor(0, 0, 128));
  setMarginType(0, NumberMargin);
  setMarginLineNumbers(0, true);
  setMarginWidth(1, 0);
  setMarginsBackgroundColor(Qt::white);
  setMarginsForegroundColor(Qt::black);
  setEdgeMode(EdgeLine);
  setEdgeColumn(80);
  setEdgeColor(QColor(192, 192, 192));
  setWrapMode(WrapWord);
  setAutoIndent(true);
  setTabWidth(8);
  setIndentationsUseTabs(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The lines on screen keep their layout, so a keystroke lays out only its own line.
  SendScintilla(SCI_SETLAYOUTCACHE, static_cast<unsigned long>(SC_CACHE_PAGE));

  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char *text, int length, int, int, int, int, int, int) {
            Modified(position, type, text, length);
          });
  connect(this, &QsciScintilla::linesChanged, this,
          [this] { setMarginWidth(0, QString(QString::number(lines()).size() + 1, '9')); });
}

void SourceTextEdit::SetWholeText(const QString &text, bool lfOnly) {
  loading = true;
  const QByteArray utf8 = text.toUtf8();
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  SendScintilla(SCI_CLEARALL);
  // Text inserted into a wrapping editor is wrapped at once, a second for a
  // big page; switched on afterwards, the lines on screen are wrapped first
  // and the rest while the program is idle.
  const WrapMode wrap = wrapMode();
  setWrapMode(WrapNone);
  SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
  setWrapMode(wrap);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_SETSAVEPOINT);
  SendScintilla(SCI_GOTOPOS, 0UL);
  setEolMode(lfOnly ? EolUnix : EolWindows);
  characters = CountCharacters(text);
  loading = false;
}

QString SourceTextEdit::WholeText() const {
  const long length = SendScintilla(SCI_GETLENGTH);
  const auto *bytes = reinterpret_cast<const char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
  return bytes ? QString::fromUtf8(bytes, length) : QString();
}

QString SourceTextEdit::Line(int line) const {
  QString t = text(line);
  if (t.endsWith(QLatin1String("\r\n")))
    t.chop(2);
  else if (t.endsWith('\n') || t.endsWith('\r'))
    t.chop(1);
  return t;
}

int SourceTextEdit::LineLengthWithEnd(int line) const {
  const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long end = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
  const long stop = end < 0 ? SendScintilla(SCI_GETLENGTH) : end;
  return int(SendScintilla(SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), stop));
}

void SourceTextEdit::CaretLineColumn(int &line, int &column) const {
  const long pos = SendScintilla(SCI_GETCURRENTPOS);
  line = int(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
  const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  column = int(SendScintilla(SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), pos));
}

void SourceTextEdit::GoToLine(int line) {
  // Coming from the end makes the line scroll in at the top.
  setCursorPosition(qMax(0, lines() - 1), 0);
  setCursorPosition(line, 0);
  SendScintilla(SCI_SETFIRSTVISIBLELINE,
                static_cast<unsigned long>(SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line))));
}

void SourceTextEdit::SetEditorFont(const QFont &font) {
  editorFont = font;
  lexer->setDefaultFont(font);
  lexer->setFont(font, -1);
  setMarginsFont(font);
  setMarginWidth(0, QString(QString::number(lines()).size() + 1, '9'));
}

QString SourceTextEdit::SelectionOrSearchText() const {
  const QString selection = selectedText();
  if (!selection.isEmpty() && !selection.contains('\n') && !selection.contains('\r'))
    return selection;
  return SearchText;
}

bool SourceTextEdit::FindNext(bool report) {
  if (SearchText.isEmpty())
    return false;
  // Forward from the end of the selection (a match just found), backwards from its start.
  const long from = SendScintilla(Options.backwards ? SCI_GETSELECTIONSTART : SCI_GETSELECTIONEND);
  int line = 0, index = 0;
  lineIndexFromPosition(int(from), &line, &index);
  const bool found = findFirst(SearchText, false, Options.caseSensitive, Options.wholeWord, false, !Options.backwards,
                               line, index, true);
  if (!found && report)
    AppPrompts().Information(QStringLiteral("Der Suchtext \"%1\" wurde nicht gefunden.").arg(SearchText));
  return found;
}

bool SourceTextEdit::SelectionMatches() const {
  const QString selection = selectedText();
  return !selection.isEmpty() &&
         selection.compare(SearchText, Options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

bool SourceTextEdit::ReplaceAndFindNext(const QString &replacement) {
  if (SelectionMatches())
    replaceSelectedText(replacement);
  return FindNext();
}

int SourceTextEdit::ReplaceAll(const QString &replacement) {
  if (SearchText.isEmpty())
    return 0;
  const QByteArray what = SearchText.toUtf8();
  const QByteArray with = replacement.toUtf8();
  SendScintilla(SCI_SETSEARCHFLAGS, static_cast<unsigned long>((Options.caseSensitive ? SCFIND_MATCHCASE : 0) |
                                                               (Options.wholeWord ? SCFIND_WHOLEWORD : 0)));
  int count = 0;
  long start = 0;
  beginUndoAction();
  for (;;) {
    SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(start));
    SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(SendScintilla(SCI_GETLENGTH)));
    const long found = SendScintilla(SCI_SEARCHINTARGET, static_cast<unsigned long>(what.size()), what.constData());
    if (found < 0)
      break;
    const long written = SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(with.size()), with.constData());
    start = found + written;
    ++count;
  }
  endUndoAction();
  return count;
}

void SourceTextEdit::Modified(int position, int type, const char *text, int length) {
  if ((type & SC_MOD_INSERTTEXT) && text)
    characters += CountCharacters(text, length);
  if (type & SC_MOD_BEFOREDELETE) {
    const auto *gone = reinterpret_cast<const char *>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(position), static_cast<long>(length)));
    if (gone)
      characters -= CountCharacters(gone, length);
  }
  if ((type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) && !loading)
    emit Changed();
}
