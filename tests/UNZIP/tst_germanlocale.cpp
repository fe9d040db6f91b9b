// Started under LC_ALL=C and LANG=C (see CMakeLists.txt): the program's
// dates are German all the same, and started programs see the user's locale.
#include "UNZIP/Unzipd.h"
#include "links/PageScripts.h"
#include "platform/ProgramLocale.h"

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QTest>
#include <memory>

class TestGermanLocale : public QObject {
  Q_OBJECT
private slots:
  void datesAreGerman() {
    QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
    QCOMPARE(IncludeText(QStringLiteral("date"), {}), QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
    // The extraction list's separator comes from the short date format.
    QCOMPARE(TUnzipDialog::SystemDateSeparator(), QLatin1Char('.'));
    QCOMPARE(QLocale::system().toString(1234.5), QStringLiteral("1.234,5"));
  }
  void environmentRestored() { QCOMPARE(qgetenv("LC_ALL"), QByteArray("C")); }
};

int main(int argc, char **argv) {
  ProgramLocaleScope locale;
  QApplication app(argc, argv);
  locale.ApplicationCreated();
  TestGermanLocale test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_germanlocale.moc"
