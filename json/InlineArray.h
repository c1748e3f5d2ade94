// InlineArray: the element storage of the containers. Its first elements may live in
// the tail of the container's own allocation (one block per parsed array or object).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "text/RuntimeError.h"

namespace vessa {

template <class T>
class InlineArray {
 public:
  InlineArray() = default;
  InlineArray(const InlineArray&) = delete;
  InlineArray& operator=(const InlineArray&) = delete;
  ~InlineArray() {
    clear();
    if (m_capacity & kOwnBuffer) ::operator delete(m_items);
  }

  /// Uses room for n elements that the owner allocated right after itself.
  void UseTail(void* tail, size_t n) noexcept {
    m_items = static_cast<T*>(tail);
    m_capacity = static_cast<uint32_t>(n);
  }

  uint32_t size() const noexcept { return m_count; }
  bool empty() const noexcept { return m_count == 0; }
  T* begin() noexcept { return m_items; }
  T* end() noexcept { return m_items + m_count; }
  const T* begin() const noexcept { return m_items; }
  const T* end() const noexcept { return m_items + m_count; }
  T& operator[](size_t i) noexcept { return m_items[i]; }
  const T& operator[](size_t i) const noexcept { return m_items[i]; }
  T& back() noexcept { return m_items[m_count - 1]; }

  void reserve(size_t n) {
    if (n > Capacity()) Grow(n);
  }
  void push_back(T&& item) {
    if (m_count == Capacity()) Grow(m_count + size_t{1});
    new (m_items + m_count) T(std::move(item));
    ++m_count;
  }
  /// Appends [first, last) by copying their bytes: the caller then forgets them
  /// instead of destroying them. For element types that hold nothing pointing into
  /// themselves (values, entries), which such a copy moves.
  void append_taken(T* first, T* last) {
    const size_t n = static_cast<size_t>(last - first);
    if (m_count + n > Capacity()) Grow(m_count + n);
    char* to = reinterpret_cast<char*>(m_items + m_count);
    if (n <= 2)  // the usual few: copied inline, not by a call
      for (size_t i = 0; i < n; ++i)
        std::memcpy(to + i * sizeof(T), static_cast<const void*>(first + i), sizeof(T));
    else
      std::memcpy(to, static_cast<const void*>(first), n * sizeof(T));
    m_count += static_cast<uint32_t>(n);
  }
  void erase(size_t i) {
    for (size_t k = i + 1; k < m_count; ++k) m_items[k - 1] = std::move(m_items[k]);
    m_items[--m_count].~T();
  }
  /// Drops the elements from n on.
  void truncate(size_t n) noexcept {
    for (uint32_t i = m_count; i > n; --i) m_items[i - 1].~T();
    if (n < m_count) m_count = static_cast<uint32_t>(n);
  }
  /// Drops the elements without destroying them: for elements already left empty
  /// (trivial to destroy).
  void forget_empty() noexcept { m_count = 0; }
  void clear() noexcept {
    for (uint32_t i = m_count; i > 0; --i) m_items[i - 1].~T();
    m_count = 0;
  }

 private:
  static constexpr uint32_t kOwnBuffer = 0x80000000u;  // in m_capacity: a buffer of its own
  uint32_t Capacity() const noexcept { return m_capacity & ~kOwnBuffer; }

  void Grow(size_t need) {
    if (need > INT32_MAX) throw RuntimeError(err::OutOfMemory);
    size_t capacity = Capacity() < 4 ? 4 : size_t{Capacity()} * 2;
    if (capacity < need) capacity = need;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    T* items = static_cast<T*>(::operator new(capacity * sizeof(T), std::nothrow));
    if (!items) throw RuntimeError(err::OutOfMemory);
    for (uint32_t i = 0; i < m_count; ++i) {
      new (items + i) T(std::move(m_items[i]));
      m_items[i].~T();
    }
    if (m_capacity & kOwnBuffer) ::operator delete(m_items);
    m_items = items;
    m_capacity = static_cast<uint32_t>(capacity) | kOwnBuffer;
  }

  T* m_items = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
};

}  // namespace vessa
