#include "platform/OrderedWork.h"

#include <QThread>
#include <algorithm>
#include <cassert>
#include <system_error>

namespace {
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
} // namespace

OrderedWorkCore::OrderedWorkCore(size_t w, Feed f)
    : window(std::max<size_t>(1, w)), feed(std::move(f)), states(new std::atomic<uint8_t>[window]) {
  for (size_t i = 0; i < window; ++i)
    states[i].store(Idle, std::memory_order_relaxed);
}

OrderedWorkCore::~OrderedWorkCore() { assert(threads.empty()); }

int OrderedWorkCore::Threads(int wanted, size_t items, int most) {
  int n = wanted < 0 ? QThread::idealThreadCount() - 1 : wanted;
  n = std::min(n, most);
  if (items < size_t(std::max(n, 0)))
    n = int(items);
  return std::max(n, 0);
}

void OrderedWorkCore::Start(int workers) {
  try {
    for (int k = 0; k < workers; ++k)
      threads.emplace_back([this, k] { Worker(k); });
  } catch (const std::system_error &) {
    // fewer threads than wanted: those running do the work, the caller the rest
  }
}

void OrderedWorkCore::Join() {
  Cancel();
  for (std::thread &t : threads)
    t.join();
  threads.clear();
}

void OrderedWorkCore::Cancel() {
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  room.notify_all();
}

void OrderedWorkCore::Wake() {
  std::lock_guard<std::mutex> lock(m);
  ++wakes;
  room.notify_all();
}

void OrderedWorkCore::Queued(size_t count) {
  queued += count;
  ready.store(queued, std::memory_order_relaxed);
  if (count == 1)
    room.notify_one();
  else if (count > 1)
    room.notify_all();
}

void OrderedWorkCore::Worker(int worker) {
  for (;;) {
    const uint64_t seen = wakes.load();
    if (stop.load())
      return;
    if (feed && feed(worker, ready.load(std::memory_order_relaxed) > 0 && !windowFull.load()))
      continue;
    std::unique_lock<std::mutex> lock(m);
    if (stop)
      return;
    if (queued > 0 && next < consumed.load() + window) {
      const size_t index = next++;
      --queued;
      ready.store(queued, std::memory_order_relaxed);
      Claim(worker);
      State(index).store(Running);
      lock.unlock();
      uint8_t result = Done;
      try {
        Run(worker, index);
      } catch (...) {
        result = Failed; // the caller does it itself
      }
      // The caller sets callerWaits before it looks at the state, and this
      // reads it after the store: one of the two sees the other.
      State(index).store(result);
      if (callerWaits.load()) {
        { std::lock_guard<std::mutex> wait(m); }
        handed.notify_one();
      }
      continue;
    }
    if (wakes != seen)
      continue;
    if (queued > 0) {
      // The window is full: woken when the caller has taken half of it.
      // Setting the flag before looking again loses no wake-up.
      const size_t wake = next - window + std::max<size_t>(1, window / 2);
      wakeAt.store(wake);
      windowFull.store(true);
      if (consumed.load() >= wake)
        continue;
    }
    room.wait(lock);
  }
}

bool OrderedWorkCore::Take() { return Take(std::chrono::milliseconds(0), nullptr); }

bool OrderedWorkCore::Take(std::chrono::milliseconds interval, const std::function<void()> &waiting) {
  const size_t index = consumed.load(std::memory_order_relaxed);
  uint8_t state = State(index).load();
  if (state == Idle) {
    std::unique_lock<std::mutex> lock(m);
    state = State(index).load();
    if (state == Idle)
      return Steal(lock, index);
  }
  // an item is usually a few microseconds from done: wait awake a little first
  for (int spin = 0; state == Running && spin < 200; ++spin) {
    if (spin < 150)
      Relax();
    else
      std::this_thread::yield();
    state = State(index).load();
  }
  if (state == Running) {
    std::unique_lock<std::mutex> lock(m);
    callerWaits = true;
    // waiting() may throw (a cancel request): the item then stays to be taken
    struct Waits {
      std::atomic<bool> &flag;
      ~Waits() { flag = false; }
    } waits{callerWaits};
    while ((state = State(index).load()) == Running) {
      if (!waiting || interval.count() <= 0) {
        handed.wait(lock);
      } else if (handed.wait_for(lock, interval) == std::cv_status::timeout && State(index).load() == Running) {
        lock.unlock();
        waiting();
        lock.lock();
      }
    }
  }
  return Finish(index, state);
}

bool OrderedWorkCore::Steal(std::unique_lock<std::mutex> &lock, size_t index) {
  if (queued == 0 || next != index)
    return false; // nothing to take
  ++next;
  --queued;
  ready.store(queued, std::memory_order_relaxed);
  Drop();
  lock.unlock();
  Finish(index, Idle);
  return false;
}

bool OrderedWorkCore::Finish(size_t index, uint8_t state) {
  // The slot is free before the count says so: a worker starting the item a
  // window further on finds it idle.
  State(index).store(Idle);
  consumed.store(index + 1);
  if (windowFull.load() && index + 1 >= wakeAt.load()) {
    {
      std::lock_guard<std::mutex> lock(m);
      windowFull = false;
    }
    room.notify_all();
  }
  return state == Done;
}
