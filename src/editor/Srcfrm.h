#pragma once
// The source editor window: the HTML file behind the page in a colouring
// text editor, saved with umlauts as entities, new pages from the template,
// printing of the plain lines, find and replace, and the link test's bar.
// Made hidden at start-up and reused for the whole run; it is not modal.

#include "editor/SourceFile.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;
class SourceTextEdit;
class TFrameViewer;
class THtmlTools;
class TLinkChecker;
class TSrcFindDialog;
class TSrcReplaceDialog;

class TSrcForm : public QMainWindow {
  Q_OBJECT
public:
  // pageView: the main window's page view, whose page is edited and reloaded.
  explicit TSrcForm(TFrameViewer *pageView, QWidget *parent = nullptr);

  // The main window's commands: the focused document at the clicked place,
  // or the frame-set document. While the editor is shown they only bring it
  // to the front. A file that cannot be opened throws (German message) and
  // leaves the editor hidden.
  void EditSource();
  void EditFrame();
  // Both end here: loads the file and shows the editor.
  void Open(const QString &viewerFile);

  bool Modified() const { return modified; }
  const SourceFile &File() const { return file; }
  // The sixteen lines of a new page.
  static QStringList TemplateLines();
  // Prints the lines in the font, one printed line each (tabs at every eighth column).
  static void PrintLines(QPrinter &printer, const QFont &font, const QStringList &lines);

  // The print dialog; tests answer it. True on OK.
  std::function<bool(QPrinter &)> RunPrintDialog;

  // Handlers, named after the window's components.
  void FormShow();
  void SaveBtnClick();
  void mnuFileSaveAsClick();
  void mnuFileNewClick();
  void PrintBtnClick();
  void FontListChange();
  void SizeListChange();
  void FindBtnClick();
  void FindNextBtnClick();
  void ReplaceBtnClick();
  void mnuCutClick();
  void mnuCopyClick();
  void mnuPasteClick();
  void mnuRefreshClick();
  void Memo1Change();
  void ExitBtnClick();
  void mnuToolbarClick();
  void mnuSchalterClick();
  void mnuURLClick();
  void URLBarResize();
  void CheckBtnClick();
  void LinksBoxClick();

  QToolBar *ToolBar, *URLBar;
  QAction *NewBtn, *SaveBtn, *PrintBtn, *FindBtn, *FindNextBtn, *ReplaceBtn, *CheckBtn, *ExitBtn;
  QComboBox *FontList, *SizeList, *LinksBox;
  QLabel *URLLabel;
  SourceTextEdit *Memo1;
  QLabel *StatusPanel[4];
  QMenu *mnuFile, *mnuEdit, *mnuToolbar;
  // The text's context menu (HTML tools) and the link test with its "URL-Test" bar.
  THtmlTools *Tools;
  TLinkChecker *LinkChecker;
  QAction *mnuFileNew, *mnuFileSave, *mnuFileSaveAs, *mnuFilePrint, *mnuExit;
  QAction *mnuCut, *mnuCopy, *mnuPaste, *mnuFind, *mnuFindNext, *mnuReplace, *mnuCheckURLs;
  QAction *mnuSchalter, *mnuURL;
  TSrcFindDialog *FindDialog;
  TSrcReplaceDialog *ReplaceDialog;

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormCreate();
  void CreateMenus();
  void CreateToolBars();
  void SetCaption(); // also tells the tools the file
  bool AskToSave() const;
  // The file chosen in the save dialog titled title becomes the one edited; false on Cancel.
  bool TakeChosenFile(const QString &title);
  // The folder of EditFile as it exists on disc, for the file dialogs.
  QString EditFolder() const;
  void UpdatePanels();

  TFrameViewer *pageView;
  SourceFile file;
  // The file on disc behind EditFile (which is upper-cased when it comes from the page view).
  QString filePath;
  bool modified = false;
  bool metaRefreshWasOn = false;
  QTimer *panelTimer;
};
