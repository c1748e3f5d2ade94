// Aligned blocks through the C runtime's _aligned_malloc: its blocks cannot go to free().
#include <malloc.h>

#include "platform/os/AlignedMemory.h"

namespace vessa {

void* AllocateAligned(std::size_t alignment, std::size_t size) noexcept {
  return _aligned_malloc(size ? size : 1, alignment);
}

void FreeAligned(void* block) noexcept {
  _aligned_free(block);
}

}  // namespace vessa
