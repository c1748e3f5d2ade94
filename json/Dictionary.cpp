// Dictionary: a vector of entries in the order of adding, with an open-addressed index
// over a keyed hash once it holds more than a few keys.
#include "json/Dictionary.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <random>

#include "json/TreeArena.h"
#include "platform/os/Random.h"
#include "text/RuntimeError.h"

namespace vessa {

namespace {

// Up to this many entries a scan beats hashing.
constexpr size_t kLinearMax = 8;

struct SipKey {
  uint64_t k0, k1;
};

SipKey RandomSipKey() noexcept {
  SipKey key{};
  if (!FillSystemRandom(&key, sizeof key)) {
    std::random_device rd;
    key.k0 = (uint64_t{rd()} << 32) ^ rd();
    key.k1 = (uint64_t{rd()} << 32) ^ rd();
  }
  return key;
}

const SipKey& ProcessKey() noexcept {
  static const SipKey key = RandomSipKey();
  return key;
}

constexpr uint64_t Rotl(uint64_t x, int b) noexcept {
  return (x << b) | (x >> (64 - b));
}

struct SipState {
  uint64_t v0, v1, v2, v3;
  void Round() noexcept {
    v0 += v1, v1 = Rotl(v1, 13), v1 ^= v0, v0 = Rotl(v0, 32);
    v2 += v3, v3 = Rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = Rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = Rotl(v1, 17), v1 ^= v2, v2 = Rotl(v2, 32);
  }
  void Compress(uint64_t m) noexcept {
    v3 ^= m;
    Round();
    v0 ^= m;
  }
};

// SipHash-1-3 (one compression round, three finalisation rounds) of the bytes.
uint64_t SipHash13(const SipKey& k, const unsigned char* in, size_t n) noexcept {
  SipState s{k.k0 ^ 0x736f6d6570736575ull, k.k1 ^ 0x646f72616e646f6dull, k.k0 ^ 0x6c7967656e657261ull,
             k.k1 ^ 0x7465646279746573ull};
  const unsigned char* end = in + (n & ~size_t{7});
  for (; in != end; in += 8) {
    uint64_t m;
    std::memcpy(&m, in, 8);  // little-endian, as the algorithm reads its words
    s.Compress(m);
  }
  uint64_t last = static_cast<uint64_t>(n) << 56;
  for (size_t i = 0; i < (n & 7); ++i) last |= static_cast<uint64_t>(in[i]) << (8 * i);
  s.Compress(last);
  s.v2 ^= 0xff;
  s.Round();
  s.Round();
  s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

uint64_t HashKey(std::u16string_view key) noexcept {
  return SipHash13(ProcessKey(), reinterpret_cast<const unsigned char*>(key.data()),
                   key.size() * sizeof(char16_t));
}

namespace {
size_t SlotsFor(size_t entries) noexcept {
  if (entries <= kLinearMax) return 0;
  size_t size = 32;
  while (size < entries * 2) size *= 2;
  return size;
}
}  // namespace

Dictionary::~Dictionary() {
  static_assert(sizeof(Entry) == 2 * sizeof(Value));
  static_assert(sizeof(Dictionary) == sizeof(Object) + sizeof(m_entries));  // the tail follows
  ::operator delete(Index());
  if (Size() != 0) ReleaseValues(&Items()->Key, 2 * Size());
  if (Packed())
    m_entries.reset_over();  // the entries' bytes were there: m_entries then ends as empty
  else
    m_entries.forget_empty();
}

int32_t Dictionary::Find(std::u16string_view key, uint32_t hash, size_t* at) const noexcept {
  if (!Index() && static_cast<size_t>(Count()) > kLinearMax) {
    try {
      Rehash(SlotsFor(static_cast<size_t>(Count())));
    } catch (...) {
      // no room for an index: the scan below still finds the key
    }
  }
  SlotTable* index = Index();
  if (!index) {
    const Entry* entries = Items();
    for (size_t i = 0, n = Size(); i < n; ++i)
      if (entries[i].Key.IsText() && entries[i].Key.AsText() == key) return static_cast<int32_t>(i);
    return -1;
  }
  const size_t mask = index->size - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& s = (*index)[slot];
    if (s.entry == 0) return -1;
    if (s.hash == hash && s.entry != kGone && m_entries[s.entry - 1].Key.AsText() == key) {
      if (at) *at = slot;
      return static_cast<int32_t>(s.entry - 1);
    }
  }
}

void Dictionary::Place(uint32_t hash, uint32_t entry) const noexcept {
  SlotTable& index = *Index();
  const size_t mask = index.size - 1;
  size_t slot = hash & mask;
  while (index[slot].entry) slot = (slot + 1) & mask;
  index[slot] = {hash, entry};
  ++index.used;
}

// A table of the given size (a power of two, or 0 for none) over the live entries,
// placed by the hashes the old table holds, so that no key is hashed again.
void Dictionary::Rehash(size_t slots) const {
  SlotTable* const old = Index();
  SlotTable* table = nullptr;
  if (slots) {
    table = static_cast<SlotTable*>(::operator new(sizeof(SlotTable) + slots * sizeof(Slot)));
    table->size = static_cast<uint32_t>(slots);
    table->used = 0;
    std::fill(table->begin(), table->end(), Slot{0, 0});
  }
  try {
    m_entries.set_extra(table);
  } catch (...) {
    ::operator delete(table);
    throw;
  }
  struct Free {
    SlotTable* p;
    ~Free() { ::operator delete(p); }
  } const freeOld{old};
  if (slots == 0) return;
  if (!old) {
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i].Key.IsText())
        Place(static_cast<uint32_t>(HashKey(m_entries[i].Key.AsText())), static_cast<uint32_t>(i + 1));
    return;
  }
  // Entries in the order of adding keep their probe order, as a fresh build would.
  for (const Slot& s : *old)
    if (s.entry && s.entry != kGone) Place(s.hash, s.entry);
}

