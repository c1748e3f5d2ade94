// TreeArena: room for one parse's containers and long texts, carved from large regions
// instead of one heap block each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "text/RuntimeError.h"

namespace vessa {

/// Objects are laid one after another in pages of kPage bytes; each page starts with a
/// pointer to its region, which counts the objects in it that are still alive. A
/// region goes back to the heap when its last object is freed and the arena has moved
/// on from it. Objects keep their region alive: a text kept from a large parsed tree
/// holds at most one region. Like the values it holds, an arena and its objects
/// belong to one thread at a time.
class TreeArena {
 public:
  static constexpr size_t kPage = 4096;
  static constexpr size_t kAlign = 8;  // what values, containers and texts need
  /// Below this many input bytes a parse uses the heap: a small tree is not worth a page.
  static constexpr size_t kMinInput = 16 * 1024;

  TreeArena() = default;
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;
  ~TreeArena();

  /// Room for `bytes` (rounded up to kAlign), or nullptr when it is larger than a page
  /// takes, when it does not fit in a rest of the page of more than a few hundred bytes
  /// (which a new page would leave unused) or when no region could be had: the caller
  /// then uses the heap.
  void* Allocate(size_t bytes) noexcept {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<size_t>(m_end - m_next) >= bytes) {
      void* p = m_next;
      m_next += bytes;
      ++m_made;
      return p;
    }
    return AllocateSlow(bytes);
  }

  /// Gives back room that Allocate gave.
  static void Free(void* p) noexcept;

  /// Room for a tree object: from the arena when one is given and has room (inArena
  /// set), else from the heap; run-time error 7 when neither has it.
  static void* AllocateBlock(size_t bytes, TreeArena* arena, bool& inArena) {
    void* block = arena ? arena->Allocate(bytes) : nullptr;
    inArena = block != nullptr;
    if (!block && !(block = ::operator new(bytes, std::nothrow))) throw RuntimeError(err::OutOfMemory);
    return block;
  }
  /// Gives back what AllocateBlock gave.
  static void FreeBlock(void* p, bool inArena) noexcept {
    if (inArena)
      Free(p);
    else
      ::operator delete(p);
  }

  struct Region;

 private:
  void* AllocateSlow(size_t bytes) noexcept;
  void Leave() noexcept;  // stops filling the current region

  Region* m_region = nullptr;
  char* m_next = nullptr;       // free room in the current page
  char* m_end = nullptr;        // end of the current page
  char* m_regionEnd = nullptr;  // end of the current region's pages
  size_t m_made = 0;            // objects made in the current region, not yet counted in it
};

}  // namespace vessa
