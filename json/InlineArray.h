// InlineArray: the element storage of the containers. Its first elements may live in
// the tail of the container's own allocation (one block per parsed array or object).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "text/RuntimeError.h"

namespace vessa {

/// One word. While the elements are in the owner's tail the word holds their count and
/// capacity (bit 0 set); once they outgrow it, the address of a buffer of their own,
/// which starts with the count and capacity. The tail starts right after the word, so
/// the array must be its owner's last member.
///
/// With kExtra the buffer's head also keeps one pointer for the owner (`extra`), so the
/// owner need not keep it while it is null: setting it on elements still in the tail
/// gives them a head of its own that points at the tail.
template <class T, bool kExtra = false>
class InlineArray {
  static_assert(alignof(T) <= 8);

 public:
  InlineArray() = default;
  InlineArray(const InlineArray&) = delete;
  InlineArray& operator=(const InlineArray&) = delete;
  ~InlineArray() {
    clear();
    if (!InTail()) ::operator delete(OwnBlock());
  }

  /// Uses room for n elements that the owner allocated right after this array.
  void UseTail(size_t n) noexcept { m_word = TailWord(0, n); }

  uint32_t size() const noexcept {
    return InTail() ? static_cast<uint32_t>(m_word >> 1) & kCountMask : OwnBlock()->count;
  }
  bool empty() const noexcept { return size() == 0; }
  T* begin() noexcept { return Items(); }
  T* end() noexcept { return Items() + size(); }
  const T* begin() const noexcept { return Items(); }
  const T* end() const noexcept { return Items() + size(); }
  T& operator[](size_t i) noexcept { return Items()[i]; }
  const T& operator[](size_t i) const noexcept { return Items()[i]; }
  T& back() noexcept { return Items()[size() - 1]; }

  void reserve(size_t n) {
    if (n > Capacity()) Grow(n);
  }
  void push_back(T&& item) {
    const uint32_t count = size();
    if (count == Capacity()) Grow(count + size_t{1});
    new (Items() + count) T(std::move(item));
    SetSize(count + 1);
  }
  /// Appends [first, last) by copying their bytes: the caller then forgets them
  /// instead of destroying them. For element types that hold nothing pointing into
  /// themselves (values, entries), which such a copy moves.
  void append_taken(T* first, T* last) {
    const size_t n = static_cast<size_t>(last - first);
    const uint32_t count = size();
    if (count + n > Capacity()) Grow(count + n);
    char* to = reinterpret_cast<char*>(Items() + count);
    if (n <= 2)  // the usual few: copied inline, not by a call
      for (size_t i = 0; i < n; ++i)
        std::memcpy(to + i * sizeof(T), static_cast<const void*>(first + i), sizeof(T));
    else
      std::memcpy(to, static_cast<const void*>(first), n * sizeof(T));
    SetSize(count + n);
  }
  void erase(size_t i) {
    T* items = Items();
    const uint32_t count = size();
    for (size_t k = i + 1; k < count; ++k) items[k - 1] = std::move(items[k]);
    items[count - 1].~T();
    SetSize(count - 1);
  }
  /// Drops the elements from n on.
  void truncate(size_t n) noexcept {
    const uint32_t count = size();
    if (n >= count) return;
    for (uint32_t i = count; i > n; --i) Items()[i - 1].~T();
    SetSize(n);
  }
  /// Makes the array empty without reading its word, for an owner that kept other
  /// bytes there: written as bytes, so that no store of those comes after it.
  void reset_over() noexcept {
    const uint64_t word = TailWord(0, 0);
    std::memcpy(static_cast<void*>(&m_word), &word, sizeof word);
  }
  /// Exchanges the elements of two arrays that both hold their elements in a buffer of
  /// their own, or none (in a tail of no room).
  void swap(InlineArray& o) noexcept { std::swap(m_word, o.m_word); }
  /// Drops the elements without destroying them: for elements already left empty
  /// (trivial to destroy).
  void forget_empty() noexcept { SetSize(0); }
  void clear() noexcept { truncate(0); }

  /// The owner's pointer (kExtra only); null until set.
  void* extra() const noexcept {
    if constexpr (kExtra) return InTail() ? nullptr : OwnBlock()->extra;
    return nullptr;
  }
  /// Sets the owner's pointer; run-time error 7 when a head for it cannot be had.
  void set_extra(void* p) requires kExtra {
    if (!InTail()) {
      OwnBlock()->extra = p;
      return;
    }
    if (!p) return;
    auto* head = static_cast<Block*>(::operator new(sizeof(Block), std::nothrow));
    if (!head) throw RuntimeError(err::OutOfMemory);
    head->count = size();
    head->capacity = Capacity();
    head->extra = p;
    head->items = Items();
    m_word = reinterpret_cast<uintptr_t>(head);
  }

 private:
  static constexpr uint32_t kCountMask = 0x7FFFFFFFu;
  struct PlainBlock {
    uint32_t count, capacity;
    T* Items() noexcept { return reinterpret_cast<T*>(this + 1); }
  };
  // Its items follow it, or, for a head of elements in the tail, are the tail.
  struct ExtraBlock {
    uint32_t count, capacity;
    void* extra;
    T* items;
    T* Items() noexcept { return items; }
  };
  using Block = std::conditional_t<kExtra, ExtraBlock, PlainBlock>;
  static_assert(sizeof(Block) % alignof(T) == 0);

  static constexpr uint64_t TailWord(size_t count, size_t capacity) noexcept {
    return uint64_t{capacity} << 32 | uint64_t{count} << 1 | 1;
  }
  bool InTail() const noexcept { return m_word & 1; }
  Block* OwnBlock() const noexcept { return reinterpret_cast<Block*>(static_cast<uintptr_t>(m_word)); }
  T* Items() const noexcept {
    return InTail() ? reinterpret_cast<T*>(const_cast<InlineArray*>(this) + 1) : OwnBlock()->Items();
  }
  uint32_t Capacity() const noexcept {
    return InTail() ? static_cast<uint32_t>(m_word >> 32) : OwnBlock()->capacity;
  }
  void SetSize(size_t n) noexcept {
    if (InTail())
      m_word = TailWord(n, m_word >> 32);
    else
      OwnBlock()->count = static_cast<uint32_t>(n);
  }

  void Grow(size_t need) {
    if (need > INT32_MAX) throw RuntimeError(err::OutOfMemory);
    const uint32_t old = Capacity();
    size_t capacity = old < 4 ? 4 : size_t{old} * 2;
    if (capacity < need) capacity = need;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    auto* own = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(T), std::nothrow));
    if (!own) throw RuntimeError(err::OutOfMemory);
    if constexpr (kExtra) {
      own->extra = extra();
      own->items = reinterpret_cast<T*>(own + 1);
    }
    const uint32_t count = size();
    T* from = Items();
    for (uint32_t i = 0; i < count; ++i) {
      new (own->Items() + i) T(std::move(from[i]));
      from[i].~T();
    }
    own->count = count;
    own->capacity = static_cast<uint32_t>(capacity);
    if (!InTail()) ::operator delete(OwnBlock());
    m_word = reinterpret_cast<uintptr_t>(own);
  }

  uint64_t m_word = TailWord(0, 0);
};

}  // namespace vessa
