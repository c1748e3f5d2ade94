// Collection: values in one buffer behind a 1-based interface. A collection made with
// WithCapacity keeps its first values in the same allocation as itself.
#include "json/Collection.h"

#include <new>

#include "text/RuntimeError.h"

namespace vessa {

namespace {
[[noreturn]] void BadIndex() {
  throw RuntimeError(err::SubscriptOutOfRange);
}
}  // namespace

Ref<Collection> Collection::WithCapacity(size_t n) {
  if (n > INT32_MAX) throw RuntimeError(err::OutOfMemory);
  static_assert(sizeof(Collection) % alignof(Value) == 0);
  void* block = ::operator new(sizeof(Collection) + n * sizeof(Value));
  auto* c = new (block) Collection();
  c->m_items = reinterpret_cast<Value*>(static_cast<char*>(block) + sizeof(Collection));
  c->m_capacity = static_cast<uint32_t>(n);
  return Ref<Collection>(c);
}

Collection::~Collection() {
  // Nothing else refers to this collection any more, so its values can go in place.
  for (uint32_t i = m_count; i > 0; --i) m_items[i - 1].~Value();
  if (m_capacity & kOwnBuffer) ::operator delete(m_items);
}

void Collection::Grow(size_t need) {
  if (need > INT32_MAX) throw RuntimeError(err::OutOfMemory);
  size_t capacity = Capacity() < 4 ? 4 : size_t{Capacity()} * 2;
  if (capacity < need) capacity = need;
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  auto* items = static_cast<Value*>(::operator new(capacity * sizeof(Value)));
  for (uint32_t i = 0; i < m_count; ++i) {
    new (items + i) Value(std::move(m_items[i]));
    m_items[i].~Value();
  }
  if (m_capacity & kOwnBuffer) ::operator delete(m_items);
  m_items = items;
  m_capacity = static_cast<uint32_t>(capacity) | kOwnBuffer;
}

void Collection::AddRange(Value* first, Value* last) {
  const size_t n = static_cast<size_t>(last - first);
  if (m_count + n > Capacity()) Grow(m_count + n);
  for (; first != last; ++first) new (m_items + m_count++) Value(std::move(*first));
}

const Value& Collection::Item(int32_t i) const {
  if (i < 1 || i > Count()) BadIndex();
  return m_items[i - 1];
}

void Collection::Item(int32_t i, Value item) {
  if (i < 1 || i > Count()) BadIndex();
  m_items[i - 1] = std::move(item);
}

void Collection::Remove(int32_t i) {
  if (i < 1 || i > Count()) BadIndex();
  for (uint32_t k = static_cast<uint32_t>(i); k < m_count; ++k) m_items[k - 1] = std::move(m_items[k]);
  m_items[--m_count].~Value();
}

void Collection::RemoveAll() noexcept {
  // Taken out first: releasing a value may end an object that refers back to this one.
  while (m_count > 0) {
    Value last = std::move(m_items[m_count - 1]);
    m_items[--m_count].~Value();
  }
}

}  // namespace vessa
