// TreeArena: regions of pages, each page pointing back to its region's count.
#include "json/TreeArena.h"

#include <new>

#include "platform/os/AlignedMemory.h"

namespace vessa {

namespace {
// glibc keeps one word before each block: a region one word short of 32 KiB is a chunk
// of exactly 32 KiB, so regions taken one after another from the heap's top lie back to
// back on page bounds, no gap between them. Its last page is a word short.
constexpr size_t kRegion = 32 * 1024 - sizeof(size_t);
static_assert(kRegion > TreeArena::kPage);
constexpr size_t kUnusedMax = 256;
// While an arena fills a region the region's count holds this much more than the
// objects freed so far allow, so no free can bring it to zero before the arena
// leaves and adds the objects it made.
constexpr int64_t kFilling = int64_t{1} << 62;
}  // namespace

struct alignas(TreeArena::kAlign) TreeArena::Region {
  int64_t live;
};

namespace {
struct PageHead {
  TreeArena::Region* region;
};
static_assert(sizeof(PageHead) % TreeArena::kAlign == 0);
}  // namespace

TreeArena::~TreeArena() {
  Leave();
}

void TreeArena::Leave() noexcept {
  if (!m_region) return;
  m_region->live += static_cast<int64_t>(m_made) - kFilling;
  if (m_region->live == 0) FreeAligned(reinterpret_cast<PageHead*>(m_region) - 1);
  m_region = nullptr;
  m_next = m_end = m_regionEnd = nullptr;
  m_made = 0;
}

void* TreeArena::AllocateSlow(size_t bytes) noexcept {
  // The first page holds the region's count after its head.
  constexpr size_t kRoom = kPage - sizeof(PageHead) - sizeof(Region);
  if (bytes > kRoom) return nullptr;
  // An object that does not fit in a rest of more than kUnusedMax bytes goes to the
  // heap: a new page would leave that rest unused, and the smaller objects that follow
  // fill it.
  if (static_cast<size_t>(m_end - m_next) > kUnusedMax) return nullptr;
  if (m_end && m_end < m_regionEnd) {
    // The next page of the region.
    auto* head = reinterpret_cast<PageHead*>(m_end);
    head->region = m_region;
    m_next = m_end + sizeof(PageHead);
    m_end = static_cast<size_t>(m_regionEnd - m_end) > kPage ? m_end + kPage : m_regionEnd;
  } else {
    Leave();
    void* block = AllocateAligned(kPage, kRegion);
    if (!block) return nullptr;
    auto* head = static_cast<PageHead*>(block);
    m_region = reinterpret_cast<Region*>(head + 1);
    m_region->live = kFilling;
    head->region = m_region;
    m_next = reinterpret_cast<char*>(m_region + 1);
    m_end = static_cast<char*>(block) + kPage;
    m_regionEnd = static_cast<char*>(block) + kRegion;
  }
  void* p = m_next;
  m_next += bytes;
  ++m_made;
  return p;
}

void TreeArena::Free(void* p) noexcept {
  const auto page = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kPage} - 1);
  Region* region = reinterpret_cast<PageHead*>(page)->region;
  if (--region->live == 0) FreeAligned(reinterpret_cast<PageHead*>(region) - 1);
}

}  // namespace vessa
