#pragma once
// Work done ahead on worker threads and handed to the calling thread in
// order: the extraction of archive entries, the verdicts of the scan search,
// the texts of the index build, the pieces of a big page.
//
// Items are added in the order the caller will take them. Workers start an
// item only while fewer than `window` items wait ahead of the caller's next
// one, so what the workers make ahead stays bounded; a worker takes up to
// `batch` items at once (for items of a few microseconds each). The caller
// takes the items one after the other; Take() says whether a worker made the
// item or whether the caller has to do it itself: the work threw, the pool
// was cancelled before a worker started it, or there are no workers. Every
// thread is joined by the destructor.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The threads, the window and the hand-over; OrderedWork adds the items.
class OrderedWorkCore {
public:
  // Called by a worker before it looks for an item, without any lock held:
  // the place to find more items (list a folder, say) and Add them. True when
  // it did some work. ready: items are waiting for the workers now.
  using Feed = std::function<bool(int worker, bool ready)>;

  OrderedWorkCore(const OrderedWorkCore &) = delete;
  OrderedWorkCore &operator=(const OrderedWorkCore &) = delete;

  // The next item in order. True: a worker made it, and is done with it.
  // False: the caller does it itself (see above); also false, without taking
  // anything, when no item is there to take.
  bool Take();
  // Take, calling waiting() about every interval while a worker is still on
  // the item (progress, messages).
  bool Take(std::chrono::milliseconds interval, const std::function<void()> &waiting);

  // No item is started any more; those running are finished, those a
  // worker took but had not begun are left to the caller.
  void Cancel();
  // For work that can stop early; checking it costs an atomic load.
  bool Cancelled() const { return stop.load(std::memory_order_relaxed); }
  // Workers waiting for items call Feed again (it has found more to do).
  void Wake();

  size_t Taken() const { return consumed.load(std::memory_order_relaxed); }
  int Workers() const { return int(threads.size()); }

  // A thread count: wanted below 0 means one less than the processors; at
  // most `most`, and 0 when there is nothing to do.
  static int Threads(int wanted, size_t items, int most);

protected:
  OrderedWorkCore(size_t window, size_t batch, Feed feed);
  ~OrderedWorkCore();

  void Start(int workers);
  void Join(); // cancels and joins; the derived class calls it first thing
  // Under the lock: count more items were queued by the derived class.
  void Queued(size_t count);

  // Under the lock: moves the front item into the worker's hands at place k.
  virtual void Claim(int worker, size_t k) = 0;
  // Without the lock: the work on the item in the worker's hands at place k.
  virtual void Run(int worker, size_t k, size_t index) = 0;

  const size_t batch;
  // Under the lock: the front item is done by the caller.
  virtual void Drop() = 0;

  std::mutex m;

private:
  enum : uint8_t { Idle, Running, Done, Failed };

  void Worker(int worker);
  // A cell holds index + 1 and the state of the item last in it, so the
  // caller only reads it: no write of its own on the workers' cache lines.
  uint8_t StateOf(size_t index) const {
    const uint64_t v = cells[index % window].load();
    return v >> 2 == index + 1 ? uint8_t(v & 3) : uint8_t(Idle);
  }
  void SetState(size_t index, uint8_t state) { cells[index % window].store(uint64_t(index + 1) << 2 | state); }
  bool Finish(size_t index, uint8_t state); // the hand-over of a taken item
  bool Steal(std::unique_lock<std::mutex> &lock, size_t index);

  const size_t window;
  const Feed feed;
  // How long the caller waits awake for its item before it sleeps; only the
  // caller reads and writes it.
  static constexpr int MinSpin = 8, MaxSpin = 200;
  int spinLimit = MaxSpin;
  std::unique_ptr<std::atomic<uint64_t>[]> cells; // by index modulo the window
  std::condition_variable room;                   // workers wait for items and for room in the window
  std::condition_variable handed;                 // the caller waits for its item
  // Apart, so that the caller's count for every item and the workers' counts
  // for every batch do not share a cache line.
  alignas(64) size_t queued = 0;               // items added and not started
  size_t next = 0;                             // the index of the next item to start
  std::atomic<size_t> ready{0};                // queued, readable without the lock
  alignas(64) std::atomic<size_t> consumed{0}; // items taken by the caller
  alignas(64) std::atomic<bool> stop{false};
  std::atomic<bool> callerWaits{false};
  std::atomic<bool> windowFull{false};
  std::atomic<size_t> wakeAt{0};
  std::atomic<uint64_t> wakes{0}; // counts Wake() calls; changed under the lock
  std::vector<std::thread> threads;
};

// Item: what a worker needs to do one item (an index, a pointer); copied
// once into the pool and once into the worker's hands.
template <class Item> class OrderedWork final : public OrderedWorkCore {
public:
  // Runs on a worker; a throw leaves the item to the caller.
  using Work = std::function<void(int worker, size_t index, Item &item)>;

  OrderedWork(int workers, size_t window, Work work, Feed feed = {}, size_t batch = 1)
      : OrderedWorkCore(window, batch, std::move(feed)), work(std::move(work)),
        hands(size_t(workers > 0 ? workers : 0) * this->batch) {
    Start(workers);
  }
  ~OrderedWork() { Join(); }

  void Add(Item item) {
    std::lock_guard<std::mutex> lock(m);
    items.push_back(std::move(item));
    Queued(1);
  }
  template <class It> void Add(It first, It last) {
    std::lock_guard<std::mutex> lock(m);
    const size_t before = items.size();
    items.insert(items.end(), first, last);
    Queued(items.size() - before);
  }

private:
  void Claim(int worker, size_t k) override {
    hands[size_t(worker) * batch + k] = std::move(items.front());
    items.pop_front();
  }
  void Run(int worker, size_t k, size_t index) override { work(worker, index, hands[size_t(worker) * batch + k]); }
  void Drop() override { items.pop_front(); }

  const Work work;
  std::deque<Item> items;
  std::vector<Item> hands; // the items each worker is on, batch places each
};
