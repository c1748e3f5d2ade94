// The stack on which the parser gathers the elements of the containers being read.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace vessa::json_detail {

// The elements of the containers being read, gathered until each container is made
// at its size; they leave by a copy of their bytes (InlineArray::append_taken). Not an
// InlineArray itself: that one grows from four, moving element by element, which costs
// the parse 2 to 4% more instructions.
template <class T>
class TakingStack {
 public:
  TakingStack() = default;
  TakingStack(const TakingStack&) = delete;
  TakingStack& operator=(const TakingStack&) = delete;
  ~TakingStack() {
    for (size_t i = 0; i < m_size; ++i) m_items[i].~T();
    ::operator delete(m_items);
  }
  size_t size() const noexcept { return m_size; }
  T* data() noexcept { return m_items; }
  const T& operator[](size_t i) const noexcept { return m_items[i]; }
  void push_back(T&& item) {
    if (m_size == m_capacity) Grow();
    new (m_items + m_size) T(std::move(item));
    ++m_size;
  }
  /// Drops the elements from n on, whose bytes were taken.
  void Forget(size_t n) noexcept { m_size = n; }

 private:
  void Grow() {
    const size_t capacity = m_capacity ? m_capacity * 2 : 64;
    T* items = static_cast<T*>(::operator new(capacity * sizeof(T)));
    if (m_size) std::memcpy(static_cast<void*>(items), static_cast<const void*>(m_items), m_size * sizeof(T));
    ::operator delete(m_items);
    m_items = items;
    m_capacity = capacity;
  }

  T* m_items = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

}  // namespace vessa::json_detail
