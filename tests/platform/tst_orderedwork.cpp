// Work ahead handed over in order: every item reaches the caller in its
// order whoever did it, a failing item falls back to the caller, cancel
// starts nothing more, the workers never run further ahead than the window,
// and a caller waiting on a slow item keeps being called back.
#include "platform/OrderedWork.h"

#include <QTest>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class TestOrderedWork : public QObject {
  Q_OBJECT
private slots:
  void handsOverInOrder_data();
  void handsOverInOrder();
};

void TestOrderedWork::handsOverInOrder_data() {
  QTest::addColumn<int>("workers");
  QTest::addColumn<int>("window");
  QTest::addColumn<int>("items");
  QTest::addColumn<int>("failing");     // the item whose work throws; -1 none
  QTest::addColumn<int>("cancelAfter"); // items taken before Cancel; -1 none
  QTest::addColumn<bool>("fed");        // items added by the workers' feed rather than up front
  QTest::addColumn<int>("held");        // an item finished only once the caller is called back while waiting
  QTest::addColumn<int>("batch");

  QTest::newRow("one worker") << 1 << 4 << 200 << -1 << -1 << false << -1 << 1;
  QTest::newRow("many workers, window 1") << 6 << 1 << 200 << -1 << -1 << false << -1 << 1;
  QTest::newRow("many workers") << 8 << 64 << 5000 << -1 << -1 << false << -1 << 8;
  QTest::newRow("failing item in a batch") << 4 << 32 << 300 << 137 << -1 << false << -1 << 8;
  QTest::newRow("failing item") << 4 << 8 << 300 << 137 << -1 << false << -1 << 1;
  QTest::newRow("cancel") << 4 << 8 << 300 << -1 << 50 << false << -1 << 3;
  QTest::newRow("fed by the workers") << 4 << 16 << 2000 << 999 << -1 << true << -1 << 4;
  QTest::newRow("called back while waiting") << 3 << 8 << 40 << -1 << -1 << false << 10 << 1;
  QTest::newRow("no workers") << 0 << 4 << 30 << 5 << -1 << false << -1 << 1;
}

void TestOrderedWork::handsOverInOrder() {
  QFETCH(int, workers);
  QFETCH(int, window);
  QFETCH(int, items);
  QFETCH(int, failing);
  QFETCH(int, cancelAfter);
  QFETCH(bool, fed);
  QFETCH(int, held);
  QFETCH(int, batch);

  auto value = [](size_t i) { return int(i * 7 + 3); };
  std::vector<int> made(size_t(items), -1);
  std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[size_t(items)]);
  for (int i = 0; i < items; ++i)
    runs[size_t(i)] = 0;
  std::atomic<int> started{0}, beyondWindow{0}, wrongItem{0}, wrongWorker{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> fedSoFar{0};
  std::atomic<OrderedWork<size_t> *> self{nullptr}; // the feed may run before it is set

  std::mutex feeding; // a listing adds its documents in walk order
  OrderedWork<size_t>::Feed feed;
  if (fed)
    feed = [&](int, bool) {
      std::lock_guard<std::mutex> lock(feeding);
      const int from = fedSoFar.load(), to = std::min(items, from + 10);
      if (from >= items || !self.load())
        return false;
      std::vector<size_t> more;
      for (int i = from; i < to; ++i)
        more.push_back(size_t(i) + 1000);
      self.load()->Add(more.begin(), more.end());
      fedSoFar = to;
      return true;
    };
  OrderedWork<size_t> pool(
      workers, size_t(window),
      [&](int worker, size_t index, size_t &item) {
        ++started;
        if (index >= self.load()->Taken() + size_t(window))
          ++beyondWindow;
        if (item != index + 1000)
          ++wrongItem;
        if (worker < 0 || worker >= workers)
          ++wrongWorker;
        ++runs[index];
        if (int(index) == failing)
          throw std::runtime_error("failing item");
        if (int(index) == held)
          released.wait();
        made[index] = value(index);
      },
      feed, size_t(batch));
  self = &pool;
  pool.Wake(); // workers that found nothing to feed yet
  if (!fed)
    for (int i = 0; i < items; ++i)
      pool.Add(size_t(i) + 1000);
  if (workers > 0 && !fed) // the workers go ahead as far as the window lets them
    QTRY_COMPARE(started.load(), std::min(window, items));

  int fallbacks = 0;
  for (int i = 0; i < items; ++i) {
    if (i == cancelAfter)
      pool.Cancel();
    bool byWorker;
    if (i == held) {
      QTRY_COMPARE(runs[size_t(i)].load(), 1); // a worker is on it
      bool called = false;
      byWorker = pool.Take(std::chrono::milliseconds(1), [&] {
        if (!called)
          release.set_value();
        called = true;
      });
      QVERIFY(called && byWorker);
    } else {
      byWorker = pool.Take();
    }
    if (fed && !byWorker && pool.Taken() == size_t(i)) {
      // not fed yet: wait for the feed, as a walk waits for its listing
      QTRY_VERIFY(fedSoFar.load() > i);
      byWorker = pool.Take();
    }
    QCOMPARE(pool.Taken(), size_t(i) + 1);
    if (byWorker) {
      QVERIFY2(i != failing, "a failed item is handed over as done");
      QCOMPARE(made[size_t(i)], value(size_t(i)));
    } else {
      ++fallbacks;
      made[size_t(i)] = value(size_t(i)); // the caller does it itself
    }
    if (cancelAfter >= 0 && i >= cancelAfter + window)
      QVERIFY2(!byWorker && runs[size_t(i)] == 0, "an item started after Cancel");
  }
  QVERIFY(!pool.Take()); // nothing more to take
  QCOMPARE(pool.Taken(), size_t(items));
  QCOMPARE(beyondWindow.load(), 0);
  QCOMPARE(wrongItem.load(), 0);
  QCOMPARE(wrongWorker.load(), 0);
  if (failing >= 0)
    QVERIFY(fallbacks >= 1);
  if (workers == 0)
    QCOMPARE(fallbacks, items);
  for (int i = 0; i < items; ++i)
    QVERIFY(runs[size_t(i)] <= 1);
}

QTEST_GUILESS_MAIN(TestOrderedWork)
#include "tst_orderedwork.moc"
