// Anonymous pages straight from the system: memory of its own for a large buffer that
// grows, and whose front can be given back while the rest is in use.
#pragma once

#include <cstddef>

namespace vessa {

/// The system's page size.
std::size_t PageSize() noexcept;

/// size bytes (a multiple of PageSize()) of zeroed read-write pages, or nullptr with
/// errno set.
void* MapPages(std::size_t size) noexcept;

/// The pages of MapPages at base, grown from oldSize to newSize bytes with their bytes
/// kept (perhaps moved), or nullptr with errno set; the old pages then stay as they were.
void* GrowPages(void* base, std::size_t oldSize, std::size_t newSize) noexcept;

/// Gives back the pages of MapPages or GrowPages.
void UnmapPages(void* base, std::size_t size) noexcept;

/// Gives whole pages within a mapping back to the system; they stay mapped and then read
/// as zeros.
void DiscardPages(void* base, std::size_t size) noexcept;

}  // namespace vessa
