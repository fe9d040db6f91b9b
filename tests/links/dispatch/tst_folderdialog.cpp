// The folder chooser behind the copy commands, with the real dialog: the
// offered folder, an existing one and a new name must all be choosable.
#include "TestSupport.h"

#include "platform/Prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestFolderDialog : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/start/vorhanden")));
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/anderswo")));
  }

  void chooses_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // below the temporary folder
    QTest::newRow("the offered folder") << ""
                                        << "/start";
    QTest::newRow("existing subfolder") << "vorhanden"
                                        << "/start/vorhanden";
    QTest::newRow("existing, absolute") << "%DIR%/anderswo"
                                        << "/anderswo";
    QTest::newRow("new name") << "neu/tiefer"
                              << "/start/neu/tiefer";
  }

  void chooses() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    typed.replace(QLatin1String("%DIR%"), dir.path());
    bool enabled = false;
    QTimer::singleShot(0, this, [&] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(typed);
      QPushButton *ok =
          dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
      enabled = ok->isEnabled();
      if (enabled)
        ok->click();
      if (dialog->isVisible())
        dialog->reject(); // never left waiting
    });
    QtPrompts prompts;
    const std::optional<QString> chosen =
        prompts.BrowseFolder(QStringLiteral("Verzeichnis auswählen"), dir.path() + QStringLiteral("/start"));
    QVERIFY(enabled);
    QCOMPARE(chosen, std::optional<QString>(QDir::toNativeSeparators(dir.path() + expected)));
    QVERIFY(expected.contains(QLatin1String("neu")) != QFileInfo::exists(dir.path() + expected));
  }
};

QTEST_MAIN(TestFolderDialog)
#include "tst_folderdialog.moc"
