// Anonymous pages over VirtualAlloc; a grown block is a new one, the bytes copied over.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/os/Pages.h"

namespace vessa {

std::size_t PageSize() noexcept {
  static const std::size_t page = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
  }();
  return page;
}

void* MapPages(std::size_t size) noexcept {
  void* p = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!p) errno = ENOMEM;
  return p;
}

void* GrowPages(void* base, std::size_t oldSize, std::size_t newSize) noexcept {
  void* p = MapPages(newSize);
  if (!p) return nullptr;
  std::memcpy(p, base, oldSize < newSize ? oldSize : newSize);
  UnmapPages(base, oldSize);
  return p;
}

void UnmapPages(void* base, std::size_t) noexcept {
  VirtualFree(base, 0, MEM_RELEASE);
}

void DiscardPages(void* base, std::size_t size) noexcept {
  // Decommitted and committed again: the pages come back as zeros.
  if (VirtualFree(base, size, MEM_DECOMMIT)) VirtualAlloc(base, size, MEM_COMMIT, PAGE_READWRITE);
}

}  // namespace vessa
