#include "editor/Srcfrm.h"

#include "editor/HtmlTools.h"
#include "editor/LinkChecker.h"
#include "editor/SrcFindDialog.h"
#include "editor/SrcReplaceDialog.h"
#include "engines/edit/SourceTextEdit.h"
#include "engines/html/TFrameViewer.h"
#include "links/Global.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString NotSavedQuestion =
    QStringLiteral("Quelltext wurde noch nicht gespeichert! Soll er jetzt gesichert werden?");
const QString HtmlFilter = QStringLiteral("HTML-Dateien  (*.HTM)|*.HTM");

class WaitCursor {
public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString ExpandTabs(const QString &line) {
  if (!line.contains('\t'))
    return line;
  QString out;
  for (QChar c : line) {
    if (c == '\t')
      out += QString(8 - out.size() % 8, ' ');
    else
      out += c;
  }
  return out;
}

// The style has no printer among its icons.
QIcon PrinterIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::white);
  p.drawRect(4, 1, 8, 6); // the sheet going in
  p.setBrush(QColor(160, 160, 168));
  p.drawRect(1, 6, 14, 6); // the body
  p.setBrush(Qt::white);
  p.drawRect(4, 10, 8, 5); // the printed sheet
  p.setPen(QColor(0, 160, 0));
  p.drawPoint(13, 8);
  return QIcon(pixmap);
}

} // namespace

