// Hostile inputs: each case has a time bound, the nesting cases a memory ceiling.
#include "TestSupport.h"

#include "engines/html/FrameSetParser.h"
#include "engines/html/HtmlDocument.h"
#include "engines/html/HtmlPlainText.h"
#include "search/PageText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

qint64 StatusKb(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  const QRegularExpression re(QLatin1String(field) + QStringLiteral(":\\s+(\\d+)"));
  return re.match(QString::fromLatin1(f.readAll())).captured(1).toLongLong();
}

// Runs work and gives how far the peak resident size rose above the size before, in MB.
double PeakGrowthMb(const std::function<void()> &work) {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
  clear.close();
  const qint64 before = StatusKb("VmRSS");
  work();
  const qint64 peak = StatusKb("VmHWM");
  return reset ? double(peak - before) / 1024.0 : -1;
}

} // namespace

class HostileInput : public QObject {
  Q_OBJECT
private slots:
  void nesting_data();
  void nesting();
};

void HostileInput::nesting_data() {
  QTest::addColumn<QString>("tag");
  QTest::addColumn<QString>("road");
  for (const char *tag : {"span", "div", "li", "font"})
    for (const char *road : {"page view", "page text", "index text", "frame set"})
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(tag), QLatin1String(road))))
          << QString::fromLatin1(tag) << QString::fromLatin1(road);
}

// 20,000 unclosed elements: a page of about 140 KB stays within 50 MB and 2 s on every road.
void HostileInput::nesting() {
  QFETCH(QString, tag);
  QFETCH(QString, road);
  QTemporaryDir dir;
  QString source = QStringLiteral("<html><body>");
  for (int i = 0; i < 20000; ++i)
    source += QStringLiteral("<%1>x").arg(tag);
  source += QStringLiteral("</body></html>");
  const QString page = WriteFixture(dir.path(), QStringLiteral("deep.htm"), source.toLatin1());
  QString text;
  QElapsedTimer timer;
  timer.start();
  const double growth = PeakGrowthMb([&] {
    if (road == QLatin1String("page view") || road == QLatin1String("page text")) {
      HtmlDocument doc;
      doc.LoadFile(page);
      doc.Layout(800);
      if (road == QLatin1String("page text"))
        text = doc.Text();
    } else if (road == QLatin1String("index text")) {
      PageViewTextSource source;
      QString title;
      source.Load(page, title, text);
    } else {
      const FrameDocumentInfo info = ParseFrameDocument(source);
      QVERIFY(!info.isFrameset);
    }
  });
  const qint64 ms = timer.elapsed();
  QVERIFY2(ms < 2000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
  if (growth < 0)
    QSKIP("no peak memory figure from /proc");
  QVERIFY2(growth < 50, qPrintable(QStringLiteral("%1 MB").arg(growth)));
  if (road != QLatin1String("page view") && road != QLatin1String("frame set"))
    QVERIFY(text.count(QLatin1Char('x')) >= 400); // the page still reads
}

QTEST_MAIN(HostileInput)
#include "tst_hostileinput.moc"
