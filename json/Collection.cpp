// Collection: values in one buffer behind a 1-based interface. A collection made with
// WithCapacity keeps its first values in the same allocation as itself; one made by
// FromValues keeps them there in place of the buffer's word.
#include "json/Collection.h"

#include <cstring>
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
  ReleaseValues(Items(), Size());
  if (Packed())
    m_items.reset_over();  // the values' bytes were there: m_items then ends as empty
  else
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

Ref<Collection> Collection::FromValues(Value* first, Value* last, TreeArena* arena) {
  const size_t n = static_cast<size_t>(last - first);
  if (n == 0 || n > kMaxPacked) {
    Ref<Collection> c = WithCapacity(n, arena);
    c->m_items.append_taken(first, last);
    return c;
  }
  // The values start where m_items does, so the block is one word short of WithCapacity's.
  static_assert(sizeof(Collection) - sizeof(InlineArray<Value>) == sizeof(Object));
  bool inArena;
  void* block = TreeArena::AllocateBlock(sizeof(Object) + n * sizeof(Value), arena, inArena);
  auto* c = new (block) Collection();
  c->m_inArena = inArena;
  c->m_spare = static_cast<uint16_t>(n + 1);
  auto* to = reinterpret_cast<unsigned char*>(c->Items());
  const auto* from = reinterpret_cast<const unsigned char*>(first);
  if (n <= 2) {
    // Most parsed arrays are short (canada's hold two numbers): copied with no call.
    std::memcpy(to, from, sizeof(Value));
    if (n == 2) std::memcpy(to + sizeof(Value), from + sizeof(Value), sizeof(Value));
  } else {
    std::memcpy(to, from, n * sizeof(Value));
  }
  return Ref<Collection>(c);
}

void Collection::Unpack(size_t capacity) {
  InlineArray<Value> own;
  own.reserve(capacity);  // a buffer of its own: its tail has no room
  const uint32_t count = Size();
  own.append_taken(Items(), Items() + count);
  m_spare = 0;
  m_items.reset_over();
  m_items.swap(own);
}

void Collection::Add(Value item) {
  if (Packed()) Unpack(Size() < 4 ? 4 : size_t{Size()} * 2);
  m_items.push_back(std::move(item));
}

void Collection::Reserve(size_t n) {
  if (!Packed())
    m_items.reserve(n);
  else if (n > Size())
    Unpack(n);
}

const Value& Collection::Item(int32_t i) const {
  if (i < 1 || i > Count()) BadIndex();
  return Items()[i - 1];
}

void Collection::Item(int32_t i, Value item) {
  if (i < 1 || i > Count()) BadIndex();
  Items()[i - 1] = std::move(item);
}

void Collection::Remove(int32_t i) {
  if (i < 1 || i > Count()) BadIndex();
  if (!Packed()) return m_items.erase(static_cast<size_t>(i - 1));
  Value* items = Items();
  for (uint32_t k = static_cast<uint32_t>(i); k < Size(); ++k) items[k - 1] = std::move(items[k]);
  DropLast();
}

void Collection::DropLast() noexcept {
  if (!Packed()) return m_items.erase(m_items.size() - 1);
  Items()[Size() - 1].~Value();
  --m_spare;
}

void Collection::RemoveAll() noexcept {
  // One at a time from the end, each moved out first: releasing a value may end an
  // object that refers back to this collection.
  while (Size() != 0) {
    Value last = std::move(Items()[Size() - 1]);
    DropLast();
  }
}

}  // namespace vessa
