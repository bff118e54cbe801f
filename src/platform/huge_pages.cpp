/*
 * Rounds ranges to huge-page boundaries for the kernel's advice and allocates buffers to suit; the
 * advice is optional, so madvise's result is not checked.
 */
#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace nv {

void AdviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto start = reinterpret_cast<uintptr_t>(data);
  // The start rounds up and the end down, so neighbouring memory is not advised: 4 MB starting at
  // 1 MB leaves only 2 MB to 4 MB.
  const uintptr_t begin = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (start + bytes) & ~(kHugePageBytes - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void* AllocateForHugePages(size_t bytes) {
  void* memory = nullptr;
  // Below a huge page the memory takes small pages as the filling reaches
  // them.
  if (bytes < kHugePageBytes)
    memory = std::malloc(std::max<size_t>(bytes, 1));
  else if (::posix_memalign(&memory, kHugePageBytes, bytes) != 0)
    memory = nullptr;
  if (!memory) throw std::bad_alloc();
  AdviseHugePages(memory, bytes);
  return memory;
}

}  // namespace nv
