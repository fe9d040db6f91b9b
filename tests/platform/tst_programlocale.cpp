// Which locale the program gives Qt: German where the user's says nothing.
#include "platform/ProgramLocale.h"

#include <QTest>

class TestProgramLocale : public QObject {
  Q_OBJECT
private slots:
  void override_data() {
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcTime");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray german("de_DE.UTF-8");
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << german;
    QTest::newRow("LANG=C") << QByteArray() << QByteArray() << QByteArray("C") << german;
    QTest::newRow("LANG=C.UTF-8") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << german;
    QTest::newRow("LC_ALL=POSIX beats LANG")
        << QByteArray("POSIX") << QByteArray() << QByteArray("en_US.UTF-8") << german;
    QTest::newRow("user's English kept") << QByteArray() << QByteArray() << QByteArray("en_GB.UTF-8") << QByteArray();
    QTest::newRow("LC_TIME beats LANG=C")
        << QByteArray() << QByteArray("fr_FR.UTF-8") << QByteArray("C") << QByteArray();
    QTest::newRow("LC_ALL beats LC_TIME") << QByteArray("C") << QByteArray("fr_FR.UTF-8") << QByteArray() << german;
  }
  void override() {
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcTime);
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, expected);
    QCOMPARE(LocaleOverride(lcAll, lcTime, lang), expected);
  }
};

QTEST_GUILESS_MAIN(TestProgramLocale)
#include "tst_programlocale.moc"
