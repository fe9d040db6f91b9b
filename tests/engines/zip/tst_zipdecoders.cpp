// The legacy methods and Deflate64, decoded from streams made by the
// fixture encoders, and their behaviour on short, damaged and oversized input.

#include "ZipFixture.h"
#include "engines/zip/Decoders.h"

#include <QtTest>

using namespace ZipDecoders;

namespace {

struct Decoded {
  Result result;
  QByteArray bytes;
};

// Feeds the input in small odd-sized pieces so refills are exercised.
Decoded Run(int method, const QByteArray &raw, uint64_t expected, uint16_t flags = 0) {
  qsizetype at = 0;
  ReadFn read = [&](uint8_t *buffer, size_t size) -> size_t {
    const size_t n = std::min<size_t>({size, size_t(raw.size() - at), 777});
    memcpy(buffer, raw.constData() + at, n);
    at += qsizetype(n);
    return n;
  };
  Decoded d{Result::Ok, {}};
  WriteFn write = [&](const uint8_t *data, size_t n) {
    d.bytes.append(reinterpret_cast<const char *>(data), qsizetype(n));
  };
  switch (method) {
  case 1: d.result = Unshrink(read, write, expected); break;
  case 6: d.result = Explode(read, write, expected, flags & 2, flags & 4); break;
  case 8: d.result = Inflate(read, write, expected, false); break;
  case 9: d.result = Inflate(read, write, expected, true); break;
  default: d.result = Unreduce(read, write, expected, method - 1); break;
  }
  return d;
}

QByteArray Encode(int method, const QByteArray &data, uint16_t flags) {
  switch (method) {
  case 1: return ShrinkEncode(data);
  case 6: return ImplodeEncode(data, flags & 2, flags & 4);
  case 8: return RawDeflate(data);
  default: return ReduceEncode(data, method - 1);
  }
}

} // namespace

