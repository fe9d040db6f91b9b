#include "platform/Memory.h"

#include <cstdlib> // tells which C library this is (__GLIBC__)
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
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
