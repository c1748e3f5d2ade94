// cStringBuilder: chunk-rule capacity over geometrically grown storage.
#include "text/cStringBuilder.h"

#include <algorithm>
#include <limits>

#include "text/CaseFolding.h"
#include "text/RuntimeError.h"

namespace vessa {

namespace {

// Keeps the text in one std::u16string and, beside it, a reported capacity in bytes that is
// bookkeeping only: the string's storage grows by its own rule. Methods that add text work out the
// new capacity first, then change the string, then store the capacity, so an exception from either
// step leaves both as they were. Needs are computed in 64 bits and checked against this bound, the
// largest even int32_t, since a UTF-16 unit takes two bytes.
constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max() - 1;

}  // namespace

void cStringBuilder::ChunkSize(int32_t chars) {
  if (chars < 1 || chars > kMaxBytes / 2)
    throw RuntimeError(err::InvalidProcedureCall,
                       "Invalid procedure call or argument: chunk size must be at least 1");
  // Applies to later growth only; the capacity already reported stays.
  m_chunkBytes = chars * 2;
}

std::u16string cStringBuilder::toString() const {
  return RaiseOutOfMemory([&] { return m_text; });
}

std::u16string cStringBuilder::TakeString() {
  std::u16string out = std::move(m_text);
  // A moved-from string has unspecified contents, and the capacity must go back to 0 with it.
  Clear();
  return out;
}

// Rounds the shortfall up to whole chunks. From capacity 0 with 16384-byte chunks, a need of 16386
// gives (16386 + 16383) / 16384 = 2 chunks, so 32768 bytes.
int32_t cStringBuilder::CapacityFor(int64_t needBytes) const {
  if (needBytes <= m_capacityBytes) return m_capacityBytes;
  const int64_t chunks = (needBytes - m_capacityBytes + m_chunkBytes - 1) / m_chunkBytes;
  const int64_t capacity = m_capacityBytes + chunks * m_chunkBytes;
  if (capacity > kMaxBytes) throw RuntimeError(err::OutOfMemory);
  return static_cast<int32_t>(capacity);
}

void cStringBuilder::TheString(std::u16string_view text) {
  if (text.empty()) {
    Clear();
    return;
  }
  const int32_t capacity = CapacityFor(static_cast<int64_t>(text.size()) * 2);
  RaiseOutOfMemory([&] { m_text.assign(text); });
  m_capacityBytes = capacity;
}

void cStringBuilder::Clear() noexcept {
  m_text.clear();
  m_text.shrink_to_fit();
  m_capacityBytes = 0;
}

void cStringBuilder::Append(std::u16string_view text) {
  const int64_t need = (static_cast<int64_t>(m_text.size()) + static_cast<int64_t>(text.size())) * 2;
  const int32_t capacity = need > m_capacityBytes ? CapacityFor(need) : m_capacityBytes;
  RaiseOutOfMemory([&] { m_text.append(text); });
  m_capacityBytes = capacity;
}

void cStringBuilder::Append(char16_t ch) {
  const int64_t need = static_cast<int64_t>(m_text.size()) * 2 + 2;
  const int32_t capacity = need > m_capacityBytes ? CapacityFor(need) : m_capacityBytes;
  RaiseOutOfMemory([&] { m_text.push_back(ch); });
  m_capacityBytes = capacity;
}

void cStringBuilder::AppendNL(std::u16string_view text) {
  Append(text);
  Append(u"\r\n");
}

void cStringBuilder::Insert(int32_t index, std::u16string_view text) {
  if (index < 0 || index > Length()) throw RuntimeError(err::SubscriptOutOfRange);
  const int32_t capacity =
      CapacityFor((static_cast<int64_t>(m_text.size()) + static_cast<int64_t>(text.size())) * 2);
  RaiseOutOfMemory([&] { m_text.insert(static_cast<size_t>(index), text); });
  m_capacityBytes = capacity;
}

void cStringBuilder::Remove(int32_t index, int32_t count) {
  // The sum is taken in 64 bits because index + count could overflow an int32_t.
  if (index < 0 || count < 0 || index > Length() || static_cast<int64_t>(index) + count > Length())
    throw RuntimeError(err::SubscriptOutOfRange);
  m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
}

int32_t cStringBuilder::Find(std::u16string_view text, int32_t start, int32_t compareMode) const {
  // Start is 1-based, so 0 and 1 both begin at the first unit.
  const size_t from = start > 0 ? static_cast<size_t>(start) - 1 : 0;
  // The second test comes before the third so that the subtraction cannot wrap below zero.
  if (text.empty() || from >= m_text.size() || text.size() > m_text.size() - from) return 0;
  if (compareMode != 1) {
    const size_t at = m_text.find(text, from);
    return at == std::u16string::npos ? 0 : static_cast<int32_t>(at + 1);
  }
  // Letter case by Unicode's simple folding: the text to find folded once, the contents
  // unit by unit as they are compared.
  const std::u16string wanted = FoldCase(text);
  const std::u16string_view contents = m_text;
  for (size_t at = from, last = contents.size() - wanted.size(); at <= last; ++at) {
    if (FoldedAt(contents, at) != wanted[0]) continue;
    size_t i = 1;
    while (i < wanted.size() && FoldedAt(contents, at + i) == wanted[i]) ++i;
    if (i == wanted.size()) return static_cast<int32_t>(at + 1);
  }
  return 0;
}

void cStringBuilder::HeapMinimize() {
  const int64_t length = static_cast<int64_t>(m_text.size()) * 2;
  if (m_capacityBytes - length <= m_chunkBytes) return;
  // With 16384-byte chunks, capacity 49152 and 16384 bytes of text, spareChunks is 32767 / 16384 =
  // 1 and the capacity becomes 32768. Without the - 1 both spare chunks would go and leave no
  // room.
  int64_t a = m_capacityBytes;
  // Whole chunks of spare room go, leaving more than 0 and at most one chunk.
  const int64_t spareChunks = (a - length - 1) / m_chunkBytes;
  a -= spareChunks * m_chunkBytes;
  m_capacityBytes = static_cast<int32_t>(a);
  m_text.shrink_to_fit();
}

}  // namespace vessa
