// Anonymous pages over mmap.
#include "platform/os/Pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vessa {

// Thin wrappers over mmap and its relatives that keep no record of mappings, so the caller must
// remember each block's address and size.
std::size_t PageSize() noexcept {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

void* MapPages(std::size_t size) noexcept {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void* GrowPages(void* base, std::size_t oldSize, std::size_t newSize) noexcept {
  // MREMAP_MAYMOVE lets the block move when it cannot grow in place; pointers into it are then
  // stale.
  void* p = mremap(base, oldSize, newSize, MREMAP_MAYMOVE);
  return p == MAP_FAILED ? nullptr : p;
}

void UnmapPages(void* base, std::size_t size) noexcept {
  munmap(base, size);
}

void DiscardPages(void* base, std::size_t size) noexcept {
  madvise(base, size, MADV_DONTNEED);
}

}  // namespace vessa
