// Heap blocks on a stronger alignment than operator new gives.
#pragma once

#include <cstddef>

namespace vessa {

/// `size` bytes aligned on `alignment` (a power of two, at least sizeof(void*)), or
/// nullptr when the heap has no such block. Give it back with FreeAligned.
void* AllocateAligned(std::size_t alignment, std::size_t size) noexcept;
/// Gives back a block of AllocateAligned; nullptr is allowed.
void FreeAligned(void* block) noexcept;

}  // namespace vessa