void Dictionary::Destroy() const noexcept {
  auto* self = const_cast<Dictionary*>(this);
  const bool inArena = m_inArena;
  self->~Dictionary();
  TreeArena::FreeBlock(self, inArena);
}

Ref<Dictionary> Dictionary::FromEntries(Entry* first, Entry* last, bool growing, TreeArena* arena) {
  const size_t n = static_cast<size_t>(last - first);
  if (growing) {
    Ref<Dictionary> d = MakeRef<Dictionary>();
    d->m_entries.reserve(n * 2);
    d->m_entries.append_taken(first, last);
    return d;
  }
  if (n > INT32_MAX) throw RuntimeError(err::OutOfMemory);
  const bool packed = n != 0 && n <= kMaxPacked;
  // Packed, the entries start where m_entries does: the block is one word shorter.
  static_assert(sizeof(Dictionary) - sizeof(m_entries) == sizeof(Object));
  const size_t bytes = (packed ? sizeof(Object) : sizeof(Dictionary)) + n * sizeof(Entry);
  bool inArena;
  void* block = TreeArena::AllocateBlock(bytes, arena, inArena);
  auto* d = new (block) Dictionary();
  d->m_inArena = inArena;
  if (packed) {
    d->m_spare = static_cast<uint16_t>(kPacked | n);
    std::memcpy(static_cast<void*>(d->Items()), static_cast<const void*>(first), n * sizeof(Entry));
  } else {
    d->m_entries.UseTail(n);
    d->m_entries.append_taken(first, last);
  }
  return Ref<Dictionary>(d);  // the index is built by the first lookup, if any
}

void Dictionary::Unpack(size_t capacity) {
  InlineArray<Entry, true> own;
  own.reserve(capacity);  // a buffer of its own: its tail has no room
  Entry* entries = Items();
  own.append_taken(entries, entries + Size());
  m_spare = 0;
  m_entries.reset_over();
  m_entries.swap(own);
}

void Dictionary::Reserve(size_t n) {
  if (!Packed())
    m_entries.reserve(n);
  else if (n > Size())
    Unpack(n);
}

void Dictionary::Add(std::u16string_view key, Value item) {
  if (!TryAdd(key, std::move(item))) throw RuntimeError(err::KeyAlreadyExists, "Key already exists");
}

bool Dictionary::TryAdd(std::u16string_view key, Value item) {
  const uint32_t hash = static_cast<uint32_t>(HashKey(key));
  if (Find(key, hash) >= 0) return false;
  AddNew(Entry{Value(key), std::move(item)}, hash);
  return true;
}