TSrcForm::TSrcForm(TFrameViewer *pageView, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint),
      pageView(pageView) {
  setObjectName(QStringLiteral("SrcForm"));
  setWindowTitle(QStringLiteral("Quelltext"));
  RunPrintDialog = [this](QPrinter &printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
  FormCreate();
}

// ---- building the window

void TSrcForm::FormCreate() {
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
    setFont(QFont(QStringLiteral("Tahoma"), 8));

  Memo1 = new SourceTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  setCentralWidget(Memo1);
  connect(Memo1, &SourceTextEdit::Changed, this, &TSrcForm::Memo1Change);
  panelTimer = new QTimer(this);
  panelTimer->setSingleShot(true);
  connect(panelTimer, &QTimer::timeout, this, &TSrcForm::UpdatePanels);

  FindDialog = new TSrcFindDialog(Memo1, this);
  ReplaceDialog = new TSrcReplaceDialog(Memo1, this);

  Tools = THtmlTools::Attach(Memo1, this);
  Tools->Refresh = [this] { mnuRefreshClick(); };
  LinkChecker = new TLinkChecker(Memo1, this);
  LinkChecker->FindNext = [this](const QString &text) {
    Memo1->SearchText = text;
    Memo1->FindNext();
  };
  CreateToolBars();
  CreateMenus();

  const int widths[4] = {185, 185, 80, 600};
  const QString texts[4] = {QStringLiteral("Zeile:"), QStringLiteral("Zeichen:"), QString(), QString()};
  for (int i = 0; i < 4; ++i) {
    StatusPanel[i] = new QLabel(texts[i], this);
    StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    StatusPanel[i]->setFixedWidth(widths[i]);
    StatusPanel[i]->setFrameShape(QFrame::StyledPanel);
    statusBar()->addWidget(StatusPanel[i]);
  }

  // Fonts: the installed ones, the editor's own chosen.
  FontList->addItems(QFontDatabase::families());
  const int font = FontList->findText(Memo1->EditorFont().family());
  FontList->setCurrentIndex(font >= 0 ? font : 0);
  const int size = SizeList->findText(QString::number(Memo1->EditorFont().pointSize()));
  SizeList->setCurrentIndex(size >= 0 ? size : 0);
  connect(FontList, &QComboBox::activated, this, &TSrcForm::FontListChange);
  connect(SizeList, &QComboBox::activated, this, &TSrcForm::SizeListChange);
}

void TSrcForm::CreateToolBars() {
  ToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  URLBar = LinkChecker->URLBar;
  URLLabel = LinkChecker->URLLabel;
  LinksBox = LinkChecker->LinksBox;
  for (QToolBar *bar : {ToolBar, URLBar}) {
    // Floating, and docked again only into the bar above the text.
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setFloatable(true);
    bar->setMovable(true);
    bar->setIconSize(QSize(16, 16));
  }
  const auto button = [this](const char *name, const QString &hint, const QIcon &icon) {
    QAction *a = ToolBar->addAction(icon, hint);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    if (QWidget *w = ToolBar->widgetForAction(a))
      w->setFixedSize(28, 24);
    return a;
  };
  NewBtn = button("NewBtn", QStringLiteral("Neue HTML-Datei"), style()->standardIcon(QStyle::SP_FileIcon));
  SaveBtn = button("SaveBtn", QStringLiteral("Speichern"), style()->standardIcon(QStyle::SP_DialogSaveButton));
  PrintBtn = button("PrintBtn", QStringLiteral("Drucken"), PrinterIcon());
  FindBtn = button("FindBtn", QStringLiteral("Suchen"), style()->standardIcon(QStyle::SP_FileDialogContentsView));
  FindNextBtn = button("FindNextBtn", QStringLiteral("Weitersuchen"), style()->standardIcon(QStyle::SP_ArrowForward));
  FindNextBtn->setEnabled(false);
  ReplaceBtn =
      button("ReplaceBtn", QStringLiteral("Suchen und Ersetzen"), style()->standardIcon(QStyle::SP_BrowserReload));
  CheckBtn = button("CheckBtn", QStringLiteral("URLs testen"), style()->standardIcon(QStyle::SP_DialogApplyButton));
  ExitBtn = button("ExitBtn", QStringLiteral("Schließen"), style()->standardIcon(QStyle::SP_DialogCloseButton));
  FontList = new QComboBox(ToolBar);
  FontList->setObjectName(QStringLiteral("FontList"));
  FontList->setFixedWidth(149);
  FontList->setFont(QFont(QStringLiteral("Arial"), 10));
  ToolBar->addWidget(FontList);
  SizeList = new QComboBox(ToolBar);
  SizeList->setObjectName(QStringLiteral("SizeList"));
  SizeList->setFixedWidth(45);
  SizeList->addItems({"8", "9", "10", "11", "12", "16", "18", "20", "22", "24"});
  ToolBar->addWidget(SizeList);

  URLBar->installEventFilter(this);

  addToolBar(Qt::TopToolBarArea, ToolBar);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, URLBar);
  URLBar->hide();

  connect(NewBtn, &QAction::triggered, this, &TSrcForm::mnuFileNewClick);
  connect(SaveBtn, &QAction::triggered, this, &TSrcForm::SaveBtnClick);
  connect(PrintBtn, &QAction::triggered, this, &TSrcForm::PrintBtnClick);
  connect(FindBtn, &QAction::triggered, this, &TSrcForm::FindBtnClick);
  connect(FindNextBtn, &QAction::triggered, this, &TSrcForm::FindNextBtnClick);
  connect(ReplaceBtn, &QAction::triggered, this, &TSrcForm::ReplaceBtnClick);
  connect(CheckBtn, &QAction::triggered, this, &TSrcForm::CheckBtnClick);
  connect(ExitBtn, &QAction::triggered, this, &TSrcForm::ExitBtnClick);
}

