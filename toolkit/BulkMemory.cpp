#include "BulkMemory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void AdviseBulkWrite(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only whole large pages inside the block: advice past its ends would
  // reach memory the allocator gave to others.
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t end = (start + bytes) & ~(kLarge - 1);
  if (p == nullptr || end <= first) return;
  // Refused (no such pages in this kernel, or switched off): the memory
  // works as it is.
  (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

std::vector<TColor> BulkPixels(std::size_t count, TColor colour) {
  std::vector<TColor> pixels;
  pixels.reserve(count);
  AdviseBulkWrite(pixels.data(), count * sizeof(TColor));
  pixels.assign(count, colour);
  return pixels;
}

void KeepBulkMemoryApart() {
#if defined(__GLIBC__)
  // Left to itself, glibc serves large blocks from its heap once a block
  // as large has been freed, and its heap shrinks only from the top: a
  // picture file read at start-up and freed would stay resident for good
  // (6 MB at 1920 x 1080). A threshold that is set stays where it is.
  (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
