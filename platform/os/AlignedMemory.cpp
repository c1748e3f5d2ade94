// Aligned blocks through POSIX's posix_memalign, which takes any size (aligned_alloc
// wants a multiple of the alignment, which would cost the heap a chunk header more).
#include "platform/os/AlignedMemory.h"

#include <cstdlib>

namespace vessa {

void* AllocateAligned(std::size_t alignment, std::size_t size) noexcept {
  void* block = nullptr;
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void FreeAligned(void* block) noexcept {
  std::free(block);
}

}  // namespace vessa
