#include "platform/Memory.h"

#include <cstdlib> // tells which C library this is (__GLIBC__)
#include <mutex>
#include <new>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

LargeBuffer::LargeBuffer(size_t bytes) : size(bytes) {
  if (!bytes)
    return;
#if defined(__linux__)
  constexpr size_t Huge = size_t(2) << 20;
  if (bytes >= Huge) {
    // a huge page must start at a multiple of its size
    mappingSize = (bytes + Huge - 1) / Huge * Huge + Huge;
    mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
      throw std::bad_alloc();
    data = reinterpret_cast<char *>((reinterpret_cast<size_t>(mapping) + Huge - 1) / Huge * Huge);
    madvise(data, (bytes + Huge - 1) / Huge * Huge, MADV_HUGEPAGE);
    return;
  }
#endif
  data = static_cast<char *>(calloc(bytes, 1));
  if (!data)
    throw std::bad_alloc();
}

LargeBuffer::~LargeBuffer() { Release(); }

LargeBuffer::LargeBuffer(LargeBuffer &&other) noexcept { *this = std::move(other); }

LargeBuffer &LargeBuffer::operator=(LargeBuffer &&other) noexcept {
  if (this != &other) {
    Release();
    std::swap(data, other.data);
    std::swap(size, other.size);
    std::swap(mapping, other.mapping);
    std::swap(mappingSize, other.mappingSize);
  }
  return *this;
}

void LargeBuffer::Release() {
#if defined(__linux__)
  if (mapping)
    munmap(mapping, mappingSize);
  else
#endif
    free(data);
  data = nullptr;
  mapping = nullptr;
  size = mappingSize = 0;
}

void ReturnFreedMemorySooner() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    // Fixed values end the raising; blocks of a megabyte and more are mapped
    // on their own and unmapped when freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
  });
#endif
}
