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

OrderedWorkCore::OrderedWorkCore(size_t w, size_t b, Feed f)
    : batch(std::clamp<size_t>(b, 1, std::max<size_t>(1, w))), window(std::max<size_t>(1, w)), feed(std::move(f)),
      cells(new std::atomic<uint64_t>[window]) {
  for (size_t i = 0; i < window; ++i)
    cells[i].store(0, std::memory_order_relaxed);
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
  handed.notify_all();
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
    const size_t space = consumed.load() + window - next; // next never passes the window
    if (queued > 0 && space > 0) {
      const size_t first = next, count = std::min({batch, queued, space});
      next += count;
      queued -= count;
      ready.store(queued, std::memory_order_relaxed);
      for (size_t k = 0; k < count; ++k) {
        Claim(worker, k);
        SetState(first + k, Running);
      }
      lock.unlock();
      for (size_t k = 0; k < count; ++k) {
        uint8_t result = Failed; // after a cancel the caller does the rest of the batch
        if (!stop.load(std::memory_order_relaxed)) {
          try {
            Run(worker, k, first + k);
            result = Done;
          } catch (...) {
            // the caller does it itself
          }
        }
        // The caller sets callerWaits before it looks at the state, and this
        // reads it after the store: one of the two sees the other.
        SetState(first + k, result);
        if (callerWaits.load() && consumed.load() == first + k) { // the item the caller waits for
          { std::lock_guard<std::mutex> wait(m); }
          handed.notify_one();
        }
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
  uint8_t state = StateOf(index);
  if (state == Idle) {
    std::unique_lock<std::mutex> lock(m);
    state = StateOf(index);
    if (state == Idle && (queued == 0 || next != index))
      return false; // nothing to take
    if (state == Idle && (stop || threads.empty()))
      return Steal(lock, index);
  }
  // An item of a few microseconds is soon done: wait awake a little first.
  // One not started yet is waited for too: the workers do it faster than a
  // caller that has its own work between the items. Where items take
  // milliseconds the waiting awake is mostly lost (a tenth of the caller's
  // time in the index build): the caller then soon goes to sleep at once.
  auto pending = [](uint8_t s) { return s == Idle || s == Running; };
  const bool waited = pending(state);
  const int yieldFrom = spinLimit * 3 / 4;
  for (int spin = 0; pending(state) && spin < spinLimit; ++spin) {
    if (spin < yieldFrom)
      Relax();
    else
      std::this_thread::yield();
    state = StateOf(index);
  }
  if (waited)
    spinLimit = pending(state) ? std::max(MinSpin, spinLimit / 2) : std::min(MaxSpin, spinLimit * 2);
  if (pending(state)) {
    std::unique_lock<std::mutex> lock(m);
    callerWaits = true;
    // waiting() may throw (a cancel request): the item then stays to be taken
    struct Waits {
      std::atomic<bool> &flag;
      ~Waits() { flag = false; }
    } waits{callerWaits};
    while (pending(state = StateOf(index))) {
      if (state == Idle && stop)
        return Steal(lock, index); // cancelled before a worker started it
      if (!waiting || interval.count() <= 0) {
        handed.wait(lock);
      } else if (handed.wait_for(lock, interval) == std::cv_status::timeout && pending(StateOf(index))) {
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
