// Collection: the list container of JSON arrays, indexed from 1.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "json/Value.h"

namespace vessa {

class Collection : public Object {
 public:
  std::u16string_view TypeName() const noexcept override { return u"Collection"; }

  /// Appends at the end.
  void Add(Value item) { m_items.push_back(std::move(item)); }
  /// The i-th value for 1 <= i <= Count; any other index raises run-time error 9.
  const Value& Item(int32_t i) const;
  /// Replaces the i-th value; error 9 as for reading.
  void Item(int32_t i, Value item);
  /// Removes the i-th value; error 9 as for reading.
  void Remove(int32_t i);
  void RemoveAll() noexcept { m_items.clear(); }
  int32_t Count() const noexcept { return static_cast<int32_t>(m_items.size()); }

  /// Enumeration, first to last.
  std::vector<Value>::const_iterator begin() const noexcept { return m_items.begin(); }
  std::vector<Value>::const_iterator end() const noexcept { return m_items.end(); }

  void Reserve(size_t n) { m_items.reserve(n); }

 private:
  std::vector<Value> m_items;
};

}  // namespace vessa
