// Collection: a vector of values behind a 1-based interface.
#include "json/Collection.h"

#include "text/RuntimeError.h"

namespace vessa {

namespace {
[[noreturn]] void BadIndex() {
  throw RuntimeError(err::SubscriptOutOfRange);
}
}  // namespace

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
  m_items.erase(m_items.begin() + (i - 1));
}

}  // namespace vessa
