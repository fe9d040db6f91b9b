#include "engines/html/FrameSetParser.h"

#include <QRandomGenerator>
#include <QtTest>

Q_DECLARE_METATYPE(QList<int>)

namespace {

QString Describe(const QList<FrameLength> &lengths) {
  QStringList parts;
  for (const FrameLength &l : lengths)
    parts << QString::number(l.value) + (l.kind == FrameLength::Percent    ? "%"
                                         : l.kind == FrameLength::Relative ? "*"
                                                                           : "px");
  return parts.join(',');
}

} // namespace

class TestFrameSetParser : public QObject {
  Q_OBJECT
private slots:
  void lengths_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed");
    QTest::newRow("mixed") << "100,20%,*,2*"
                           << "100px,20%,1*,2*";
    QTest::newRow("blanks") << " 50 , * "
                            << "50px,1*";
    QTest::newRow("empty is one star") << ""
                                       << "1*";
    QTest::newRow("trailing comma") << "100,"
                                    << "100px";
    QTest::newRow("inner empty is zero") << "100,,*"
                                         << "100px,0px,1*";
    QTest::newRow("zero star") << "*,0*"
                               << "1*,0*";
    QTest::newRow("junk") << "abc"
                          << "0px";
    QTest::newRow("unit after digits") << "120px,*"
                                       << "120px,1*";
    QTest::newRow("fraction") << "1.5*,*"
                              << "1.5*,1*";
  }
  void lengths() {
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    QCOMPARE(Describe(ParseFrameLengths(text)), parsed);
  }

  void sizes_data() {
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("pixels and star") << "100,*" << 500 << QList<int>{100, 400};
    QTest::newRow("percent") << "20%,80%" << 500 << QList<int>{100, 400};
    QTest::newRow("all kinds") << "100,20%,*" << 500 << QList<int>{100, 100, 300};
    QTest::newRow("weights") << "*,2*" << 300 << QList<int>{100, 200};
    QTest::newRow("thirds add up") << "*,*,*" << 100 << QList<int>{33, 34, 33};
    QTest::newRow("pixels too big shrink") << "300,300" << 400 << QList<int>{200, 200};
    QTest::newRow("pixels too small stretch") << "100,100" << 400 << QList<int>{200, 200};
    QTest::newRow("percent short stretch") << "30%,30%" << 600 << QList<int>{300, 300};
    QTest::newRow("percent over shrinks") << "60%,60%" << 600 << QList<int>{300, 300};
    QTest::newRow("percent beyond pixels") << "400,50%,*" << 500 << QList<int>{400, 100, 0};
    QTest::newRow("pixels take all, star none") << "500,*" << 400 << QList<int>{400, 0};
    QTest::newRow("pixels and percent absorb") << "100,50%" << 400 << QList<int>{100, 300};
    QTest::newRow("no space") << "100,*" << 0 << QList<int>{0, 0};
    QTest::newRow("zero stars share") << "100,0*,0*" << 300 << QList<int>{100, 100, 100};
  }
  void sizes() {
    QFETCH(QString, attribute);
    QFETCH(int, available);
    QFETCH(QList<int>, expected);
    const QList<int> sizes = ComputeFrameSizes(ParseFrameLengths(attribute), available);
    QCOMPARE(sizes, expected);
  }

  // Whatever the list, the sizes fill the space exactly and none is negative.
  void sizesAlwaysFill() {
    QRandomGenerator random(4711);
    const QStringList parts = {"0",     "1",    "50", "120", "999999", "10%", "0%",
                               "33.3%", "150%", "*",  "0*",  "2*",     "7*",  ""};
    for (int round = 0; round < 3000; ++round) {
      QStringList attribute;
      const int count = 1 + int(random.bounded(6));
      for (int i = 0; i < count; ++i)
        attribute << parts[int(random.bounded(int(parts.size())))];
      const int available = int(random.bounded(2000));
      const QList<FrameLength> lengths = ParseFrameLengths(attribute.join(','));
      const QList<int> sizes = ComputeFrameSizes(lengths, available);
      QCOMPARE(sizes.size(), lengths.size());
      int sum = 0;
      for (int size : sizes) {
        QVERIFY2(size >= 0, qPrintable(attribute.join(',')));
        sum += size;
      }
      QVERIFY2(sum == available || sizes.isEmpty(),
               qPrintable(attribute.join(',') + " in " + QString::number(available)));
    }
  }

  void nestedFrameset() {
    const FrameDocumentInfo info = ParseFrameDocument(
        "<HTML><HEAD><TITLE> Start  der CD </TITLE><BASE TARGET=\"Main\"></HEAD>\n"
        "<FRAMESET ROWS=\"80,*\" BORDER=0 FRAMEBORDER=NO>\n"
        "  <FRAME NAME=Top SRC=\"kopf.htm\" SCROLLING=NO NORESIZE MARGINWIDTH=3 MARGINHEIGHT=\"4\">\n"
        "  <FRAMESET COLS=\"25%,*\">\n"
        "    <FRAME NAME=Menu SRC=menu.htm SCROLLING=yes FRAMEBORDER=1>\n"
        "    <FRAME NAME=Main SRC=\"Seiten\\start.htm\">\n"
        "  </FRAMESET>\n"
        "  <NOFRAMES><BODY>Ihr Browser kann keine Frames.</BODY></NOFRAMES>\n"
        "</FRAMESET></HTML>");
    QVERIFY(info.isFrameset);
    QCOMPARE(info.title, QString("Start der CD"));
    QCOMPARE(info.baseTarget, QString("Main"));
    QVERIFY(info.noFramesHtml.contains("keine Frames"));
    const FrameSetNode &root = info.root;
    QCOMPARE(Describe(root.rows), QString("80px,1*"));
    QCOMPARE(Describe(root.cols), QString("1*"));
    QCOMPARE(root.border, 0);
    QCOMPARE(root.frameBorder, 0);
    QCOMPARE(root.children.size(), 2);
    const FrameSetNode &top = root.children[0];
    QVERIFY(!top.isFrameset);
    QCOMPARE(top.name, QString("Top"));
    QCOMPARE(top.src, QString("kopf.htm"));
    QCOMPARE(top.scrolling, FrameScrolling::No);
    QVERIFY(top.noResize);
    QCOMPARE(top.marginWidth, 3);
    QCOMPARE(top.marginHeight, 4);
    const FrameSetNode &inner = root.children[1];
    QVERIFY(inner.isFrameset);
    QCOMPARE(inner.border, -1);
    QCOMPARE(inner.children.size(), 2);
    QCOMPARE(inner.children[0].scrolling, FrameScrolling::Yes);
    QCOMPARE(inner.children[0].frameBorder, 1);
    QVERIFY(!inner.children[0].noResize);
    QCOMPARE(inner.children[1].src, QString("Seiten\\start.htm"));
    QCOMPARE(inner.children[1].marginWidth, -1);
    QCOMPARE(inner.children[1].scrolling, FrameScrolling::Auto);
  }

  // A browser shows no frames once the body has content.
  void framesetAfterBodyContentIsIgnored() {
    const FrameDocumentInfo info =
        ParseFrameDocument("<html><body><p>Hallo</p><frameset cols='*,*'><frame src=a.htm></frameset></body></html>");
    QVERIFY(!info.isFrameset);
    QVERIFY(!ParseFrameDocument("<html><body>Text</body></html>").isFrameset);
    QVERIFY(!ParseFrameDocument("").isFrameset);
  }

  void deepNestingIsCut() {
    QString html;
    for (int i = 0; i < 3000; ++i)
      html += "<frameset cols='*,*'><frame name=f" + QString::number(i) + ">";
    const FrameDocumentInfo info = ParseFrameDocument(html);
    QVERIFY(info.isFrameset);
    int depth = 0;
    for (const FrameSetNode *node = &info.root; node->children.size() == 2 && node->children[1].isFrameset;
         node = &node->children[1])
      ++depth;
    QVERIFY(depth > 4);
    QVERIFY(depth <= 16);
  }

  void refreshInHead() {
    const FrameDocumentInfo info =
        ParseFrameDocument("<html><head><meta http-equiv=\"Refresh\" content=\"3; URL=weiter.htm\"></head>"
                           "<body>x</body></html>");
    QVERIFY(info.hasRefresh);
    QCOMPARE(info.refreshSeconds, 3);
    QCOMPARE(info.refreshUrl, QString("weiter.htm"));
  }

  void refreshContent_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("url");
    QTest::newRow("url") << "5; URL=next.htm" << true << 5 << "next.htm";
    QTest::newRow("no url keyword") << "0;next.htm" << true << 0 << "next.htm";
    QTest::newRow("quoted") << "2;url='a b.htm'" << true << 2 << "a b.htm";
    QTest::newRow("seconds only") << "10" << true << 10 << "";
    QTest::newRow("comma") << "1, url=x.htm" << true << 1 << "x.htm";
    QTest::newRow("no number") << "soon; url=x.htm" << false << 0 << "";
  }
  void refreshContent() {
    QFETCH(QString, content);
    QFETCH(bool, ok);
    QFETCH(int, seconds);
    QFETCH(QString, url);
    int gotSeconds = 0;
    QString gotUrl;
    QCOMPARE(ParseRefreshContent(content, gotSeconds, gotUrl), ok);
    if (ok) {
      QCOMPARE(gotSeconds, seconds);
      QCOMPARE(gotUrl, url);
    }
  }

  void noResizeEdges() {
    // rows: [a | b(noresize)] over [c]
    const FrameDocumentInfo info =
        ParseFrameDocument("<frameset rows='*,*'><frameset cols='*,*'><frame name=a><frame name=b noresize></frameset>"
                           "<frame name=c></frameset>");
    const FrameSetNode &upper = info.root.children[0];
    QVERIFY(EdgeHasNoResize(upper, FrameEdge::Right));
    QVERIFY(!EdgeHasNoResize(upper, FrameEdge::Left));
    QVERIFY(EdgeHasNoResize(upper, FrameEdge::Bottom));
    QVERIFY(!EdgeHasNoResize(info.root.children[1], FrameEdge::Top));
  }

  void expandPath_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << "menu.htm"
                              << ""
                              << "/cd/html/menu.htm";
    QTest::newRow("backslashes and dots") << "..\\bilder\\a.htm"
                                          << ""
                                          << "/cd/bilder/a.htm";
    QTest::newRow("anchor kept") << "b.htm#teil2"
                                 << ""
                                 << "/cd/html/b.htm#teil2";
    QTest::newRow("file scheme") << "file:///cd/x.htm"
                                 << ""
                                 << "/cd/x.htm";
    QTest::newRow("percent") << "mein%20text.htm"
                             << ""
                             << "/cd/html/mein text.htm";
    QTest::newRow("web unchanged") << "http://example.org/A.htm"
                                   << ""
                                   << "http://example.org/A.htm";
    QTest::newRow("mail unchanged") << "mailto:a@b.de"
                                    << ""
                                    << "mailto:a@b.de";
    QTest::newRow("base folder") << "c.htm"
                                 << "/cd/andere/"
                                 << "/cd/andere/c.htm";
    QTest::newRow("base file") << "c.htm"
                               << "file:///cd/andere/index.htm"
                               << "/cd/andere/c.htm";
    QTest::newRow("absolute") << "/etc/x.htm"
                              << ""
                              << "/etc/x.htm";
  }
  void expandPath() {
    QFETCH(QString, link);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(ExpandFramePath(link, "/cd/html/start.htm", base), expected);
  }
};

QTEST_GUILESS_MAIN(TestFrameSetParser)
#include "tst_framesetparser.moc"
