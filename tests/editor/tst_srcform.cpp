// The source editor window over a real page view: opening, caption and
// panels, saving, the file dialogs, closing, search, printing, bad files.

#include "TestSupport.h"
#include "editor/HtmlTools.h"
#include "editor/SrcFindDialog.h"
#include "editor/SrcReplaceDialog.h"
#include "editor/Srcfrm.h"
#include "engines/edit/SourceTextEdit.h"
#include "engines/html/TFrameViewer.h"
#include "links/Global.h"
#include "platform/Errors.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

class TestSrcForm : public QObject {
  Q_OBJECT

  // A fresh folder per test: lookups ignore letter case, so names must not meet.
  std::unique_ptr<QTemporaryDir> folder;
  std::unique_ptr<TestEnvironment> env;
  std::unique_ptr<TFrameViewer> view;
  std::unique_ptr<TSrcForm> form;

  QString Page(const QString &name, const QByteArray &bytes) { return WriteFixture(folder->path(), name, bytes); }
  QString InFolder(const QString &name) const { return QDir(folder->path()).filePath(name); }
  QString Caption(const QString &path) { return QStringLiteral("Quelltext von ") + UpperCaseAZ(path); }
  void Type(const QString &text) {
    form->Memo1->setFocus();
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, form->Memo1, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }

private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  }

  void init() {
    folder = std::make_unique<QTemporaryDir>();
    env = std::make_unique<TestEnvironment>();
    view = std::make_unique<TFrameViewer>();
    view->resize(800, 600);
    view->show();
    form = std::make_unique<TSrcForm>(view.get());
  }

  void cleanup() {
    form.reset();
    view.reset();
    env.reset();
    folder.reset();
  }

  void menusAndToolBars() {
    QStringList items;
    for (QAction *menu : form->menuBar()->actions()) {
      items << menu->text();
      for (QAction *a : menu->menu()->actions())
        items << "  " + a->text() + (a->shortcut().isEmpty() ? "" : " " + a->shortcut().toString());
    }
    QCOMPARE(items, QStringList({"&Datei", "  &Neu ...", "  &Speichern Ctrl+S", "  Speichern unter ...",
                                 "  &Drucken Ctrl+P", "  B&eenden Ctrl+F4", "&Bearbeiten", "  Auschneiden Ctrl+X",
                                 "  &Kopieren Ctrl+C", "  E&infügen Ctrl+V", "  &Suchen Ctrl+F", "  &Weitersuchen F3",
                                 "  &Ersetzen...", "  &URLs testen", "Toolbar", "  Schalter", "  URL"}));
    QStringList hints;
    for (QAction *a : form->ToolBar->actions())
      hints << a->toolTip();
    hints.removeAll(QString()); // the two lists
    QCOMPARE(hints, QStringList({"Neue HTML-Datei", "Speichern", "Drucken", "Suchen", "Weitersuchen",
                                 "Suchen und Ersetzen", "URLs testen", "Schließen"}));
    QVERIFY(!form->FindNextBtn->isEnabled());
    QVERIFY(form->mnuSchalter->isChecked());
    QVERIFY(form->URLBar->isHidden());
    QCOMPARE(form->SizeList->currentText(), QStringLiteral("10"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Quelltext"));
    QVERIFY(form->CheckBtn->isEnabled() && form->mnuCheckURLs->isEnabled());
    // The text's context menu is the HTML tool box.
    QCOMPARE(form->Tools->PopupMenu->actions().first()->text(), QStringLiteral("Copyright"));
  }

  void captionPanelsAndSave() {
    const QString path = Page("seite.htm", "<P>Text</P>\r\n");
    view->LoadPage(path);
    view->SetfvOptions(view->fvOptions() | fvMetaRefresh);
    form->EditSource();
    QVERIFY(form->isVisible());
    QCOMPARE(EditFile, UpperCaseAZ(path));
    QCOMPARE(form->windowTitle(), Caption(path));
    QVERIFY(!form->Modified());
    QVERIFY(!(view->fvOptions() & fvMetaRefresh));
    QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Zeile:"));

    form->Memo1->setCursorPosition(0, 3);
    Type(QStringLiteral("ö"));
    QCOMPARE(form->windowTitle(), Caption(path) + "*");
    QCOMPARE(form->StatusPanel[2]->text(), QStringLiteral("Geändert"));
    QVERIFY(form->Modified());
    QTRY_COMPARE(form->StatusPanel[0]->text(), QStringLiteral("1: 5"));
    QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral(" Zeichen: 14"));
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTRY_COMPARE(form->StatusPanel[0]->text(), QStringLiteral("2: 1"));
    QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral(" Zeichen: 16"));
    QCOMPARE(form->windowTitle(), Caption(path) + "*"); // one star

    form->SaveBtnClick();
    QCOMPARE(ReadAll(path), QByteArray("<P>&ouml;\r\nText</P>\r\n"));
    QCOMPARE(form->windowTitle(), Caption(path));
    QVERIFY(form->StatusPanel[2]->text().isEmpty());
    QVERIFY(!form->Modified());
    // The text keeps its umlaut; reopening shows the entity.
    QCOMPARE(form->Memo1->WholeText(), QStringLiteral("<P>ö\r\nText</P>\r\n"));

    form->close();
    QVERIFY(!form->isVisible());
    QVERIFY(view->fvOptions() & fvMetaRefresh);
    form->EditSource();
    QCOMPARE(form->Memo1->WholeText(), QStringLiteral("<P>&ouml;\r\nText</P>\r\n"));
    QCOMPARE(form->windowTitle(), Caption(path));
  }

  // EditFile is upper-cased; reading and writing keep to the file the page view shows.
  void namesThatDifferInCaseOnly() {
    const QString lower = Page("Fall.htm", "klein");
    const QString upper = Page("FALL.HTM", "gross");
    view->LoadPage(lower);
    form->EditSource();
    QCOMPARE(EditFile, UpperCaseAZ(lower));
    QCOMPARE(form->Memo1->WholeText(), QStringLiteral("klein"));
    Type(QStringLiteral("x"));
    form->SaveBtnClick();
    QCOMPARE(ReadAll(lower), QByteArray("xklein"));
    QCOMPARE(ReadAll(upper), QByteArray("gross"));
  }

  void secondOpenOnlyBringsToFront() {
    const QString a = Page("a.htm", "<P>A</P>");
    const QString b = Page("b.htm", "<P>B</P>");
    view->LoadPage(a);
    form->EditSource();
    view->LoadPage(b);
    form->EditSource();
    form->EditFrame();
    QCOMPARE(EditFile, UpperCaseAZ(a));
    QCOMPARE(form->Memo1->WholeText(), QStringLiteral("<P>A</P>"));
  }

  void opensAtTheClickedPlace_data() {
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
  }

  void opensAtTheClickedPlace() {
    QFETCH(QByteArray, lineEnd);
    QByteArray page = "<HTML><BODY>" + lineEnd;
    for (int i = 0; i < 600; ++i)
      page += "<P>Absatz " + QByteArray::number(i) + " mit etwas Text</P>" + lineEnd;
    page += "</BODY></HTML>" + lineEnd;
    view->LoadPage(Page("lang.htm", page));
    THTMLViewer *viewer = view->FocusedViewer();
    QVERIFY(viewer->FindText(QStringLiteral("Absatz 300 "), true));
    form->resize(800, 600);
    form->EditSource();
    int line = 0, column = 0;
    form->Memo1->CaretLineColumn(line, column);
    QCOMPARE(line, 301);
    QCOMPARE(column, 0);
    QVERIFY2(qAbs(form->Memo1->firstVisibleLine() - 301) <= 2,
             qPrintable(QString::number(form->Memo1->firstVisibleLine())));
  }

  void frameEditOpensTheFrameSet() {
    const QString set = Page("set.htm", "<HTML><FRAMESET COLS=\"50%,50%\"><FRAME SRC=\"links.htm\" NAME=\"l\">"
                                        "<FRAME SRC=\"rechts.htm\" NAME=\"r\"></FRAMESET></HTML>");
    const QString left = Page("links.htm", "<P>links</P>");
    Page("rechts.htm", "<P>rechts</P>");
    view->LoadPage(set);
    QVERIFY(view->IsFrameSet());
    form->EditFrame();
    QCOMPARE(EditFile, UpperCaseAZ(set));
    QVERIFY(form->Memo1->WholeText().startsWith("<HTML><FRAMESET"));
    form->close();
    // "Quelltext bearbeiten" edits the frame last clicked.
    THTMLViewer *frame = view->ViewerOfFrame(QStringLiteral("l"));
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(view->FocusedViewer(), frame);
    form->EditSource();
    QCOMPARE(EditFile, UpperCaseAZ(left));
  }

  void saveAsWithYesWritesTwice() {
    const QString old = Page("alt.htm", "alt");
    const QString renamed = InFolder(QStringLiteral("neu.htm"));
    view->LoadPage(old);
    form->EditSource();
    Type(QStringLiteral("x"));
    env->prompts.ExpectMessage(Prompts::Answer::Yes);
    env->prompts.ExpectSaveFile(renamed);
    form->mnuFileSaveAsClick();
    QCOMPARE(env->prompts.shown[0].text,
             QStringLiteral("Quelltext wurde noch nicht gespeichert! Soll er jetzt gesichert werden?"));
    QCOMPARE(env->prompts.shown[1].title, QStringLiteral("Speichern unter"));
    QCOMPARE(env->prompts.shown[1].text, folder->path() + "/"); // starts in the page's folder
    QCOMPARE(ReadAll(old), QByteArray("xalt"));
    QCOMPARE(ReadAll(renamed), QByteArray("xalt"));
    QCOMPARE(form->windowTitle(), "Quelltext von " + renamed);
    QCOMPARE(EditFile, renamed);
    // Cancel changes nothing.
    env->prompts.ExpectSaveFile(std::nullopt);
    form->mnuFileSaveAsClick();
    QCOMPARE(EditFile, renamed);
  }

  void newWritesNothingUntilSaved() {
    const QString old = Page("alt.htm", "alt");
    const QString fresh = InFolder(QStringLiteral("frisch.htm"));
    view->LoadPage(old);
    form->EditSource();
    env->prompts.ExpectSaveFile(fresh);
    form->mnuFileNewClick();
    QCOMPARE(env->prompts.shown[0].title, QStringLiteral("Neu"));
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(form->Memo1->WholeText(), TSrcForm::TemplateLines().join("\r\n") + "\r\n");
    QCOMPARE(TSrcForm::TemplateLines().size(), 16);
    QCOMPARE(form->windowTitle(), "Quelltext von " + fresh + "*");
    form->SaveBtnClick();
    QVERIFY(ReadAll(fresh).startsWith("<HTML>\r\n<!--\r\nAutomatic code generation done by\r\nTessarine\r\neMail: "));
    QVERIFY(ReadAll(fresh).endsWith("</BODY>\r\n</HTML>\r\n\r\n"));
    QCOMPARE(ReadAll(old), QByteArray("alt"));
  }

  void failedSaveKeepsTheStar() {
    const QString path = Page("fest.htm", "alt");
    view->LoadPage(path);
    form->EditSource();
    Type(QStringLiteral("neu "));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QVERIFY_THROWS_EXCEPTION(EInOutError, form->SaveBtnClick());
    QVERIFY(form->windowTitle().endsWith('*'));
    QVERIFY(form->Modified());
    QCOMPARE(ReadAll(path), QByteArray("alt"));
    // Closing with Yes and a failed save keeps the editor and its text.
    env->prompts.ExpectMessage(Prompts::Answer::Yes);
    env->prompts.ExpectMessage();
    form->close();
    QVERIFY(form->isVisible());
    QCOMPARE(env->prompts.shown.last().text, QStringLiteral("E/A-Fehler 5"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    env->prompts.ExpectMessage(Prompts::Answer::No);
    form->close();
    QVERIFY(!form->isVisible());
    QCOMPARE(ReadAll(path), QByteArray("alt"));
  }

  void emptyTextLeavesTheFile() {
    const QString path = Page("leer.htm", "<P>x</P>");
    view->LoadPage(path);
    form->EditSource();
    form->Memo1->selectAll();
    form->Memo1->removeSelectedText();
    form->SaveBtnClick();
    QCOMPARE(ReadAll(path), QByteArray("<P>x</P>"));
    QVERIFY(form->Modified());
  }

  void findReplaceAndF3() {
    view->LoadPage(Page("suche.htm", "eins Zwei drei zwei vier ZWEI"));
    form->EditSource();
    form->FindBtnClick();
    QVERIFY(form->FindDialog->isVisible());
    form->FindDialog->FindEdit->setText(QStringLiteral("zwei"));
    form->FindDialog->FindNextBtnClick();
    QCOMPARE(form->Memo1->selectedText(), QStringLiteral("Zwei"));
    // F3 reaches the menu item; QScintilla does not take the key.
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form->Memo1, Qt::Key_F3);
    int from = 0, to = 0, l = 0;
    form->Memo1->getSelection(&l, &from, &l, &to);
    QCOMPARE(from, 15);
    form->FindDialog->MatchCaseBox->setChecked(true);
    form->FindDialog->UpBtn->setChecked(true);
    form->FindDialog->FindEdit->setText(QStringLiteral("Zwei"));
    form->FindDialog->FindNextBtnClick();
    form->Memo1->getSelection(&l, &from, &l, &to);
    QCOMPARE(from, 5);
    env->prompts.ExpectMessage();
    form->FindNextBtnClick();
    QCOMPARE(env->prompts.shown.last().text, QStringLiteral("Der Suchtext \"Zwei\" wurde nicht gefunden."));

    form->ReplaceBtnClick();
    form->ReplaceDialog->FindEdit->setText(QStringLiteral("zwei"));
    form->ReplaceDialog->MatchCaseBox->setChecked(false);
    form->ReplaceDialog->ReplaceEdit->setText(QStringLiteral("2"));
    form->ReplaceDialog->ReplaceAllBtnClick();
    QCOMPARE(form->Memo1->WholeText(), QStringLiteral("eins 2 drei 2 vier 2"));
    QVERIFY(form->windowTitle().endsWith('*'));
    form->Memo1->undo(); // one step
    QCOMPARE(form->Memo1->WholeText(), QStringLiteral("eins Zwei drei zwei vier ZWEI"));
    form->Memo1->setCursorPosition(0, 0);
    form->ReplaceDialog->FindNextBtnClick();
    form->ReplaceDialog->ReplaceBtnClick();
    QCOMPARE(form->Memo1->WholeText(), QStringLiteral("eins 2 drei zwei vier ZWEI"));
    QCOMPARE(form->Memo1->selectedText(), QStringLiteral("zwei"));
  }

  void linkTestFillsTheBar() {
    Page("da.htm", "da");
    const QString path = Page("links.htm", "<A HREF=\"da.htm\">a</A>\r\n<a href=\"fehlt.htm\">b</a>\r\n");
    view->LoadPage(path);
    form->EditSource();
    form->Memo1->setCursorPosition(0, 0);
    env->prompts.ExpectMessage();
    form->CheckBtnClick();
    QCOMPARE(env->prompts.shown.last().text, QStringLiteral("1 URL(s) sind falsch (siehe ListBox)!"));
    QVERIFY(form->URLBar->isVisible());
    QCOMPARE(form->LinksBox->currentText(), QStringLiteral("FEHLT.HTM"));
    // The list fills the bar without moving into its overflow menu.
    QApplication::processEvents();
    QVERIFY(form->LinksBox->isVisible());
    QVERIFY(form->LinksBox->width() > form->URLBar->width() / 2);
    QVERIFY(QApplication::clipboard()->text().startsWith(Caption(path)));
    // Choosing the entry finds it with the editor's search.
    form->LinksBoxClick();
    QCOMPARE(form->Memo1->selectedText(), QStringLiteral("fehlt.htm"));
    QCOMPARE(form->Memo1->SearchText, QStringLiteral("FEHLT.HTM"));
    // Shown again, the bar is hidden.
    form->close();
    form->EditSource();
    QVERIFY(!form->URLBar->isVisible());
    form->Memo1->selectAll();
    form->Memo1->replaceSelectedText(QStringLiteral("<A HREF=\"da.htm\">a</A>"));
    env->prompts.ExpectMessage();
    form->CheckBtnClick();
    QCOMPARE(env->prompts.shown.last().text, QStringLiteral("Alle URLs sind korrekt!"));
    QVERIFY(!form->URLBar->isVisible());
  }

  void fontAndSizeLists() {
    view->LoadPage(Page("f.htm", "x"));
    form->EditSource();
    form->SizeList->setCurrentIndex(form->SizeList->findText("16"));
    form->SizeListChange();
    QCOMPARE(form->Memo1->EditorFont().pointSize(), 16);
    form->FontList->setCurrentIndex(form->FontList->count() - 1);
    form->FontListChange();
    QCOMPARE(form->Memo1->EditorFont().family(), form->FontList->currentText());
  }

  void printsThePlainLines() {
    view->LoadPage(Page("druck.htm", "<P>erste Zeile</P>\r\n\tzweite Zeile\r\n"));
    form->EditSource();
    const QString pdf = InFolder(QStringLiteral("out.pdf"));
    form->RunPrintDialog = [&](QPrinter &printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      return true;
    };
    form->PrintBtnClick();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished() || text.exitCode() != 0)
      QSKIP("pdftotext is not installed");
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("<P>erste Zeile</P>")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("        zweite Zeile")), qPrintable(printed));
    // Cancel prints nothing.
    QFile::remove(pdf);
    form->RunPrintDialog = [](QPrinter &) { return false; };
    form->PrintBtnClick();
    QVERIFY(!QFile::exists(pdf));
  }

  // Files that cannot be edited leave the editor hidden and the page view as it was.
  void refusedFileLeavesTheEditorHidden() {
    QByteArray binary;
    for (int i = 0; i < 2000; ++i)
      binary.append(char(i % 32));
    const QString page = Page("seite.htm", "<P>x</P>");
    const QString bin = Page("bild.htm", binary);
    view->LoadPage(page);
    view->SetfvOptions(view->fvOptions() | fvMetaRefresh);
    QFile::remove(page); // deleted behind the page view
    QVERIFY_THROWS_EXCEPTION(EInOutError, form->EditSource());
    QVERIFY(!form->isVisible());
    Page("seite.htm", binary);
    QVERIFY_THROWS_EXCEPTION(LumarixError, form->EditSource());
    QVERIFY(!form->isVisible());
    QVERIFY(view->fvOptions() & fvMetaRefresh);
    Q_UNUSED(bin);
  }

  void nulBytesAndDeletedFile() {
    const QByteArray bytes("<P>a\0b</P>\r\n\x81", 13);
    const QString path = Page("nul.htm", bytes);
    view->LoadPage(path);
    form->EditSource();
    QCOMPARE(form->Memo1->WholeText().size(), 13);
    QCOMPARE(form->Memo1->CharacterCount(), 13);
    QFile::remove(path);
    Type(QStringLiteral("x"));
    form->SaveBtnClick();
    QCOMPARE(ReadAll(path), "x" + bytes);
  }
};

QTEST_MAIN(TestSrcForm)
#include "tst_srcform.moc"