void TSrcForm::CreateMenus() {
  const auto item = [this](QMenu *menu, const QString &text, const char *name, const QKeySequence &keys = {}) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    return a;
  };
  mnuFile = menuBar()->addMenu(QStringLiteral("&Datei"));
  mnuFileNew = item(mnuFile, QStringLiteral("&Neu ..."), "mnuFileNew");
  mnuFileSave = item(mnuFile, QStringLiteral("&Speichern"), "mnuFileSave", QKeySequence(Qt::CTRL | Qt::Key_S));
  mnuFileSaveAs = item(mnuFile, QStringLiteral("Speichern unter ..."), "mnuFileSaveAs");
  mnuFilePrint = item(mnuFile, QStringLiteral("&Drucken"), "mnuFilePrint", QKeySequence(Qt::CTRL | Qt::Key_P));
  mnuExit = item(mnuFile, QStringLiteral("B&eenden"), "mnuExit", QKeySequence(Qt::CTRL | Qt::Key_F4));

  mnuEdit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
  mnuCut = item(mnuEdit, QStringLiteral("Auschneiden"), "mnuCut", QKeySequence(Qt::CTRL | Qt::Key_X));
  mnuCopy = item(mnuEdit, QStringLiteral("&Kopieren"), "mnuCopy", QKeySequence(Qt::CTRL | Qt::Key_C));
  mnuPaste = item(mnuEdit, QStringLiteral("E&infügen"), "mnuPaste", QKeySequence(Qt::CTRL | Qt::Key_V));
  mnuFind = item(mnuEdit, QStringLiteral("&Suchen"), "mnuFind", QKeySequence(Qt::CTRL | Qt::Key_F));
  mnuFindNext = item(mnuEdit, QStringLiteral("&Weitersuchen"), "mnuFindNext", QKeySequence(Qt::Key_F3));
  mnuReplace = item(mnuEdit, QStringLiteral("&Ersetzen..."), "mnuReplace");
  mnuCheckURLs = item(mnuEdit, QStringLiteral("&URLs testen"), "mnuCheckURLs");

  mnuToolbar = menuBar()->addMenu(QStringLiteral("Toolbar"));
  mnuToolbar->setObjectName(QStringLiteral("mnuToolbar"));
  mnuSchalter = item(mnuToolbar, QStringLiteral("Schalter"), "mnuSchalter");
  mnuSchalter->setCheckable(true);
  mnuSchalter->setChecked(true);
  mnuURL = item(mnuToolbar, QStringLiteral("URL"), "mnuURL");
  mnuURL->setCheckable(true);

  connect(mnuFileNew, &QAction::triggered, this, &TSrcForm::mnuFileNewClick);
  connect(mnuFileSave, &QAction::triggered, this, &TSrcForm::SaveBtnClick);
  connect(mnuFileSaveAs, &QAction::triggered, this, &TSrcForm::mnuFileSaveAsClick);
  connect(mnuFilePrint, &QAction::triggered, this, &TSrcForm::PrintBtnClick);
  connect(mnuExit, &QAction::triggered, this, &TSrcForm::ExitBtnClick);
  connect(mnuCut, &QAction::triggered, this, &TSrcForm::mnuCutClick);
  connect(mnuCopy, &QAction::triggered, this, &TSrcForm::mnuCopyClick);
  connect(mnuPaste, &QAction::triggered, this, &TSrcForm::mnuPasteClick);
  connect(mnuFind, &QAction::triggered, this, &TSrcForm::FindBtnClick);
  connect(mnuFindNext, &QAction::triggered, this, &TSrcForm::FindNextBtnClick);
  connect(mnuReplace, &QAction::triggered, this, &TSrcForm::ReplaceBtnClick);
  connect(mnuCheckURLs, &QAction::triggered, this, &TSrcForm::CheckBtnClick);
  connect(mnuToolbar, &QMenu::aboutToShow, this, &TSrcForm::mnuToolbarClick);
  connect(mnuSchalter, &QAction::triggered, this, &TSrcForm::mnuSchalterClick);
  connect(mnuURL, &QAction::triggered, this, &TSrcForm::mnuURLClick);
}

// ---- opening

void TSrcForm::EditSource() {
  THTMLViewer *viewer = pageView ? pageView->FocusedViewer() : nullptr;
  if (!viewer || viewer->ViewerFile().isEmpty())
    return;
  if (isVisible()) {
    raise();
    activateWindow();
    return;
  }
  const int target = viewer->SourcePosition(viewer->CaretPosition());
  Open(viewer->ViewerFile());
  Memo1->update();
  const int count = Memo1->LineCount();
  if (target > 0 && count > 0) {
    // The line that holds the target character; each line counted with its
    // own line end, so that LF pages land where CR LF pages do.
    int line = count - 1;
    qint64 sum = 0;
    for (int i = 0; i < count; ++i) {
      sum += Memo1->LineLengthWithEnd(i);
      if (sum >= target) {
        line = i;
        break;
      }
    }
    Memo1->GoToLine(line);
  }
}

void TSrcForm::EditFrame() {
  if (isVisible()) {
    raise();
    activateWindow();
    return;
  }
  if (pageView && !pageView->PageFile().isEmpty())
    Open(pageView->PageFile());
}

