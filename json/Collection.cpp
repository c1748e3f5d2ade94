// Collection: values in one buffer behind a 1-based interface. A collection made with
// WithCapacity keeps its first values in the same allocation as itself.
#include "json/Collection.h"

#include <new>

#include "json/TreeArena.h"
#include "text/RuntimeError.h"

namespace vessa {

namespace {
[[noreturn]] void BadIndex() {
  throw RuntimeError(err::SubscriptOutOfRange);
}
}  // namespace

Collection::~Collection() {
  ReleaseValues(m_items.begin(), m_items.size());
  m_items.forget_empty();
}

void Collection::Destroy() const noexcept {
  auto* self = const_cast<Collection*>(this);
  const bool inArena = m_inArena;
  self->~Collection();
  TreeArena::FreeBlock(self, inArena);
}

Ref<Collection> Collection::WithCapacity(size_t n, TreeArena* arena) {
  if (n > INT32_MAX) throw RuntimeError(err::OutOfMemory);
  static_assert(sizeof(Collection) == sizeof(Object) + sizeof(InlineArray<Value>));  // the tail follows
  const size_t bytes = sizeof(Collection) + n * sizeof(Value);
  bool inArena;
  void* block = TreeArena::AllocateBlock(bytes, arena, inArena);
  auto* c = new (block) Collection();
  c->m_inArena = inArena;
  c->m_items.UseTail(n);
  return Ref<Collection>(c);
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
  m_items.erase(static_cast<size_t>(i - 1));
}

void Collection::RemoveAll() noexcept {
  // One at a time from the end, each moved out first: releasing a value may end an
  // object that refers back to this collection.
  while (!m_items.empty()) {
    Value last = std::move(m_items.back());
    m_items.erase(m_items.size() - 1);
  }
}

}  // namespace vessa