class TestZipDecoders : public QObject {
  Q_OBJECT
private slots:
  void roundTrip_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("data");
    // Text long enough to push Shrink to 13-bit codes and the matchers to long runs.
    const QByteArray text = TextBytes(60000, 1);
    const QByteArray mixed = TextBytes(5000, 2) + RandomBytes(3000, 3) + TextBytes(5000, 2) + QByteArray(2000, 'a');
    for (const auto &[label, bytes] : {std::pair{"text", text}, std::pair{"mixed", mixed}}) {
      QTest::addRow("shrink %s", label) << 1 << 0 << bytes;
      for (int m = 2; m <= 5; ++m)
        QTest::addRow("reduce%d %s", m - 1, label) << m << 0 << bytes;
      QTest::addRow("implode 4K %s", label) << 6 << 0 << bytes;
      QTest::addRow("implode 8K %s", label) << 6 << 2 << bytes;
      QTest::addRow("implode 4K literal tree %s", label) << 6 << 4 << bytes;
      QTest::addRow("implode 8K literal tree %s", label) << 6 << 6 << bytes;
      QTest::addRow("deflate %s", label) << 8 << 0 << bytes;
    }
    QTest::addRow("shrink KwKwK") << 1 << 0 << QByteArray(5000, 'x');
    QTest::addRow("reduce4 DLE bytes") << 5 << 0 << QByteArray(300, char(144)) + "abc" + QByteArray(10, char(144));
  }
  void roundTrip() {
    QFETCH(int, method);
    QFETCH(int, flags);
    QFETCH(QByteArray, data);
    const QByteArray raw = Encode(method, data, uint16_t(flags));
    const Decoded d = Run(method, raw, uint64_t(data.size()), uint16_t(flags));
    QCOMPARE(d.result, Result::Ok);
    QCOMPARE(d.bytes.size(), data.size());
    QVERIFY(d.bytes == data);
  }

  // A partial clear frees every code that is no string's prefix; the codes
  // that follow reuse the freed numbers from the lowest up.
  void shrinkPartialClear_data() {
    QTest::addColumn<int>("clearAt");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("full table") << 8192 << TextBytes(150000, 21) + RandomBytes(4000, 25) + TextBytes(30000, 26);
    QTest::newRow("early and often") << 600 << TextBytes(40000, 22);
    QTest::newRow("text and noise") << 1500 << TextBytes(20000, 23) + RandomBytes(6000, 24) + TextBytes(20000, 23);
  }
  void shrinkPartialClear() {
    QFETCH(int, clearAt);
    QFETCH(QByteArray, data);
    int clears = 0;
    const QByteArray raw = ShrinkEncode(data, clearAt, &clears);
    QVERIFY(clears > 0);
    const Decoded d = Run(1, raw, uint64_t(data.size()));
    QCOMPARE(d.result, Result::Ok);
    QCOMPARE(Crc32(d.bytes), Crc32(data));
  }

  // Distances beyond 32K and a length beyond 258 exist only in Deflate64.
  void deflate64LongMatches() {
    const QByteArray r = RandomBytes(40000, 7), s = RandomBytes(10000, 8);
    QByteArray data = r + s + r + s.left(100);
    const QList<Match64> matches = {{50000, 50000, 40000}, {90000, 50000, 100}};
    const QByteArray raw = Deflate64Encode(data, matches);
    const Decoded d = Run(9, raw, uint64_t(data.size()));
    QCOMPARE(d.result, Result::Ok);
    QVERIFY(d.bytes == data);
    // The same stream is not valid Deflate.
    QCOMPARE(Run(8, raw, uint64_t(data.size())).result, Result::Damaged);
  }

  void faults_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("result");
    const QByteArray text = TextBytes(4000, 5);
    const QByteArray deflated = RawDeflate(text);
    QTest::newRow("deflate cut short") << 8 << deflated.left(deflated.size() / 2) << 4000 << int(Result::Damaged);
    QTest::newRow("deflate more than announced") << 8 << deflated << 3000 << int(Result::Oversized);
    QTest::newRow("deflate bad block type") << 8 << QByteArray("\x07\x00", 2) << 10 << int(Result::Damaged);
    QTest::newRow("deflate distance before start")
        << 9 << Deflate64Encode("abc", {{0, 5, 3}}) << 3 << int(Result::Damaged);
    const QByteArray shrunk = ShrinkEncode(text);
    QTest::newRow("shrink cut short") << 1 << shrunk.left(shrunk.size() / 2) << 4000 << int(Result::Damaged);
    QTest::newRow("implode cut short") << 6 << ImplodeEncode(text, false, false).left(40) << 4000
                                       << int(Result::Damaged);
    QTest::newRow("implode bad tree") << 6 << QByteArray("\x00\xFF\x00\x00", 4) << 10 << int(Result::Damaged);
    QTest::newRow("reduce empty input") << 2 << QByteArray() << 10 << int(Result::Damaged);
    QTest::newRow("garbage shrink") << 1 << RandomBytes(3000, 9) << 100000 << int(Result::Damaged);
  }
  void faults() {
    QFETCH(int, method);
    QFETCH(QByteArray, raw);
    QFETCH(int, expected);
    QFETCH(int, result);
    const Decoded d = Run(method, raw, uint64_t(expected));
    QCOMPARE(int(d.result), result);
    QVERIFY(d.bytes.size() <= expected);
  }

  // Legacy methods have no end marker: decoding stops at the announced size.
  void legacyStopsAtAnnouncedSize() {
    const QByteArray text = TextBytes(10000, 11);
    const Decoded d = Run(6, ImplodeEncode(text, true, true), 6000, 6);
    QCOMPARE(d.result, Result::Ok);
    QVERIFY(d.bytes == text.left(6000));
  }
};

QTEST_GUILESS_MAIN(TestZipDecoders)
#include "tst_zipdecoders.moc"