void TSrcForm::Open(const QString &viewerFile) {
  // Read first: a file that cannot be edited leaves everything as it was.
  const QString text = file.Load(viewerFile);
  filePath = viewerFile;
  EditFile = UpperCaseAZ(viewerFile);
  Memo1->SetWholeText(text, file.LineFeedOnly());
  FormShow();
}

void TSrcForm::FormShow() {
  metaRefreshWasOn = pageView && (pageView->fvOptions() & fvMetaRefresh);
  if (metaRefreshWasOn)
    pageView->SetfvOptions(pageView->fvOptions() & ~fvMetaRefresh);
  URLBar->hide();
  SetCaption();
  Tools->InitialDir = EditFolder();
  StatusPanel[2]->clear();
  SaveBtn->setEnabled(true);
  modified = false;
  // Without a window manager nothing maximises; the window then takes the screen itself.
  if (QScreen *shown = screen())
    setGeometry(shown->availableGeometry());
  showMaximized();
  raise();
  activateWindow();
  Memo1->setFocus();
  Memo1->update();
}

void TSrcForm::SetCaption() {
  setWindowTitle(QStringLiteral("Quelltext von ") + EditFile);
  // The file as it is on disc: links are relative to its folder.
  LinkChecker->FileName = filePath;
}

QString TSrcForm::EditFolder() const { return Files::Resolve(Files::ExtractFilePath(EditFile)); }

// ---- editing

void TSrcForm::Memo1Change() {
  if (!windowTitle().endsWith('*')) {
    setWindowTitle(windowTitle() + '*');
    StatusPanel[2]->setText(QStringLiteral("Geändert"));
  }
  modified = true;
  // The caret moves after the change is reported.
  panelTimer->start(0);
}

void TSrcForm::UpdatePanels() {
  int line = 0, column = 0;
  Memo1->CaretLineColumn(line, column);
  StatusPanel[0]->setText(QStringLiteral("%1: %2").arg(line + 1).arg(column + 1));
  StatusPanel[1]->setText(QStringLiteral(" Zeichen: ") + QString::number(Memo1->CharacterCount()));
}

void TSrcForm::mnuCutClick() { Memo1->cut(); }
void TSrcForm::mnuCopyClick() { Memo1->copy(); }
void TSrcForm::mnuPasteClick() { Memo1->paste(); }
void TSrcForm::mnuRefreshClick() { Memo1->viewport()->repaint(); }

void TSrcForm::FontListChange() {
  QFont font = Memo1->EditorFont();
  font.setFamily(FontList->currentText());
  Memo1->SetEditorFont(font);
}

void TSrcForm::SizeListChange() {
  QFont font = Memo1->EditorFont();
  font.setPointSize(StrToInt(SizeList->currentText()));
  Memo1->SetEditorFont(font);
}

void TSrcForm::FindBtnClick() { FindDialog->Execute(); }

void TSrcForm::FindNextBtnClick() {
  if (Memo1->SearchText.isEmpty())
    FindDialog->Execute();
  else
    Memo1->FindNext();
}

void TSrcForm::ReplaceBtnClick() { ReplaceDialog->Execute(); }

// ---- saving

void TSrcForm::SaveBtnClick() {
  const QString text = Memo1->WholeText();
  if (text.isEmpty())
    return;
  {
    WaitCursor wait;
    file.Save(filePath, text); // a failure keeps the "*" and the flag
  }
  if (windowTitle().endsWith('*')) {
    setWindowTitle(windowTitle().chopped(1));
    StatusPanel[2]->clear();
  }
  modified = false;
}

bool TSrcForm::AskToSave() const {
  return AppPrompts().Message(Prompts::Icon::Information, QString(), NotSavedQuestion, Prompts::Buttons::YesNo,
                              Prompts::Answer::Yes) == Prompts::Answer::Yes;
}

bool TSrcForm::TakeChosenFile(const QString &title) {
  const std::optional<QString> name = AppPrompts().SaveFileName(title, EditFolder(), QString(), HtmlFilter, "HTM");
  if (!name)
    return false;
  EditFile = *name;
  filePath = *name;
  SetCaption();
  StatusPanel[2]->clear();
  return true;
}

void TSrcForm::mnuFileSaveAsClick() {
  if (modified && AskToSave())
    SaveBtnClick();
  if (!TakeChosenFile(QStringLiteral("Speichern unter")))
    return;
  SaveBtnClick();
}

