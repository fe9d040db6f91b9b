// How page bytes become text, wherever a page is read: the page view, the
// index builder's plain text and the frame-set parser all decode through
// DecodePageBytes.
#include "engines/html/HtmlPlainText.h"
#include "engines/html/HtmlPrePass.h"

#include <QRandomGenerator>
#include <QTest>
#include <iterator>

class TestPageDecoding : public QObject {
  Q_OBJECT
private slots:
  void decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString gruesse = QStringLiteral("Grüße");
    QTest::newRow("plain ASCII") << QByteArray("<p>Hallo") << QStringLiteral("<p>Hallo");
    QTest::newRow("undeclared UTF-8") << QByteArray("<p>Gr\xC3\xBC\xC3\x9F"
                                                    "e")
                                      << "<p>" + gruesse;
    QTest::newRow("undeclared Windows-1252") << QByteArray("<p>Gr\xFC\xDF"
                                                           "e")
                                             << "<p>" + gruesse;
    // C3 BC alone would be valid UTF-8; the lone C3 makes the whole page Windows-1252.
    QTest::newRow("1252 bytes not valid UTF-8") << QByteArray("\xC3\xBC \xC3") << QStringLiteral("Ã¼ Ã");
    QTest::newRow("1252 euro and quotes") << QByteArray("\x80 \x84x\x93") << QStringLiteral("€ „x“");
    QTest::newRow("declared 1252 wins over valid UTF-8")
        << QByteArray("<meta charset=windows-1252><p>\xC3\xBC") << QStringLiteral("<meta charset=windows-1252><p>Ã¼");
    QTest::newRow("declared UTF-8") << QByteArray("<meta charset=\"utf-8\"><p>\xC3\xBC")
                                    << QStringLiteral("<meta charset=\"utf-8\"><p>ü");
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF<p>\xC3\xBC") << QStringLiteral("<p>ü");
    QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE<\0p\0>\0\xFC\0", 10) << QStringLiteral("<p>ü");
    QTest::newRow("UTF-16 BE mark") << QByteArray("\xFE\xFF\0<\0p\0>\0\xFC", 10) << QStringLiteral("<p>ü");
  }
  void decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodePageBytes(bytes), text);
  }

  // The index's pass over bytes gives what the pass over decoded text gives,
  // or declines the page (other charsets, letters folding to ASCII).
  void bytePassIsThePass_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("taken");
    const char *utf8 = "<meta charset=utf-8>";
    const struct {
      const char *name, *page;
      bool taken;
    } rows[] = {
        {"blanks QChar sees in a tag name and before a quote", "<p\xC2\xA0x>a<td x=\xE2\x80\x83'y>z'>", true},
        {"self-closed anchors", "<a x/><a \xC2\xA0/><a x\xC2\xA0/><a \xF0\x9F\x98\x80/><a href=d/>", true},
        {"raw text ends in any case", "<SCRIPT>x</ScRiPt >y<style>a{}<!-- b --></STYLE><xmp><b></XMP>", true},
        {"data URLs in a style", "<style>a{background:url(DATA:image/png;base64,x)}</style>", true},
        {"base, refresh, body colours, sound, panels",
         "<base href=\" \xC3\xA4 \" target=_top><meta http-equiv=' Refresh' content=\"5; URL='n.htm'\">"
         "<body link=red vlink=00ff00><bgsound loop=2><panel name=p src=s>",
         true},
        {"tag names beyond ASCII", "<t\xC3\xA4g a=1></T\xC3\x84G><\xC3\xA4>", true},
        {"comments, includes, declarations", "<!-- a --><!--#include file=x--><!doctype html><?x?><!-- open", true},
        {"tables nested too deep", "<table><table><table><table><table><table><table><table>x</table></table>", true},
        {"NUL bytes", "<p>a\0b", true},
        {"long s folds to s",
         "<script>x</\xC5\xBF"
         "cript>y",
         false},
        {"Kelvin sign folds to k", "<lin\xE2\x84\xAA>", false},
    };
    for (const auto &r : rows) {
      QTest::newRow(r.name) << QByteArray(r.page, qstrlen(r.page) + (QByteArray(r.name) == "NUL bytes" ? 2 : 0))
                            << r.taken;
      QTest::newRow(QByteArray(r.name).append(", declared").constData()) << QByteArray(utf8).append(r.page) << r.taken;
    }
    QTest::newRow("Latin-1") << QByteArray("<p\xA0x>Gr\xFC\xDF"
                                           "e<a \xA0/>")
                             << true;
    QTest::newRow("Windows-1252 letters") << QByteArray("<p>\x80") << false;
    QTest::newRow("declared other charset") << QByteArray("<meta charset=koi8-r><p>\xC1") << false;
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0p\0>\0", 8) << false;
    QTest::newRow("invalid after a mark") << QByteArray("\xEF\xBB\xBF<p>\xC3") << false;
    QTest::newRow("second mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF<p>") << false;
  }
  void bytePassIsThePass() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    HtmlPrePassResult a;
    QByteArray html;
    QCOMPARE(RunPrePassUtf8(bytes, a, html), taken);
    if (!taken)
      return;
    const HtmlPrePassResult b = RunPrePass(DecodePageBytes(bytes), HtmlPrePassEvents(), false);
    QCOMPARE(html, b.Html.toUtf8());
    QCOMPARE(a.BaseHref, b.BaseHref);
    QCOMPARE(a.BaseTarget, b.BaseTarget);
    QCOMPARE(a.Refresh.Present, b.Refresh.Present);
    QCOMPARE(a.Refresh.Delay, b.Refresh.Delay);
    QCOMPARE(a.Refresh.Url, b.Refresh.Url);
    QCOMPARE(a.LinkColor, b.LinkColor);
    QCOMPARE(a.VisitedColor, b.VisitedColor);
    QCOMPARE(a.HasSound, b.HasSound);
    QCOMPARE(a.FrameSet, b.FrameSet);
    QCOMPARE(a.Panels.size(), b.Panels.size());
    for (qsizetype i = 0; i < a.Panels.size(); ++i)
      QCOMPARE(a.Panels[i].Src, b.Panels[i].Src);
  }

  // Strings of tag fragments, the same through both passes.
  void bytePassOnFragments() {
    const char *parts[] = {"<",
                           ">",
                           "/",
                           "=",
                           "\"",
                           "'",
                           " ",
                           "\n",
                           "\xC2\xA0",
                           "\xE3\x80\x80",
                           "a",
                           "<a",
                           "<A x/>",
                           "<a \xC2\xA0/>",
                           "<script>",
                           "</SCRIPT >",
                           "<style>",
                           "</style>",
                           "data:",
                           "<!--",
                           "-->",
                           "<title>",
                           "</title>",
                           "<table>",
                           "</table>",
                           "<base href=x>",
                           "<body link=red>",
                           "<meta ",
                           "http-equiv=refresh",
                           "content='1;url=x'",
                           "<\xC3\xA4>",
                           "\xC3\xA4",
                           "\xF0\x9F\x98\x80",
                           "<!",
                           "</",
                           "\\\""};
    QRandomGenerator random(20);
    for (int r = 0; r < 20000; ++r) {
      QByteArray page;
      for (int k = 1 + random.bounded(20); k > 0; --k)
        page += parts[random.bounded(int(std::size(parts)))];
      HtmlPrePassResult a;
      QByteArray html;
      QVERIFY(RunPrePassUtf8(page, a, html));
      const HtmlPrePassResult b = RunPrePass(DecodePageBytes(page), HtmlPrePassEvents(), false);
      if (html != b.Html.toUtf8() || a.BaseHref != b.BaseHref || a.LinkColor != b.LinkColor ||
          a.Refresh.Url != b.Refresh.Url)
        QFAIL(page.constData());
    }
  }

  // The index builder's text of an undeclared UTF-8 page.
  void plainTextOfUndeclaredUtf8Page() {
    QString title, text;
    QVERIFY(PlainPageText(DecodePageBytes("<title>Gr\xC3\xBC\xC3\x9F"
                                          "e</title><p>Sch\xC3\xBCssel"),
                          title, text));
    QCOMPARE(title, QStringLiteral("Grüße"));
    QVERIFY(text.contains(QStringLiteral("Schüssel")));
  }
};

QTEST_GUILESS_MAIN(TestPageDecoding)
#include "tst_pagedecoding.moc"
