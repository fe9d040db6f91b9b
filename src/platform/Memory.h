#pragma once
// The program's memory as the system sees it.

#include <cstddef>

// Gives memory the program freed back to the system. The C library may keep
// what a thread frees resident for that thread; after a big page's worker
// threads freed their trees that would be most of the page's peak.
void ReturnFreedMemory();

// Zeroed memory for a large table read and written at random, in huge pages
// where the system offers them (fewer address-translation misses), and
// given back to the system as soon as it is freed.
class LargeBuffer {
public:
  LargeBuffer() = default;
  explicit LargeBuffer(size_t bytes);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer &&other) noexcept;
  LargeBuffer &operator=(LargeBuffer &&other) noexcept;
  LargeBuffer(const LargeBuffer &) = delete;
  LargeBuffer &operator=(const LargeBuffer &) = delete;
  char *Data() const { return data; }
  size_t Size() const { return size; }

private:
  void Release();
  char *data = nullptr;
  size_t size = 0;
  void *mapping = nullptr;
  size_t mappingSize = 0;
};

// From now on memory freed in one piece is given back soon. By default the C
// library raises its thresholds after big blocks are freed, and then keeps
// tens of megabytes resident in every thread's arena (a big page laid out
// again for a new width or reloaded grew by 10-20 MB each time).
void ReturnFreedMemorySooner();