QStringList TSrcForm::TemplateLines() {
  return {QStringLiteral("<HTML>"),
          QStringLiteral("<!--"),
          QStringLiteral("Automatic code generation done by"),
          QStringLiteral("Tessarine"),
          QStringLiteral("eMail: lumarix@example.com"),
          QStringLiteral("//-->"),
          QStringLiteral("<HEAD>"),
          QStringLiteral("<TITLE> </TITLE>"),
          QStringLiteral("</HEAD>"),
          QStringLiteral("<BODY>"),
          QString(),
          QStringLiteral("<P>"),
          QStringLiteral("<P>"),
          QStringLiteral("</BODY>"),
          QStringLiteral("</HTML>"),
          QString()};
}

void TSrcForm::mnuFileNewClick() {
  if (modified && AskToSave())
    SaveBtnClick();
  if (!TakeChosenFile(QStringLiteral("Neu")))
    return;
  modified = false;
  file.Reset();
  // Like any new text, it counts as a change until it is saved.
  Memo1->SetWholeText(TemplateLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), false);
  Memo1Change();
}

// ---- printing

void TSrcForm::PrintLines(QPrinter &printer, const QFont &font, const QStringList &lines) {
  QPainter painter(&printer);
  painter.setFont(QFont(font, &printer));
  const QFontMetrics metrics(painter.font(), &printer);
  const int height = metrics.lineSpacing();
  const int pageHeight = painter.viewport().height();
  int y = 0;
  for (const QString &line : lines) {
    if (y + height > pageHeight && y > 0) {
      printer.newPage();
      y = 0;
    }
    painter.drawText(0, y + metrics.ascent(), ExpandTabs(line));
    y += height;
  }
}

void TSrcForm::PrintBtnClick() {
  QPrinter printer;
  if (!RunPrintDialog || !RunPrintDialog(printer))
    return;
  QStringList lines;
  for (int i = 0; i < Memo1->LineCount(); ++i)
    lines << Memo1->Line(i);
  PrintLines(printer, Memo1->EditorFont(), lines);
}

// ---- tool bars and the link test

void TSrcForm::mnuToolbarClick() {
  mnuSchalter->setChecked(ToolBar->isVisibleTo(this));
  mnuURL->setChecked(URLBar->isVisibleTo(this));
}

void TSrcForm::mnuSchalterClick() { ToolBar->setVisible(mnuSchalter->isChecked()); }
void TSrcForm::mnuURLClick() { URLBar->setVisible(mnuURL->isChecked()); }

void TSrcForm::URLBarResize() {
  // The bar's width minus the label's minus 16, less what the bar's own
  // handle, frame and spacing take, so that the list never moves into the
  // bar's overflow menu.
  const QStyle *s = URLBar->style();
  const int own = s->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, URLBar) +
                  2 * s->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, URLBar) +
                  2 * s->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, URLBar) +
                  2 * s->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, URLBar);
  const int width = URLBar->width() - URLLabel->width() - 16 - own;
  if (width > 0)
    LinksBox->setFixedWidth(width);
}

bool TSrcForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == URLBar && event->type() == QEvent::Resize)
    URLBarResize();
  return QMainWindow::eventFilter(watched, event);
}

void TSrcForm::CheckBtnClick() { LinkChecker->CheckBtnClick(); }
void TSrcForm::LinksBoxClick() { LinkChecker->LinksBoxClick(); }

// ---- closing

void TSrcForm::ExitBtnClick() { close(); }

void TSrcForm::closeEvent(QCloseEvent *event) {
  if (modified && AskToSave()) {
    try {
      SaveBtnClick();
    } catch (const LumarixError &e) {
      // Closing now would lose the text that could not be written.
      AppPrompts().Error(e.Message());
      event->ignore();
      return;
    }
  }
  FindDialog->hide();
  ReplaceDialog->hide();
  event->accept();
  if (pageView) {
    try {
      pageView->ReloadPage();
    } catch (const LumarixError &e) {
      AppPrompts().Error(e.Message());
    }
    if (metaRefreshWasOn)
      pageView->SetfvOptions(pageView->fvOptions() | fvMetaRefresh);
  }
  metaRefreshWasOn = false;
}
