// ValueArray: bounds per dimension over one vector of elements.
#include "json/ValueArray.h"

#include "text/RuntimeError.h"

namespace vessa {

namespace {
constexpr size_t kMaxDimensions = 60;
[[noreturn]] void BadSubscript() {
  throw RuntimeError(err::SubscriptOutOfRange);
}
}  // namespace

ValueArray::ValueArray(std::span<const ArrayBound> bounds) {
  if (bounds.size() > kMaxDimensions) BadSubscript();
  // No bounds means no elements; otherwise the product of the extents starts from 1.
  uint64_t count = bounds.empty() ? 0 : 1;
  for (const ArrayBound& b : bounds) {
    // Widened first, since the full 32-bit range has 2^32 subscripts, too many for int32_t.
    const int64_t extent = b.Upper < b.Lower ? 0 : int64_t{b.Upper} - b.Lower + 1;
    count *= static_cast<uint64_t>(extent);
    // Checking after each dimension keeps the 64-bit product from wrapping, but an empty dimension
    // only helps if it comes before the count grows too large.
    if (count > INT32_MAX) throw RuntimeError(err::OutOfMemory);
  }
  m_bounds.assign(bounds.begin(), bounds.end());
  m_items.resize(count);
}

int32_t ValueArray::LBound(int32_t d) const {
  if (d < 1 || d > Dimensions()) BadSubscript();
  return m_bounds[d - 1].Lower;
}

int32_t ValueArray::UBound(int32_t d) const {
  if (d < 1 || d > Dimensions()) BadSubscript();
  return m_bounds[d - 1].Upper;
}

size_t ValueArray::Offset(std::span<const int32_t> subscripts) const {
  // An unsized array would otherwise accept an empty subscript list and yield offset 0, where no
  // element exists.
  if (subscripts.size() != m_bounds.size() || m_bounds.empty()) BadSubscript();
  size_t offset = 0;
  for (size_t d = 0; d < m_bounds.size(); ++d) {
    const ArrayBound& b = m_bounds[d];
    if (subscripts[d] < b.Lower || subscripts[d] > b.Upper) BadSubscript();
    // The last subscript varies fastest: with bounds 0..2 and 1..4, subscripts (1, 3) give 1, then
    // 1 * 4 + 2 = 6.
    offset = offset * static_cast<size_t>(int64_t{b.Upper} - b.Lower + 1) + (subscripts[d] - b.Lower);
  }
  return offset;
}

const Value& ValueArray::Item(std::span<const int32_t> subscripts) const {
  return m_items[Offset(subscripts)];
}

void ValueArray::Item(std::span<const int32_t> subscripts, Value v) {
  m_items[Offset(subscripts)] = std::move(v);
}

}  // namespace vessa
