#include "TestSupport.h"

#include "editor/HtmlTools.h"
#include "editor/uPromptDlg.h"
#include "links/Global.h"
#include "platform/Errors.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// Answers the next modal prompt once it is up.
void WhenPromptShows(std::function<void(TPromptDlg &)> answer) {
  QTimer::singleShot(0, [answer] {
    auto *dialog = qobject_cast<TPromptDlg *>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    answer(*dialog);
  });
}

void TypeAndOk(TPromptDlg &d, const QString &text) {
  d.Edit1->setText(text);
  QTest::mouseClick(d.OkBtn, Qt::LeftButton);
}
} // namespace

class TestHtmlTools : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString Root() const { return dir.path() + '/'; }

  struct Editor {
    QMainWindow window;
    QsciScintilla *memo;
    THtmlTools *tools;
    TPromptDlg prompt;
    Editor() {
      memo = new QsciScintilla(&window);
      window.setCentralWidget(memo);
      tools = new THtmlTools(memo, &window, &prompt);
    }
  };

private slots:
  void init() { EditFile = Root() + "SITE/DOCS/A.HTM"; }

  void relativeLinkPath_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("link");
    QTest::newRow("same folder") << "/site/docs/a.htm"
                                 << "/site/docs/logo.gif"
                                 << "logo.gif";
    QTest::newRow("sibling") << "/SITE/DOCS/A.HTM"
                             << "/SITE/IMG/LOGO.GIF"
                             << "../IMG/LOGO.GIF";
    QTest::newRow("two levels up") << "/site/a/b/page.htm"
                                   << "/site/x.zip"
                                   << "../../x.zip";
    QTest::newRow("down") << "/site/a.htm"
                          << "/site/img/big/x.gif"
                          << "img/big/x.gif";
    QTest::newRow("letter case") << "/SITE/DOCS/A.HTM"
                                 << "/site/docs/Pics/Logo.gif"
                                 << "Pics/Logo.gif";
    QTest::newRow("other drive") << "D:/SITE/A.HTM"
                                 << "E:/PICS/A.GIF"
                                 << "E:/PICS/A.GIF";
    QTest::newRow("same drive") << "d:/SITE/A.HTM"
                                << "D:/PICS/A.GIF"
                                << "../PICS/A.GIF";
  }
  void relativeLinkPath() {
    QFETCH(QString, edit);
    QFETCH(QString, chosen);
    QFETCH(QString, link);
    QCOMPARE(HtmlTools::RelativeLinkPath(edit, chosen), link);
  }

  void menuOrderAndShortcuts() {
    Editor e;
    QStringList items;
    for (QAction *a : e.tools->PopupMenu->actions())
      items << (a->isSeparator() ? QString("-")
                                 : a->text() + (a->shortcut().isEmpty() ? "" : " " + a->shortcut().toString()));
    QCOMPARE(items, QStringList({"Copyright", "Trademark", "Registered Trademark", "Bullet", "<BR>", "<P>", "Bold",
                                 "Italic", "Comment", "-", "Grafik einfügen... Ctrl+I", "URL einfügen... Ctrl+L",
                                 "Alle URLs eines Verzeichnis...", "-", "&Aktualisieren F5", "-",
                                 "CSV als Tabelle einfügen", "A HREF erzeugen"}));

    // Ctrl+L in the text reaches the tool, not the control's line cut.
    TestEnvironment env;
    e.memo->setText("one line\n");
    e.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e.window));
    e.memo->setFocus();
    env.prompts.ExpectOpenFile(std::nullopt);
    env.prompts.ExpectOpenFile(std::nullopt);
    QTest::keyClick(e.memo, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(e.memo, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(env.prompts.shown.size(), 2);
    QCOMPARE(env.prompts.shown[0].title, QString("Datei wählen"));
    QCOMPARE(env.prompts.shown[1].title, QString("Grafik wählen"));
    QCOMPARE(e.memo->text(), QString("one line\n"));

    // A right click in the text opens the tool menu, not the control's own.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), e.memo->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(e.memo->viewport(), &click);
    QTRY_VERIFY(e.tools->PopupMenu->isVisible());
    QVERIFY(click.isAccepted());
    e.tools->PopupMenu->close();
  }

  void insertAndWrap_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("text");      // the line afterwards, "|" was the caret
    QTest::addColumn<QString>("clipboard"); // afterwards
    QTest::newRow("copyright") << "Copyright1"
                               << ""
                               << "ab&copy;cd"
                               << "&copy;";
    QTest::newRow("trademark") << "Trademark1"
                               << ""
                               << "ab&#153;cd"
                               << "&#153;";
    QTest::newRow("registered") << "RegisteredTrademark1"
                                << ""
                                << "ab&reg;cd"
                                << "&reg;";
    QTest::newRow("bullet") << "Bullet1"
                            << ""
                            << "ab&#149;cd"
                            << "&#149;";
    QTest::newRow("br") << "BR1"
                        << ""
                        << "ab<BR>cd"
                        << "<BR>";
    QTest::newRow("p replaces the selection") << "P1"
                                              << "Text"
                                              << "ab<P>cd"
                                              << "<P>";
    QTest::newRow("bold") << "Bold1"
                          << "Text"
                          << "ab<B>Text</B>cd"
                          << "old";
    QTest::newRow("bold without selection") << "Bold1"
                                            << ""
                                            << "abcd"
                                            << "old";
    QTest::newRow("italic") << "Italic1"
                            << "Text"
                            << "ab<I>Text</I>cd"
                            << "old";
    QTest::newRow("comment") << "mnuComment"
                             << "Text"
                             << "ab<!-- Text -->cd"
                             << "old";
    QTest::newRow("a href") << "AHREFerzeugen1"
                            << "x.htm"
                            << "ab<A HREF=\"x.htm\">x.htm</A>cd"
                            << "old";
    QTest::newRow("a href without selection") << "AHREFerzeugen1"
                                              << ""
                                              << "abcd"
                                              << "old";
  }
  void insertAndWrap() {
    QFETCH(QString, item);
    QFETCH(QString, selected);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    Editor e;
    e.memo->setText("ab" + selected + "cd");
    e.memo->setSelection(0, 2, 0, 2 + int(selected.size()));
    QApplication::clipboard()->setText("old");
    e.tools->PopupMenu->findChild<QAction *>(item)->trigger();
    QCOMPARE(e.memo->text(), text);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
  }

  void promptLayout() {
    TPromptDlg d;
    QCOMPARE(d.size(), QSize(353, 158));
    QCOMPARE(d.Label1->pos(), QPoint(8, 7));
    QCOMPARE(d.Edit1->geometry(), QRect(8, 23, 337, 21));
    QCOMPARE(d.RadioGroup1->title(), QString("Zeilenabschluß:"));
    QCOMPARE(d.RadioGroup1->geometry(), QRect(7, 48, 339, 33));
    QCOMPARE(d.RadioGroup2->title(), QString("Layout:"));
    QCOMPARE(d.RadioGroup2->geometry(), QRect(7, 87, 338, 33));
    QCOMPARE(d.OkBtn->geometry(), QRect(134, 127, 75, 25));
    QVERIFY(d.OkBtn->isDefault());
    QCOMPARE(d.findChildren<QPushButton *>().size(), 1); // no cancel button
    QStringList items;
    for (QRadioButton *r : d.RadioGroup1Items)
      items << r->text();
    for (QRadioButton *r : d.RadioGroup2Items)
      items << r->text();
    QCOMPARE(items, QStringList({"Ohne", "<BR>", "<P>", "TOP", "LEFT", "MIDDLE", "BOTTOM"}));
    QCOMPARE(d.LineEndIndex(), 0);
    QCOMPARE(d.AlignmentIndex(), 2);
    QVERIFY(d.Alignment.isEmpty() && d.LineEnd.isEmpty());

    bool layoutShown = true;
    QString caption, label;
    bool focused = false;
    WhenPromptShows([&](TPromptDlg &p) {
      layoutShown = p.RadioGroup2->isVisible();
      caption = p.windowTitle();
      label = p.Label1->text();
      focused = p.focusWidget() == p.Edit1;
      p.close(); // the close box: the field counts, the choices stay
    });
    QString description;
    d.AskLinkText("Titel", "Frage:", description, "vorgabe");
    QVERIFY(!layoutShown);
    QCOMPARE(caption, QString("Titel"));
    QCOMPARE(label, QString("Frage:"));
    QVERIFY(focused);
    QCOMPARE(description, QString("vorgabe"));
    QVERIFY(d.Alignment.isEmpty() && d.LineEnd.isEmpty());

    WhenPromptShows([&](TPromptDlg &p) {
      layoutShown = p.RadioGroup2->isVisible();
      TypeAndOk(p, "neu");
    });
    d.AskImageText("T", "P", description, "x");
    QVERIFY(layoutShown);
    QCOMPARE(description, QString("neu"));
    QCOMPARE(d.Alignment, QString("MIDDLE"));
    QCOMPARE(d.LineEnd, QString());
  }

  void urlAndPicture() {
    TestEnvironment env;
    Editor e;
    const QString logo = WriteFixture(Root(), "site/img/logo.gif", "GIF89a");
    WriteFixture(Root(), "site/docs/a.htm", "<HTML>");
    EditFile = Root() + "SITE/DOCS/A.HTM"; // upper-cased as the main window sets it
    e.memo->setText("[]");
    e.memo->setCursorPosition(0, 1);

    // The picture before any "Ok", the prompt closed by its close box.
    env.prompts.ExpectOpenFile(logo);
    QString label;
    WhenPromptShows([&](TPromptDlg &p) {
      label = p.Label1->text();
      p.close();
    });
    e.tools->Grafikeinfgen1Click();
    QCOMPARE(e.memo->text(), QString("[<IMG SRC=\"../img/logo.gif\" ALT=\"logo.gif\" ALIGN=>]"));
    QCOMPARE(label, QString("Beschreibung (ALT=\"\") für logo.gif eingeben:"));
    QCOMPARE(env.prompts.shown[0].title, QString("Grafik wählen"));
    QCOMPARE(env.prompts.shown[0].text, Root() + "site/docs/"); // the page's folder as it is on disc
    QCOMPARE(env.prompts.shown[0].filter,
             QString("Alle Grafiken (*.gif;*jpg;*.jpeg;*bmp)|*.GIF;*JPG;*BMP;*.JPEG|GIF-Bilder (*.gif)|*.gif|"
                     "JPG Image File (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp"));

    // "Ok" with LEFT and <P>; the choices carry over to the link.
    e.memo->setText("");
    env.prompts.ExpectOpenFile(logo);
    WhenPromptShows([&](TPromptDlg &p) {
      p.RadioGroup2Items[1]->setChecked(true);
      p.RadioGroup1Items[2]->setChecked(true);
      TypeAndOk(p, "Logo");
    });
    e.tools->Grafikeinfgen1Click();
    QCOMPARE(e.memo->text(), QString("<IMG SRC=\"../img/logo.gif\" ALT=\"Logo\" ALIGN=LEFT><P>"));

    const QString page = WriteFixture(Root(), "site/docs/R&D <neu>.htm", "x");
    e.memo->setText("");
    env.prompts.ExpectOpenFile(page);
    bool lineEndKept = false;
    WhenPromptShows([&](TPromptDlg &p) {
      label = p.Label1->text();
      lineEndKept = p.RadioGroup1Items[2]->isChecked() && p.RadioGroup2->isHidden();
      p.close();
    });
    e.tools->DateiLink1Click();
    QVERIFY(lineEndKept);
    QCOMPARE(label, QString("Beschreibung für R&D <neu>.htm eingeben:"));
    QCOMPARE(e.memo->text(), QString("<A HREF =\"R&amp;D &lt;neu&gt;.htm\">R&amp;D &lt;neu&gt;.htm</A><P>"));
    QCOMPARE(env.prompts.shown.last().title, QString("Datei wählen"));
    QCOMPARE(env.prompts.shown.last().filter,
             QString("Alle Dateien (*.*)|*.*|Programme (*.EXE;*.COM)|*.exe;*.com|ZIP-Archive (*.ZIP)|*.zip"));
    QCOMPARE(QApplication::clipboard()->text(), e.memo->text()); // inserted through the clipboard

    // Cancelled dialogs insert nothing.
    env.prompts.ExpectOpenFile(std::nullopt);
    env.prompts.ExpectOpenFile(std::nullopt);
    env.prompts.ExpectFolder(std::nullopt);
    e.tools->DateiLink1Click();
    e.tools->Grafikeinfgen1Click();
    e.tools->mnuAllURLsClick();
    QCOMPARE(e.memo->text(), QString("<A HREF =\"R&amp;D &lt;neu&gt;.htm\">R&amp;D &lt;neu&gt;.htm</A><P>"));
  }

  void allUrlsOfAFolder() {
    TestEnvironment env;
    Editor e;
    WriteFixture(Root(), "tree/b.gif", "x");
    WriteFixture(Root(), "tree/a.htm", "x");
    WriteFixture(Root(), "tree/sub/c&d.htm", "x");
    QDir().mkpath(Root() + "tree/empty");
    EditFile = Root() + "TREE/PAGES/INDEX.HTM";
    e.prompt.LineEnd = "<BR>";
    env.prompts.ExpectFolder(Root() + "tree/");
    e.tools->mnuAllURLsClick();
    QCOMPARE(e.memo->text().replace("\r\n", "\n"), QString("<A HREF =\"../a.htm\">a.htm</A><BR>\n"
                                                           "<A HREF =\"../b.gif\">b.gif</A><BR>\n"
                                                           "<A HREF =\"../sub/c&amp;d.htm\">c&amp;d.htm</A><BR>\n"));
  }

  void csvFieldCount_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("fields");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("one") << "x" << 1;
    QTest::newRow("three") << "a;b;c" << 3;
    QTest::newRow("trailing semicolon") << "a;b;" << 2;
    QTest::newRow("only semicolons") << ";;;" << 3;
    QTest::newRow("quoted semicolon splits") << "\"a;b\";c" << 3;
  }
  void csvFieldCount() {
    QFETCH(QString, line);
    QFETCH(int, fields);
    QCOMPARE(HtmlTools::CsvFieldCount(line), fields);
  }

  void csvTable_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("rows"); // cells joined by "|", rows by "/"
    QTest::newRow("padded") << QByteArray("a;b;c\r\nx\r\n") << "a|b|c/x||";
    QTest::newRow("empty line is a row") << QByteArray("a;b\n\nc;d") << "a|b/|/c|d";
    QTest::newRow("trailing semicolon") << QByteArray("a;b;\r\n;;;") << "a|b|/||";
    QTest::newRow("bytes as they are") << QByteArray("<b>&;\"x;y\"\r\n\xe4") << "<b>&|\"x|y\"/\xc3\xa4||";
    QTest::newRow("no field") << QByteArray("\r\n\r\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
  }
  void csvTable() {
    QFETCH(QByteArray, file);
    QFETCH(QString, rows);
    TestEnvironment env;
    Editor e;
    const QString csv = WriteFixture(Root(), "t.csv", file);
    QApplication::clipboard()->setText("old");
    env.prompts.ExpectOpenFile(csv);
    e.tools->CSValsTabelleeinfgen1Click();
    QCOMPARE(env.prompts.shown[0].filter, QString("*.CSV|*CSV"));
    QString expected;
    if (!rows.isEmpty()) {
      expected = "<TABLE>\r\n";
      for (const QString &row : rows.split('/')) {
        expected += "<TR>\r\n";
        for (const QString &cell : row.split('|'))
          expected += "<TD>" + cell + "</TD>\r\n";
        expected += "</TR>\r\n";
      }
      expected += "</TABLE>\r\n";
    }
    QCOMPARE(HtmlTools::CsvTable(HtmlTools::SplitLines(QString::fromLatin1(file))).isEmpty(), rows.isEmpty());
    QCOMPARE(e.memo->text().replace("\r\n", "\n"), QString(expected).replace("\r\n", "\n"));
    QCOMPARE(QApplication::clipboard()->text(), expected.isEmpty() ? QString("old") : expected);
  }

  void csvBadInput() {
    TestEnvironment env;
    Editor e;
    // Unreadable: the input/output error goes to the general error report.
    env.prompts.ExpectOpenFile(Root() + "nope.csv");
    QVERIFY_THROWS_EXCEPTION(EInOutError, e.tools->CSValsTabelleeinfgen1Click());

    // A million lines with a 1 MB line among them would make a table of
    // gigabytes: refused with a message, nothing inserted.
    QByteArray big(1024 * 1024, ';');
    big += "\r\n";
    for (int i = 0; i < 1000000; ++i)
      big += "a\r\n";
    const QString csv = WriteFixture(Root(), "big.csv", big);
    env.prompts.ExpectOpenFile(csv);
    env.prompts.ExpectMessage();
    e.tools->CSValsTabelleeinfgen1Click();
    QVERIFY(env.prompts.shown.last().text.contains("zu groß"));
    QCOMPARE(e.memo->text(), QString());

    // A 1 MB line alone fits: one row of its fields.
    QByteArray line;
    for (int i = 0; i < 200000; ++i)
      line += "abcd;";
    env.prompts.ExpectOpenFile(WriteFixture(Root(), "line.csv", line));
    e.tools->CSValsTabelleeinfgen1Click();
    QCOMPARE(e.memo->text().count("<TD>abcd</TD>"), 200000);
  }
};

QTEST_MAIN(TestHtmlTools)
#include "tst_htmltools.moc"
