#include "platform/sys/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

// The bounds of the program's code, set by the linker.
extern "C" char __executable_start[], etext[];

namespace sys {

namespace {

#ifndef MADV_POPULATE_READ
constexpr int MADV_POPULATE_READ = 22;
#endif
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}
char* PageDown(const void* p) {
  return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~(PageSize() - 1));
}
char* PageUp(const void* p) {
  return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + PageSize() - 1) &
                                 ~(PageSize() - 1));
}

}  // namespace

bool PrefaultShortRun(std::size_t heap_bytes) {
  bool ok = madvise(PageDown(__executable_start), PageUp(etext) - PageDown(__executable_start),
                    MADV_POPULATE_READ) == 0;
  // The block comes from the top of the heap and goes back there when freed:
  // the allocations that follow are carved from the pages mapped here.
  if (heap_bytes > 0) {
    void* block = std::malloc(heap_bytes);
    if (!block) return false;
    char* first = PageUp(block);
    char* last = PageDown(static_cast<char*>(block) + heap_bytes);
    if (last > first && madvise(first, last - first, MADV_POPULATE_WRITE) != 0) ok = false;
    std::free(block);
  }
  return ok;
}

}  // namespace sys
