// Dictionary: the keyed container of JSON objects. Insertion-ordered, exact key
// comparison, constant-time lookup and removal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/InlineArray.h"
#include "json/Value.h"

namespace vessa {

/// Keys are texts compared code unit by code unit (letter case matters). Entries keep
/// the order in which they were added. Reading a missing key adds nothing.
///
/// Keys are hashed with SipHash-1-3 under a key drawn at random once per process, so
/// outside input cannot choose keys that collide in the index. The index is built by
/// the first lookup of a dictionary of more than a few entries; a tree belongs to one
/// thread at a time.
class Dictionary final : public Object {
 public:
  Dictionary() noexcept : Object(Builtin::Dictionary) {}
  ~Dictionary();

  struct Entry {
    Value Key;  // always a text (a removed entry, until compacted away, holds none)
    Value Item;
  };

  std::u16string_view TypeName() const noexcept { return u"Dictionary"; }

  /// A dictionary of the entries in [first, last), taken by their bytes (the caller
  /// forgets them afterwards instead of destroying them); their keys must be
  /// distinct texts (the parser has checked them). They are held in the same
  /// allocation as the dictionary itself unless more are to follow (`growing`), which
  /// would leave that room unused; up to kMaxPacked of them right after its first
  /// word (they move to a buffer of their own when the dictionary grows or loses one).
  /// The block comes from the arena when one is given and it has room.
  static Ref<Dictionary> FromEntries(Entry* first, Entry* last, bool growing = false,
                                     TreeArena* arena = nullptr);
  // Pairs with both `new Dictionary` and FromEntries's raw block.
  static void operator delete(void* p) { ::operator delete(p); }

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
  /// Removes the entry if present; later entries keep their order. Constant time: the
  /// entry is only marked, and the marks are swept out by the next access by position
  /// (KeyAt, ItemAt, Entries, Keys), once they outnumber the live entries or once
  /// there are 65,535 of them.
  bool Remove(std::u16string_view key);
  void RemoveAll() noexcept;
  /// All keys, indexed from 0, in the order of adding.
  std::vector<std::u16string> Keys() const;
  int32_t Count() const noexcept { return static_cast<int32_t>(Size() - Removed()); }

  /// The entries, first to last: what Entries gives.
  struct Range {
    const Entry* first;
    uint32_t count;
    const Entry* begin() const noexcept { return first; }
    const Entry* end() const noexcept { return first + count; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const Entry& operator[](size_t i) const noexcept { return first[i]; }
  };

  /// Entry i (0-based, 0 <= i < Count) in the order of adding; unchecked.
  std::u16string_view KeyAt(int32_t i) const noexcept { return Live()[i].Key.AsText(); }
  const Value& ItemAt(int32_t i) const noexcept { return Live()[i].Item; }
  /// The entries in the order of adding, for range-for.
  Range Entries() const noexcept { return Live(); }

  void Reserve(size_t n);

  /// The longest run of index slots a lookup of a present key walks (0 without an
  /// index); for tests of the hash's spread.
  size_t LongestProbe() const noexcept;

 private:
  friend class Object;
  void Destroy() const noexcept;  // the destructor, then the block back to where it came from

  struct Slot {
    uint32_t hash;   // low bits of the key's hash
    uint32_t entry;  // entry index + 1; 0 free, kGone for a removed entry
  };
  static constexpr uint32_t kGone = UINT32_MAX;

  // Index of the entry with the key, or -1; slot gets the index slot when there is one.
  int32_t Find(std::u16string_view key, uint32_t hash, size_t* slot = nullptr) const noexcept;
  // Appends an entry whose key is known to be absent.
  void AddNew(Entry&& entry, uint32_t hash);
  void Rehash(size_t slots) const;
  void Place(uint32_t hash, uint32_t entry) const noexcept;  // touches only the index
  // The entries with the removed ones swept out.
  Range Live() const noexcept {
    if (Removed()) Compact();
    return {Items(), Size()};
  }
  void Compact() const noexcept;
  // The object's spare half word holds, for a packed dictionary (FromEntries, up to
  // kMaxPacked entries, which never need an index), kPacked and the count, its
  // entries being where m_entries would be; else the entries marked removed but still
  // in m_entries: at most kMaxRemoved before a sweep.
  static constexpr uint16_t kPacked = 0x8000;
  static constexpr uint32_t kMaxPacked = 8;
  static constexpr uint32_t kMaxRemoved = kPacked - 1;
  bool Packed() const noexcept { return m_spare & kPacked; }
  uint32_t Removed() const noexcept { return Packed() ? 0 : m_spare; }
  uint32_t Size() const noexcept { return Packed() ? m_spare & ~kPacked : m_entries.size(); }
  Entry* Items() const noexcept {
    return Packed() ? reinterpret_cast<Entry*>(&m_entries) : m_entries.begin();
  }
  // Moves a packed dictionary's entries into a buffer of their own, with room for
  // capacity entries; run-time error 7 (and no change) when it cannot be had.
  void Unpack(size_t capacity);

  // The open-addressed table: one block with its size, its used slots (tombstones
  // included) and the slots. Only kept above a few entries, where a scan stops being
  // cheaper, and built by the first lookup, so a parsed object that is only written
  // out never has one. Its address is the entries' extra pointer: a dictionary
  // without one pays nothing for it.
  struct SlotTable {
    uint32_t size, used;
    Slot* begin() noexcept { return reinterpret_cast<Slot*>(this + 1); }
    Slot* end() noexcept { return begin() + size; }
    Slot& operator[](size_t i) noexcept { return begin()[i]; }
  };
  SlotTable* Index() const noexcept {
    return Packed() ? nullptr : static_cast<SlotTable*>(m_entries.extra());
  }

  // Mutable so that reading by position can sweep out removed entries. Last: its
  // tail follows the dictionary.
  mutable InlineArray<Entry, true> m_entries;
};

/// SipHash-1-3 of the key's code units under the process's random key.
uint64_t HashKey(std::u16string_view key) noexcept;

}  // namespace vessa
