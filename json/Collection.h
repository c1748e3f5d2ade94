// Collection: the list container of JSON arrays, indexed from 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "json/InlineArray.h"
#include "json/Value.h"

namespace vessa {

class Collection final : public Object {
 public:
  Collection() noexcept : Object(Builtin::Collection) {}
  ~Collection();
  /// A new empty collection with room for n values in its own allocation (one block
  /// instead of two; the parser makes every array this way), from the arena when one
  /// is given and it has room.
  static Ref<Collection> WithCapacity(size_t n, TreeArena* arena = nullptr);
  // Pairs with both `new Collection` and WithCapacity's raw block.
  static void operator delete(void* p) { ::operator delete(p); }

  std::u16string_view TypeName() const noexcept { return u"Collection"; }

  /// Appends at the end.
  void Add(Value item) { m_items.push_back(std::move(item)); }
  /// Appends the values of [first, last) by taking their bytes: the caller forgets
  /// them afterwards instead of destroying them.
  void TakeRange(Value* first, Value* last) { m_items.append_taken(first, last); }
  /// The i-th value for 1 <= i <= Count; any other index raises run-time error 9.
  const Value& Item(int32_t i) const;
  /// Replaces the i-th value; error 9 as for reading.
  void Item(int32_t i, Value item);
  /// Removes the i-th value; error 9 as for reading.
  void Remove(int32_t i);
  void RemoveAll() noexcept;
  int32_t Count() const noexcept { return static_cast<int32_t>(m_items.size()); }

  /// Enumeration, first to last.
  const Value* begin() const noexcept { return m_items.begin(); }
  const Value* end() const noexcept { return m_items.end(); }

  void Reserve(size_t n) { m_items.reserve(n); }

 private:
  friend class Object;
  void Destroy() const noexcept;  // the destructor, then the block back to where it came from

  InlineArray<Value> m_items;  // last: its tail follows the collection
};

}  // namespace vessa
