// The extraction options: first showing, carried-over choices, the folder
// chooser with its create question and failure text.

#include "TestSupport.h"
#include "UNZIP/uzOpt.h"
#include "links/Global.h"
#include "platform/Files.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

class TestUnzipOptions : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;

private slots:
  void init() { WorkFolder = Files::TempFolder(); }

  void firstShowing() {
    TUnzipOptionDlg dlg;
    dlg.FormShow();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Dateien aus dem Archiv entpacken"));
    QCOMPARE(dlg.size(), QSize(305, 258));
    QCOMPARE(dlg.ItemIndex(), 1);
    QCOMPARE(dlg.FileGroupItems[1]->text(), QStringLiteral("Alle Dateien"));
    QCOMPARE(dlg.MaskTxt->text(), QStringLiteral("*.*"));
    QVERIFY(!dlg.MaskTxt->isEnabled());
    QVERIFY(dlg.Overwrite->isChecked());
    QVERIFY(dlg.Path->isChecked());
    QVERIFY(!dlg.Pw->isChecked());
    QVERIFY(!dlg.PasswordTxt->isEnabled());
    QCOMPARE(dlg.PasswordTxt->echoMode(), QLineEdit::Password);
    QVERIFY(dlg.OkBtn->isDefault());
    QCOMPARE(dlg.DestText->text(), Files::TempFolder());
    QVERIFY(dlg.DestText->text().endsWith(Files::PathDelim()));
    // Tab order starts at "Ok".
    QCOMPARE(dlg.OkBtn->nextInFocusChain(), static_cast<QWidget *>(dlg.CancelBtn));
  }

  void enablingFollowsClicks() {
    TUnzipOptionDlg dlg;
    dlg.FileGroupItems[2]->click();
    QVERIFY(dlg.MaskTxt->isEnabled());
    dlg.FileGroupItems[0]->click();
    QVERIFY(!dlg.MaskTxt->isEnabled());
    dlg.Pw->click();
    QVERIFY(dlg.PasswordTxt->isEnabled());
    dlg.Pw->click();
    QVERIFY(!dlg.PasswordTxt->isEnabled());
  }

  void modalResults() {
    TUnzipOptionDlg dlg;
    QTimer::singleShot(0, dlg.OkBtn, &QPushButton::click);
    QCOMPARE(dlg.exec(), int(TUnzipOptionDlg::mrOk));
    QTimer::singleShot(0, &dlg, &QDialog::reject); // Esc and the close box
    QCOMPARE(dlg.exec(), int(TUnzipOptionDlg::mrCancel));
  }

  // Choices stay from one showing to the next; only the folder is refreshed.
  void choicesCarryOver() {
    TUnzipOptionDlg dlg;
    dlg.FileGroupItems[2]->click();
    dlg.MaskTxt->setText("*.TXT");
    dlg.Overwrite->setChecked(false);
    QTimer::singleShot(0, dlg.OkBtn, &QPushButton::click);
    dlg.exec();
    WorkFolder = tmp.path() + "/";
    QTimer::singleShot(0, dlg.OkBtn, &QPushButton::click);
    dlg.exec();
    QCOMPARE(dlg.ItemIndex(), 2);
    QCOMPARE(dlg.MaskTxt->text(), QStringLiteral("*.TXT"));
    QVERIFY(dlg.MaskTxt->isEnabled());
    QVERIFY(!dlg.Overwrite->isChecked());
    QCOMPARE(dlg.DestText->text(), tmp.path() + "/");
  }

  void chooseFolder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("shown");
    const QString fresh = tmp.filePath("neu/tiefer/ordner");
    QTest::newRow("typed new folder, confirmed") << fresh << true << fresh + "/";
    QTest::newRow("existing folder") << tmp.path() << false << tmp.path() + "/";
    QTest::newRow("root keeps its one separator") << QStringLiteral("/") << false << QStringLiteral("/");
  }
  void chooseFolder() {
    QFETCH(QString, typed);
    QFETCH(bool, create);
    QFETCH(QString, shown);
    TestEnvironment env;
    TUnzipOptionDlg dlg;
    dlg.FormShow();
    env.prompts.ExpectFolder(typed);
    if (create)
      env.prompts.ExpectMessage(Prompts::Answer::Yes);
    dlg.Button1Click();
    QCOMPARE(dlg.DestText->text(), shown);
    QCOMPARE(WorkFolder, shown);
    QVERIFY(QFileInfo(typed).isDir());
    if (create)
      QCOMPARE(env.prompts.shown[1].text,
               QStringLiteral("Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?"));
  }

  void chooserCancelledChangesNothing() {
    TestEnvironment env;
    TUnzipOptionDlg dlg;
    dlg.FormShow();
    const QString before = WorkFolder;
    env.prompts.ExpectFolder(std::nullopt);
    dlg.Button1Click();
    QCOMPARE(WorkFolder, before);
    QCOMPARE(dlg.DestText->text(), before);
    QCOMPARE(env.prompts.shown[0].text, before); // the chooser starts at WorkFolder
  }

  void folderThatCannotBeMade() {
    TestEnvironment env;
    const QString file = WriteFixture(tmp.path(), "a-file", "x");
    const QString wanted = file + "/unter";
    TUnzipOptionDlg dlg;
    dlg.FormShow();
    const QString before = dlg.DestText->text();
    env.prompts.ExpectFolder(wanted);
    env.prompts.ExpectMessage(Prompts::Answer::Yes);
    env.prompts.ExpectMessage();
    dlg.Button1Click();
    QCOMPARE(env.prompts.Texts().last(), "Verzeichnis " + wanted + " konnte nicht angelegt werden!");
    QCOMPARE(dlg.DestText->text(), before);
    QCOMPARE(WorkFolder, wanted);
  }
};

QTEST_MAIN(TestUnzipOptions)
#include "tst_unzipoptions.moc"
