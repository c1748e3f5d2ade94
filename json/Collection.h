// Collection: the list container of JSON arrays, indexed from 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "json/Value.h"

namespace vessa {

class Collection final : public Object {
 public:
  Collection() noexcept : Object(Builtin::Collection) {}
  ~Collection() override;
  /// A new empty collection with room for n values in its own allocation (one block
  /// instead of two; the parser makes every array this way).
  static Ref<Collection> WithCapacity(size_t n);
  // Pairs with both `new Collection` and WithCapacity's raw block.
  static void operator delete(void* p) { ::operator delete(p); }

  std::u16string_view TypeName() const noexcept override { return u"Collection"; }

  /// Appends at the end.
  void Add(Value item) {
    if (m_count == Capacity()) Grow(m_count + size_t{1});
    new (m_items + m_count) Value(std::move(item));
    ++m_count;
  }
  /// Appends the values of [first, last), moving them out.
  void AddRange(Value* first, Value* last);
  /// The i-th value for 1 <= i <= Count; any other index raises run-time error 9.
  const Value& Item(int32_t i) const;
  /// Replaces the i-th value; error 9 as for reading.
  void Item(int32_t i, Value item);
  /// Removes the i-th value; error 9 as for reading.
  void Remove(int32_t i);
  void RemoveAll() noexcept;
  int32_t Count() const noexcept { return static_cast<int32_t>(m_count); }

  /// Enumeration, first to last.
  const Value* begin() const noexcept { return m_items; }
  const Value* end() const noexcept { return m_items + m_count; }

  void Reserve(size_t n) {
    if (n > Capacity()) Grow(n);
  }

 private:
  void Grow(size_t need);

  static constexpr uint32_t kOwnBuffer = 0x80000000u;  // in m_capacity: m_items is not inline
  uint32_t Capacity() const noexcept { return m_capacity & ~kOwnBuffer; }

  Value* m_items = nullptr;  // the inline room after the object, or a buffer of its own
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
};

}  // namespace vessa
