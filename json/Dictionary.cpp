// Dictionary: a vector of entries in the order of adding, with an open-addressed hash
// index once it holds more than a few keys.
#include "json/Dictionary.h"

#include <iterator>

#include "text/RuntimeError.h"

namespace vessa {

namespace {

// Up to this many entries a scan beats hashing.
constexpr size_t kLinearMax = 8;

uint32_t Hash(std::u16string_view key) noexcept {
  uint32_t h = 2166136261u;
  for (char16_t c : key) h = (h ^ c) * 16777619u;
  return h ^ (h >> 15);
}

}  // namespace

int32_t Dictionary::Find(std::u16string_view key) const noexcept {
  if (m_index.empty()) {
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i].Key.AsText() == key) return static_cast<int32_t>(i);
    return -1;
  }
  const size_t mask = m_index.size() - 1;
  for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
    const uint32_t e = m_index[slot];
    if (e == 0) return -1;
    if (m_entries[e - 1].Key.AsText() == key) return static_cast<int32_t>(e - 1);
  }
}

void Dictionary::Rehash() {
  m_index.clear();
  if (m_entries.size() <= kLinearMax) return;
  size_t size = 32;
  while (size < m_entries.size() * 2) size *= 2;
  m_index.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    size_t slot = Hash(m_entries[i].Key.AsText()) & mask;
    while (m_index[slot]) slot = (slot + 1) & mask;
    m_index[slot] = static_cast<uint32_t>(i + 1);
  }
}

Ref<Dictionary> Dictionary::FromEntries(Entry* first, Entry* last) {
  Ref<Dictionary> d = MakeRef<Dictionary>();
  d->m_entries.reserve(static_cast<size_t>(last - first));
  d->m_entries.insert(d->m_entries.end(), std::make_move_iterator(first), std::make_move_iterator(last));
  d->Rehash();
  return d;
}

void Dictionary::Add(std::u16string_view key, Value item) {
  if (!TryAdd(key, std::move(item))) throw RuntimeError(err::KeyAlreadyExists, "Key already exists");
}

bool Dictionary::TryAdd(std::u16string_view key, Value item) {
  if (Find(key) >= 0) return false;
  AddNew(Entry{Value(key), std::move(item)});
  return true;
}

bool Dictionary::TryAdd(Entry&& entry) {
  if (Find(entry.Key.AsText()) >= 0) return false;
  AddNew(std::move(entry));
  return true;
}

void Dictionary::AddNew(Entry&& entry) {
  m_entries.push_back(std::move(entry));
  const size_t n = m_entries.size();
  if (n <= kLinearMax) return;
  if (m_index.size() < n * 2) {
    Rehash();
    return;
  }
  const size_t mask = m_index.size() - 1;
  size_t slot = Hash(m_entries.back().Key.AsText()) & mask;
  while (m_index[slot]) slot = (slot + 1) & mask;
  m_index[slot] = static_cast<uint32_t>(n);
}

bool Dictionary::Exists(std::u16string_view key) const noexcept {
  return Find(key) >= 0;
}

const Value& Dictionary::Item(std::u16string_view key) const noexcept {
  const int32_t i = Find(key);
  return i < 0 ? EmptyValue() : m_entries[i].Item;
}

void Dictionary::Item(std::u16string_view key, Value item) {
  const int32_t i = Find(key);
  if (i >= 0)
    m_entries[i].Item = std::move(item);
  else
    Add(key, std::move(item));
}

bool Dictionary::Remove(std::u16string_view key) {
  const int32_t i = Find(key);
  if (i < 0) return false;
  m_entries.erase(m_entries.begin() + i);
  Rehash();
  return true;
}

void Dictionary::RemoveAll() noexcept {
  m_entries.clear();
  m_index.clear();
}

std::vector<std::u16string> Dictionary::Keys() const {
  std::vector<std::u16string> keys;
  keys.reserve(m_entries.size());
  for (const Entry& e : m_entries) keys.emplace_back(e.Key.AsText());
  return keys;
}

}  // namespace vessa
