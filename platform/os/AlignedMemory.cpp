// Aligned blocks through C11's aligned_alloc.
#include "platform/os/AlignedMemory.h"

#include <cstdlib>

namespace vessa {

void* AllocateAligned(std::size_t alignment, std::size_t size) noexcept {
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + alignment - 1) & ~(alignment - 1);
  return rounded < size ? nullptr : std::aligned_alloc(alignment, rounded);
}

void FreeAligned(void* block) noexcept {
  std::free(block);
}

}  // namespace vessa