bool Dictionary::TryAdd(Entry&& entry) {
  const uint32_t hash = static_cast<uint32_t>(HashKey(entry.Key.AsText()));
  if (Find(entry.Key.AsText(), hash) >= 0) return false;
  AddNew(std::move(entry), hash);
  return true;
}

void Dictionary::AddNew(Entry&& entry, uint32_t hash) {
  if (Packed()) Unpack(size_t{Size()} * 2);
  if (Removed() && Removed() >= static_cast<uint32_t>(Count())) Compact();
  const size_t live = static_cast<size_t>(Count()) + 1;
  // Tombstones count towards the load, so that a free slot always ends a probe.
  const SlotTable* index = Index();
  if (!index ? live > kLinearMax : index->size < (index->used + size_t{1}) * 2) Rehash(SlotsFor(live));
  m_entries.push_back(std::move(entry));
  if (Index()) Place(hash, static_cast<uint32_t>(m_entries.size()));
}

bool Dictionary::Exists(std::u16string_view key) const noexcept {
  return Find(key, static_cast<uint32_t>(HashKey(key))) >= 0;
}

const Value& Dictionary::Item(std::u16string_view key) const noexcept {
  const int32_t i = Find(key, static_cast<uint32_t>(HashKey(key)));
  return i < 0 ? EmptyValue() : Items()[i].Item;
}

void Dictionary::Item(std::u16string_view key, Value item) {
  const uint32_t hash = static_cast<uint32_t>(HashKey(key));
  const int32_t i = Find(key, hash);
  if (i >= 0)
    Items()[i].Item = std::move(item);
  else
    AddNew(Entry{Value(key), std::move(item)}, hash);
}

bool Dictionary::Remove(std::u16string_view key) {
  size_t slot = SIZE_MAX;
  const int32_t i = Find(key, static_cast<uint32_t>(HashKey(key)), &slot);
  if (i < 0) return false;
  if (Packed()) Unpack(Size());  // the count of removed entries needs the half word
  if (slot != SIZE_MAX) (*Index())[slot].entry = kGone;
  // The value goes now; the marked entry stays until the next sweep.
  Entry gone = std::move(m_entries[i]);
  m_entries[i].Key = Value();
  ++m_spare;
  if (Removed() > static_cast<uint32_t>(Count()) || Removed() == kMaxRemoved) Compact();
  return true;
}

void Dictionary::Compact() const noexcept {
  size_t out = 0;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (!m_entries[i].Key.IsText()) continue;
    if (out != i) m_entries[out] = std::move(m_entries[i]);
    ++out;
  }
  m_entries.truncate(out);
  m_spare = 0;
  SlotTable* index = Index();
  if (!index) return;
  // Same table, filled again: positions changed, so the keys are hashed anew.
  std::fill(index->begin(), index->end(), Slot{0, 0});
  index->used = 0;
  for (size_t i = 0; i < m_entries.size(); ++i)
    Place(static_cast<uint32_t>(HashKey(m_entries[i].Key.AsText())), static_cast<uint32_t>(i + 1));
}

void Dictionary::RemoveAll() noexcept {
  if (Packed()) {
    // One at a time from the end, each moved out first: releasing a value may end an
    // object that refers back to this dictionary.
    while (m_spare != kPacked) {
      Entry last = std::move(Items()[Size() - 1]);
      Items()[Size() - 1].~Entry();
      --m_spare;
    }
    m_spare = 0;
    m_entries.reset_over();
    return;
  }
  m_entries.clear();
  ::operator delete(Index());
  m_entries.set_extra(nullptr);
  m_spare = 0;
}

std::vector<std::u16string> Dictionary::Keys() const {
  const Range entries = Live();
  std::vector<std::u16string> keys;
  keys.reserve(entries.size());
  for (const Entry& e : entries) keys.emplace_back(e.Key.AsText());
  return keys;
}

size_t Dictionary::LongestProbe() const noexcept {
  SlotTable* index = Index();
  if (!index) return 0;
  const size_t mask = index->size - 1;
  size_t longest = 0;
  for (size_t slot = 0; slot < index->size; ++slot) {
    const Slot& s = (*index)[slot];
    if (!s.entry || s.entry == kGone) continue;
    const size_t walk = ((slot - (s.hash & mask)) & mask) + 1;
    if (walk > longest) longest = walk;
  }
  return longest;
}

}  // namespace vessa
