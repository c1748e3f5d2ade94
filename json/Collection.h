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
  /// instead of two), from the arena when one is given and it has room.
  static Ref<Collection> WithCapacity(size_t n, TreeArena* arena = nullptr);
  /// A collection of the values in [first, last), taken by their bytes (the caller
  /// forgets them afterwards instead of destroying them), in one block of just their
  /// size: the values follow the collection's first word. The parser makes every
  /// array that holds something this way; one that grows moves its values into a
  /// buffer of their own first.
  static Ref<Collection> FromValues(Value* first, Value* last, TreeArena* arena = nullptr);
  // Pairs with `new Collection` and the raw blocks of WithCapacity and FromValues.
  static void operator delete(void* p) { ::operator delete(p); }

  std::u16string_view TypeName() const noexcept { return u"Collection"; }

  /// Appends at the end.
  void Add(Value item);
  /// The i-th value for 1 <= i <= Count; any other index raises run-time error 9.
  const Value& Item(int32_t i) const;
  /// Replaces the i-th value; error 9 as for reading.
  void Item(int32_t i, Value item);
  /// Removes the i-th value; error 9 as for reading.
  void Remove(int32_t i);
  void RemoveAll() noexcept;
  int32_t Count() const noexcept { return static_cast<int32_t>(Size()); }

  /// Enumeration, first to last.
  const Value* begin() const noexcept { return Items(); }
  const Value* end() const noexcept { return Items() + Size(); }

  void Reserve(size_t n);

 private:
  friend class Object;
  void Destroy() const noexcept;  // the destructor, then the block back to where it came from

  // A packed collection (FromValues) keeps its count plus one in the object's spare
  // half word and its values where m_items would be, which then holds nothing.
  static constexpr size_t kMaxPacked = UINT16_MAX - 1;
  bool Packed() const noexcept { return m_spare != 0; }
  uint32_t Size() const noexcept { return Packed() ? m_spare - 1u : m_items.size(); }
  Value* Items() const noexcept {
    auto& items = const_cast<InlineArray<Value>&>(m_items);
    return Packed() ? reinterpret_cast<Value*>(&items) : items.begin();
  }
  // Moves the values of a packed collection into a buffer of their own, with room for
  // capacity values; run-time error 7 (and no change) when it cannot be had.
  void Unpack(size_t capacity);
  // Drops the last value.
  void DropLast() noexcept;

  InlineArray<Value> m_items;  // last: its tail follows the collection
};

}  // namespace vessa
