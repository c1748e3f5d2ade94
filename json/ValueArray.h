// ValueArray: an array of tagged values with one or more dimensions and their bounds,
// which callers hand to the serializer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "json/Value.h"

namespace vessa {

/// The bounds of one dimension; an upper bound below the lower one is an empty dimension.
struct ArrayBound {
  int32_t Lower = 0;
  int32_t Upper = -1;
};

/// Elements are Empty at first. Dimensions are numbered from 1, the first one the
/// outermost; an array made without bounds is unsized (no dimensions, no elements).
class ValueArray : public RefCounted {
 public:
  ValueArray() = default;
  /// Raises error 9 for more than 60 dimensions and error 7 when the element count
  /// does not fit 32 bits.
  explicit ValueArray(std::span<const ArrayBound> bounds);
  ValueArray(std::initializer_list<ArrayBound> bounds)
      : ValueArray(std::span<const ArrayBound>(bounds.begin(), bounds.size())) {}

  int32_t Dimensions() const noexcept { return static_cast<int32_t>(m_bounds.size()); }
  /// Bounds of dimension d (1-based); error 9 for a dimension that does not exist.
  int32_t LBound(int32_t d) const;
  int32_t UBound(int32_t d) const;
  int32_t Size() const noexcept { return static_cast<int32_t>(m_items.size()); }

  /// The element at the subscripts, one per dimension; error 9 for a wrong count of
  /// subscripts or one outside its bounds.
  const Value& Item(std::span<const int32_t> subscripts) const;
  void Item(std::span<const int32_t> subscripts, Value v);
  const Value& Item(std::initializer_list<int32_t> s) const { return Item(std::span(s.begin(), s.size())); }
  void Item(std::initializer_list<int32_t> s, Value v) { Item(std::span(s.begin(), s.size()), std::move(v)); }

 private:
  size_t Offset(std::span<const int32_t> subscripts) const;

  std::vector<ArrayBound> m_bounds;
  std::vector<Value> m_items;  // first dimension outermost
};

}  // namespace vessa
