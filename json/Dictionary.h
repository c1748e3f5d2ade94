// Dictionary: the keyed container of JSON objects. Insertion-ordered, exact key
// comparison, constant-time lookup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/Value.h"

namespace vessa {

/// Keys are texts compared code unit by code unit (letter case matters). Entries keep
/// the order in which they were added. Reading a missing key adds nothing.
class Dictionary final : public Object {
 public:
  Dictionary() noexcept : Object(Builtin::Dictionary) {}

  struct Entry {
    Value Key;  // always a text
    Value Item;
  };

  std::u16string_view TypeName() const noexcept override { return u"Dictionary"; }

  /// A dictionary of the entries in [first, last), moved out; their keys must be
  /// distinct texts (the parser has checked them).
  static Ref<Dictionary> FromEntries(Entry* first, Entry* last);

  /// Adds an entry; a key already present raises run-time error 457 and changes nothing.
  void Add(std::u16string_view key, Value item);
  /// Adds an entry unless the key is present; false (and no change) when it is.
  bool TryAdd(std::u16string_view key, Value item);
  /// The same for a ready entry (Key must be a text); moved from only when added.
  bool TryAdd(Entry&& entry);
  bool Exists(std::u16string_view key) const noexcept;
  /// The value under the key; the empty value when the key is not present.
  const Value& Item(std::u16string_view key) const noexcept;
  /// Sets the value under the key, adding the key at the end when it is not present.
  void Item(std::u16string_view key, Value item);
  /// Removes the entry if present; later entries keep their order.
  bool Remove(std::u16string_view key);
  void RemoveAll() noexcept;
  /// All keys, indexed from 0, in the order of adding.
  std::vector<std::u16string> Keys() const;
  int32_t Count() const noexcept { return static_cast<int32_t>(m_entries.size()); }

  /// Entry i (0-based, 0 <= i < Count) in the order of adding; unchecked.
  std::u16string_view KeyAt(int32_t i) const noexcept { return m_entries[i].Key.AsText(); }
  const Value& ItemAt(int32_t i) const noexcept { return m_entries[i].Item; }
  /// The entries in the order of adding, for range-for.
  const std::vector<Entry>& Entries() const noexcept { return m_entries; }

  void Reserve(size_t n) { m_entries.reserve(n); }

 private:
  // Index of the entry with the key, or -1.
  int32_t Find(std::u16string_view key) const noexcept;
  // Appends an entry whose key is known to be absent.
  void AddNew(Entry&& entry);
  void Rehash();

  std::vector<Entry> m_entries;
  // Open-addressed table of entry index + 1 (0 = free); only kept above a few entries,
  // where a linear scan stops being cheaper.
  std::vector<uint32_t> m_index;
};

}  // namespace vessa
