// The lenient JSON parser: ParseJson, the module-wide error text and the readers.
// Reads straight from the UTF-16 text with an index; failures that the readers "raise"
// travel as a status field, so no exception is thrown while parsing.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "json/TreeArena.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"
#include "text/cStringBuilder.h"

namespace vessa {

namespace {

// The module's error text, one per thread, so that texts may be parsed on several
// threads at once; within a thread it is module-wide.
thread_local std::u16string g_error;
// Where each message of g_error lies and the position it was recorded at.
thread_local std::vector<ParseMessage> g_messages;

// Messages that quote the rest of the text can add up to the square of its length;
// past this size (in code units) the error text takes no further messages.
constexpr size_t kErrorTextMax = size_t{1} << 24;

// A failure raised by a reader, caught by the innermost object or array reader.
enum class Failure : uint8_t { None, TypeMismatch, Overflow, DuplicateKey, TooDeep };

std::u16string_view Describe(Failure f) noexcept {
  switch (f) {
    case Failure::TypeMismatch: return u"Type mismatch";
    case Failure::Overflow: return u"Overflow";
    case Failure::DuplicateKey: return u"Key already exists";
    case Failure::TooDeep: return u"Nesting too deep";
    case Failure::None: break;
  }
  return {};
}

int FailureNumber(Failure f) noexcept {
  switch (f) {
    case Failure::TypeMismatch: return err::TypeMismatch;
    case Failure::Overflow: return err::Overflow;
    case Failure::DuplicateKey: return err::KeyAlreadyExists;
    default: return err::OutOfStackSpace;
  }
}

// Room the error text has for the text of one more message, CR LF not counted.
size_t ErrorRoom() noexcept {
  return g_error.size() + 2 > kErrorTextMax ? 0 : kErrorTextMax - g_error.size() - 2;
}

// Appends one message recorded at the 1-based position; cut to fit (still ending with
// CR LF) once the text is full.
void Record(std::initializer_list<std::u16string_view> parts, size_t position) {
  size_t total = 2;
  for (std::u16string_view part : parts) total += part.size();
  if (g_error.size() + 2 > kErrorTextMax) return;
  const size_t start = g_error.size();
  if (g_error.size() + total <= kErrorTextMax) {
    for (std::u16string_view part : parts) g_error.append(part);
  } else {
    size_t room = kErrorTextMax - g_error.size() - 2;
    for (std::u16string_view part : parts) {
      const size_t n = part.size() < room ? part.size() : room;
      g_error.append(part.substr(0, n));
      room -= n;
    }
  }
  g_messages.push_back(
      {static_cast<uint32_t>(start), static_cast<uint32_t>(g_error.size() - start), position});
  g_error.append(u"\r\n");
}

struct PositionText {
  explicit PositionText(size_t index) {  // 0-based index, written 1-based
    char buf[24] = {};
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(index) + 1);
    n = static_cast<int>(r.ptr - buf);
    for (int i = 0; i < n; ++i) text[i] = buf[i];
  }
  std::u16string_view View() const { return {text, static_cast<size_t>(n)}; }
  char16_t text[24];
  int n;
};

constexpr bool IsNumberChar(unsigned c) noexcept {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

constexpr bool IsDigit(unsigned c) noexcept {
  return c >= u'0' && c <= u'9';
}

// The number eight digits in the bytes of a word make, the first the most significant.
constexpr uint64_t EightDigitValue(uint64_t eight) noexcept {
  eight = ((eight & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  eight = ((eight & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return ((eight & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}
static_assert(EightDigitValue(0x3837363534333231ull) == 12345678);

// The double nearest to sig * 2^e2 (sig with its top bit set; sticky when bits below
// sig are not all zero), ties to even. Only for results in the normal range.
double RoundToDouble(uint64_t sig, int e2, bool sticky) noexcept {
  uint64_t m = sig >> 11;
  const uint64_t rest = sig & 0x7FF;
  if (rest > 0x400 || (rest == 0x400 && (sticky || (m & 1)))) {
    if (++m == uint64_t{1} << 53) {
      m >>= 1;
      ++e2;
    }
  }
  const uint64_t bits = (static_cast<uint64_t>(e2 + 63 + 1023) << 52) | (m & ((uint64_t{1} << 52) - 1));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

constexpr auto kPow5 = [] {
  std::array<uint64_t, 28> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 5;
  return t;
}();
constexpr auto kPow10 = [] {
  std::array<uint64_t, 20> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();
// For 10^m shifted left until its top bit is set (by `shift` places): the low 64 bits
// of floor((2^128 - 1) / that), whose bit 64 is always set.
struct Reciprocal {
  uint64_t low;
  int shift;
};
constexpr auto kReciprocals = [] {
  std::array<Reciprocal, 20> t{};
  uint64_t pow10 = 1;
  for (size_t m = 0; m < t.size(); ++m, pow10 *= 10) {
    int shift = 0;
    while (!((pow10 << shift) >> 63)) ++shift;
    const uint64_t dn = pow10 << shift;
    const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
    t[m] = {static_cast<uint64_t>(all / dn), shift};
  }
  return t;
}();

// mantissa * 10^q as the nearest double, with integer arithmetic, for mantissa < 10^18
// and -19 <= q <= 27 (5^27 and 10^19 fit 64 bits); false when it cannot tell.
[[gnu::always_inline]] inline bool DecimalToDouble(uint64_t mantissa, int32_t q, double& out) noexcept {
  if (q < -19 || q > 27) return false;
  if (mantissa == 0) {
    out = 0;
    return true;
  }
  if (q >= 0) {
    const uint64_t pow5 = kPow5[q];
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * pow5;  // below 2^123
    const uint64_t hi = static_cast<uint64_t>(product >> 64), lo = static_cast<uint64_t>(product);
    if (hi == 0) {
      const int lz = __builtin_clzll(lo);
      out = RoundToDouble(lo << lz, q - lz, false);
    } else {
      const int lz = __builtin_clzll(hi);
      const uint64_t sig = lz == 0 ? hi : (hi << lz) | (lo >> (64 - lz));
      out = RoundToDouble(sig, q + 64 - lz, (lo << lz) != 0);
    }
    return true;
  }
  // wn / dn by a multiplication with the 65-bit reciprocal floor((2^128 - 1) / dn):
  // the quotient estimate is at most one unit low, which only matters when the bits
  // below double precision are next to the halfway point; from_chars decides those.
  const Reciprocal& r = kReciprocals[-q];
  const int lw = __builtin_clzll(mantissa);
  const uint64_t wn = mantissa << lw;
  const unsigned __int128 quotient =
      static_cast<unsigned __int128>(wn) +
      ((static_cast<unsigned __int128>(wn) * r.low) >> 64);  // ~ wn * 2^64 / dn
  uint64_t sig;
  int e2;
  if (quotient >> 64) {
    sig = static_cast<uint64_t>(quotient >> 1);
    e2 = r.shift - lw - 63;
  } else {
    sig = static_cast<uint64_t>(quotient);
    e2 = r.shift - lw - 64;
  }
  const uint64_t rest = sig & 0x7FF;
  if (rest >= 0x3FF && rest <= 0x401) return false;
  out = RoundToDouble(sig, e2, false);
  return true;
}

constexpr size_t AddCapped(size_t a, size_t b) noexcept {
  return b < SIZE_MAX - a ? a + b : SIZE_MAX;
}

int HexDigit(unsigned c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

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

// The readers over the text's code units: char16_t for UTF-16 text, unsigned char for
// UTF-8 bytes. Both give the same tree and the same error text, with positions and
// quoted text in UTF-16 code units: structure is all ASCII, which both encodings hold
// as single units, and pieces of UTF-8 cut at ASCII characters convert as the whole
// text would (Utf8ToUtf16).
template <class Unit>
class Parser {
 public:
  static constexpr bool kWide = std::is_same_v<Unit, char16_t>;

  Parser(const Unit* text, size_t size, size_t start)
      : s(text), n(size), p(start), arena(size - start >= TreeArena::kMinInput ? &ownArena : nullptr) {}

  const Unit* s;
  size_t n;
  size_t p;  // index of a code unit; may pass n after a \u escape near the end of UTF-16
  int depth = 0;
  Failure failure = Failure::None;
  TakingStack<Value> stack;                // elements of the arrays being read
  TakingStack<Dictionary::Entry> members;  // members of the small objects being read
  TakingStack<uint64_t> prints;            // KeyPrint of each of the members
  std::vector<Value> keyCache;             // recent long keys, shared instead of copied again
  std::u16string key;                      // the key being read
  std::u16string wide;                     // UTF-8 pieces converted
  std::string number;                      // a double's token, narrowed for from_chars
  size_t unitsAt = 0, unitsBefore = 0;     // UTF-8: UTF-16 length of the first unitsAt bytes
  const std::function<void(Value&&, int32_t)>* outer = nullptr;  // takes the outermost array's elements
  TreeArena ownArena;  // the tree's containers and long texts, for a large text
  TreeArena* arena;
  jsonreaders::ReadProgress* progress = nullptr;  // UTF-8: told how far reading has got
  // Where the object and array readers look up from reading, after a member or element:
  // the index from which progress is told next, else SIZE_MAX.
  size_t consumeAt = SIZE_MAX;

  bool At(char16_t c) const noexcept { return p < n && s[p] == c; }

  // The text's word at p, compared unit by unit.
  template <size_t N>
  bool AtWord(const char (&word)[N]) const noexcept {
    if (p > n || n - p < N - 1) return false;
    for (size_t i = 0; i + 1 < N; ++i)
      if (s[p + i] != static_cast<unsigned char>(word[i])) return false;
    return true;
  }

  // The 0-based index i in UTF-16 code units.
  size_t Units(size_t i) {
    if constexpr (kWide) {
      return i;
    } else {
      CountUnitsTo(i < n ? i : n);
      return unitsBefore;
    }
  }

  // The 1-based position of index i, in UTF-16 code units, as text.
  PositionText Position(size_t i) { return PositionText(Units(i)); }

  // Records a message at the reading position (out of line: kept out of the readers).
  [[gnu::cold, gnu::noinline]] void RecordHere(std::initializer_list<std::u16string_view> parts) {
    Record(parts, Units(p) + 1);
  }

  // UTF-8: unitsBefore becomes the UTF-16 length of the first i bytes, counted on from
  // the last such count (from the start when i lies before it).
  void CountUnitsTo(size_t i) noexcept {
    if (i < unitsAt) unitsAt = unitsBefore = 0;
    unitsBefore += Utf16Length(reinterpret_cast<const char*>(s) + unitsAt, i - unitsAt);
    unitsAt = i;
  }

  // Past consumeAt: progress is told.
  [[gnu::cold, gnu::noinline]] void AtCheckpoint() { Consumed(); }

  // Tells progress that nothing before p is read again; the count of units is brought
  // up to p first, so that no later position is counted over those bytes.
  void Consumed() {
    if constexpr (!kWide) {
      CountUnitsTo(p);
      progress->told = p;
      consumeAt = AddCapped(p, progress->step);
      if (progress->consumed)
        progress->consumed(p >= static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(p + 1));
    }
  }

  // The pieces as UTF-16: UTF-16 text as it is, UTF-8 converted into `into`.
  std::u16string_view Wide(const Unit* a, size_t len, std::u16string& into) {
    if constexpr (kWide) {
      return {a, len};
    } else {
      if (into.size() < len) into.resize(len < 64 ? 64 : len);
      // Keys and short strings are mostly ASCII: widen them here rather than call out.
      if (len <= 16) {
        char16_t* out = into.data();
        size_t i = 0;
        for (; i < len && a[i] < 0x80; ++i) out[i] = a[i];
        if (i == len) return {out, len};
      }
      return {into.data(), Utf8ToUtf16(reinterpret_cast<const char*>(a), len, into.data())};
    }
  }

  Value Text(const Unit* a, size_t len) { return Value(Wide(a, len, wide), arena); }

  // Records head followed by at most max code units of the text from p (the whole
  // rest, or 20 characters), converted only as far as the error text has room.
  void RecordRest(std::initializer_list<std::u16string_view> head, size_t max) {
    const size_t from = p < n ? p : n;
    if constexpr (kWide) {
      std::u16string_view rest(s + from, n - from);
      RecordWith(head, rest.substr(0, max));
    } else {
      size_t room = ErrorRoom();
      for (std::u16string_view part : head) room -= part.size() < room ? part.size() : room;
      if (max > room) max = room;
      wide.clear();
      for (size_t q = from; q < n && wide.size() < max;) {
        const Utf8Char ch = DecodeUtf8(s + q, s + n);
        wide.append(ch.unit, ch.units);
        q += ch.bytes;
      }
      if (wide.size() > max) wide.resize(max);  // half a pair, as a cut of UTF-16 text gives
      RecordWith(head, wide);
    }
  }

  void RecordWith(std::initializer_list<std::u16string_view> head, std::u16string_view last) {
    std::u16string_view parts[4];
    size_t k = 0;
    for (std::u16string_view part : head) parts[k++] = part;
    parts[k++] = last;
    switch (k) {
      case 2: RecordHere({parts[0], parts[1]}); break;
      case 3: RecordHere({parts[0], parts[1], parts[2]}); break;
      default: RecordHere({parts[0], parts[1], parts[2], parts[3]}); break;
    }
  }

  // Blanks, "(", ")", "*" and "/": the characters SkipBlanks may pass over.
  static constexpr uint64_t kSkippable = (uint64_t{1} << '\t') | (uint64_t{1} << '\n') |
                                         (uint64_t{1} << '\r') | (uint64_t{1} << ' ') | (uint64_t{1} << '(') |
                                         (uint64_t{1} << ')') | (uint64_t{1} << '*') | (uint64_t{1} << '/');

  [[gnu::always_inline]] void SkipBlanks() noexcept {
    if (p < n && (s[p] >= 64 || !((kSkippable >> s[p]) & 1))) return;
    SkipBlanksSlow();
  }

  [[gnu::noinline]] void SkipBlanksSlow() noexcept {
    // Runs of blanks (indentation) are the common case and change no flag: pass them
    // a word of spaces at a time before the comment rules.
    constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(Unit);
    constexpr uint64_t kSpaces = kWide ? 0x0020002000200020ull : 0x2020202020202020ull;
    for (;;) {
      while (p + kPerWord <= n) {
        uint64_t word;
        std::memcpy(&word, s + p, sizeof word);
        if (word != kSpaces) break;
        p += kPerWord;
      }
      if (p < n && (s[p] == u' ' || s[p] == u'\n' || s[p] == u'\r' || s[p] == u'\t'))
        ++p;
      else
        break;
    }
    if (p >= n || s[p] >= 64 || !((kSkippable >> s[p]) & 1)) return;
    bool inBlock = false, marker = false, inComment = false;
    for (; p < n; ++p) {
      switch (s[p]) {
        case u'\r':
        case u'\n':
          if (!inBlock) marker = inComment = false;
          break;
        case u'\t':
        case u' ':
        case u'(':
        case u')': break;
        case u'/':
          if (!inBlock) {
            inComment = marker;
            marker = !marker;
          } else if (marker) {
            inBlock = marker = inComment = false;
          }
          break;
        case u'*':
          if (marker) {
            marker = false;
            inComment = inBlock = true;
          } else {
            marker = true;
          }
          break;
        default:
          if (!inComment) return;
      }
    }
  }

  Value ReadValue() {
    SkipBlanks();
    return ReadValueHere();
  }

  // ReadValue with the blanks before it passed.
  Value ReadValueHere() {
    if (p >= n) return ReadNumberHere();
    switch (s[p]) {
      case u'{':
        if (depth >= kMaxJsonDepth) return Raise(Failure::TooDeep);
        return Value(ReadObjectHere());
      case u'[':
        if (depth >= kMaxJsonDepth) return Raise(Failure::TooDeep);
        return Value(ReadArrayHere());
      case u'"':
      case u'\'': return ReadStringHere();
      case u't':
      case u'f': return ReadBoolean();
      case u'n': return ReadNull();
      default: return ReadNumberHere();
    }
  }

  Value Raise(Failure f) {
    failure = f;
    return Value();
  }

  Ref<Dictionary> ReadObject() {
    SkipBlanks();
    if (!At(u'{')) {
      RecordRest({u"Invalid Object at position ", Position(p).View(), u" : "}, SIZE_MAX);
      return MakeRef<Dictionary>();
    }
    return ReadObjectHere();
  }

  // ReadObject at its "{".
  Ref<Dictionary> ReadObjectHere() {
    ++p;
    ++depth;
    // Members gather on the shared stack while they are few (a scan finds duplicates
    // there); a larger object moves into its dictionary and goes on with the hash index.
    const size_t base = members.size();
    unsigned misses = 0;  // keys that shared a print but not the text
    Ref<Dictionary> d;
    for (;;) {
      SkipBlanks();
      if (At(u'}')) {
        ++p;
        break;
      }
      if (At(u',')) {
        ++p;
        SkipBlanks();
      }
      Dictionary::Entry entry{ReadKeyHere(), ReadValue()};
      if (failure != Failure::None) {
        RecordHere({Describe(failure), u": ", entry.Key.AsText()});
        CaughtFailure();
        break;
      }
      if (!d) {
        const uint64_t print = KeyPrint(entry.Key.AsText());
        if (HasKey(base, entry.Key.AsText(), print, misses)) {
          RecordHere({Describe(Failure::DuplicateKey), u": ", entry.Key.AsText()});
          break;
        }
        members.push_back(std::move(entry));
        prints.push_back(uint64_t{print});
        if (members.size() - base > kScanMembers || misses > kPrintMisses) d = TakeMembers(base, true);
      } else if (!d->TryAdd(std::move(entry))) {
        RecordHere({Describe(Failure::DuplicateKey), u": ", entry.Key.AsText()});
        break;
      }
      if (p >= consumeAt) AtCheckpoint();
    }
    if (!d) d = TakeMembers(base);
    --depth;
    return d;
  }

  // Up to this many members a scan of the keys' prints finds duplicates for less than
  // hashing every key would cost, and the dictionary needs no index unless it is
  // looked up.
  static constexpr size_t kScanMembers = 64;
  static constexpr unsigned kPrintMisses = 8;

  // The length and first and last four units of a key: equal for equal keys, and
  // mostly different for different ones, so the scan seldom compares texts. Keys
  // made to share prints (the same length and ends) would cost a comparison of texts
  // with each of them: after kPrintMisses such the object goes on with the keyed index.
  static uint64_t KeyPrint(std::u16string_view k) noexcept {
    uint64_t head = 0, tail = 0;
    if (k.size() >= 4) {
      std::memcpy(&head, k.data(), sizeof head);
      std::memcpy(&tail, k.data() + k.size() - 4, sizeof tail);
    } else {
      std::memcpy(&head, k.data(), k.size() * sizeof(char16_t));
    }
    return (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ k.size();
  }

  // Counts in misses the keys whose print is k's but whose text is not.
  bool HasKey(size_t base, std::u16string_view k, uint64_t print, unsigned& misses) const noexcept {
    for (size_t i = base; i < members.size(); ++i)
      if (prints[i] == print) {
        if (members[i].Key.AsText() == k) return true;
        ++misses;
      }
    return false;
  }

  // A dictionary of the distinct members above base, which leave the stack.
  Ref<Dictionary> TakeMembers(size_t base, bool growing = false) {
    Ref<Dictionary> d =
        Dictionary::FromEntries(members.data() + base, members.data() + members.size(), growing, arena);
    members.Forget(base);
    prints.Forget(base);
    return d;
  }

  Ref<Collection> ReadArray() {
    SkipBlanks();
    if (!At(u'[')) {
      RecordRest({u"Invalid Array at position ", Position(p).View(), u" : "}, 20);
      return MakeRef<Collection>();
    }
    return ReadArrayHere();
  }

  // ReadArray at its "[".
  Ref<Collection> ReadArrayHere() {
    ++p;
    ++depth;
    // Elements gather on the shared stack, so the collection is made once at its size.
    const size_t base = stack.size();
    for (;;) {
      SkipBlanks();
      if (At(u']')) {
        ++p;
        break;
      }
      if (At(u',')) {
        ++p;
        SkipBlanks();
      }
      const size_t before = p;
      // Numbers, the usual elements of long arrays, without ReadValue's dispatch.
      Value item = p < n && (IsDigit(s[p]) || s[p] == u'-') ? ReadNumberHere() : ReadValueHere();
      if (failure != Failure::None) {
        RecordRest({Describe(failure), u": "}, 20);
        CaughtFailure();
        break;
      }
      // An element that did not move the position would be read again forever: a bad
      // true/false/null word (already recorded) or the end of the text.
      if (p == before) {
        if (p >= n) RecordHere({u"Unexpected end of text: "});
        break;
      }
      Keep(std::move(item));
      if (p >= consumeAt) AtCheckpoint();
    }
    Ref<Collection> c = Collection::WithCapacity(stack.size() - base, arena);
    c->TakeRange(stack.data() + base, stack.data() + stack.size());
    stack.Forget(base);
    --depth;
    return c;
  }

  // An array's element: handed to `outer` (with the position after it) when it is of
  // the outermost array and one is set, else gathered on the stack.
  void Keep(Value&& item) {
    if (outer && depth == 1)
      (*outer)(std::move(item),
               p >= static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(p + 1));
    else
      stack.push_back(std::move(item));
  }

  void CaughtFailure() noexcept { failure = Failure::None; }

  // A key of more than the inline length that was read before shares its text. The
  // slot comes from the length and the first and last four code units.
  Value KeyValue(std::u16string_view k) {
    if (k.size() <= 7) return Value(k, nullptr);
    if (keyCache.empty()) keyCache.resize(kKeyCacheSize);
    uint64_t head, tail;
    std::memcpy(&head, k.data(), sizeof head);
    std::memcpy(&tail, k.data() + k.size() - 4, sizeof tail);
    const uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ k.size();
    Value& slot = keyCache[(h >> 40) & (kKeyCacheSize - 1)];
    if (!slot.IsText() || slot.AsText() != k) slot = Value(k, arena);
    return slot;
  }
  static constexpr size_t kKeyCacheSize = 512;

  static constexpr bool EndsKeyRun(unsigned c) noexcept {
    return c == u'"' || c == u'\'' || c == u':' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
  }

  Value ReadKey() {
    SkipBlanks();
    return ReadKeyHere();
  }

  // ReadKey with the blanks before it passed.
  Value ReadKeyHere() {
    // The usual "name": read straight from the text.
    if (At(u'"')) {
      size_t q = p + 1;
      while (q < n && !EndsKeyRun(s[q])) ++q;
      if (q < n && s[q] == u'"') {
        const std::u16string_view k = Wide(s + p + 1, q - p - 1, key);
        p = q + 1;
        SkipBlanks();
        if (!At(u':')) {
          RecordHere({u"Invalid Key at position ", Position(p).View(), u" : ", k});
          return KeyValue(k);
        }
        ++p;
        return KeyValue(k);
      }
    }
    key.clear();
    bool inDouble = false, inSingle = false;
    while (p < n) {
      switch (const unsigned c = s[p]) {
        case u'"':
        case u'\'': {
          bool& in = c == u'"' ? inDouble : inSingle;
          in = !in;
          ++p;
          if (!in) {
            SkipBlanks();
            if (!At(u':')) {
              RecordHere({u"Invalid Key at position ", Position(p).View(), u" : ", key});
              return KeyValue(key);
            }
          }
          break;
        }
        case u':':
          ++p;
          if (!inDouble && !inSingle) return KeyValue(key);
          key.push_back(u':');
          break;
        case u'\r':
        case u'\n':
        case u'\t':
        case u' ': ++p; break;
        default: {
          const size_t start = p;
          for (++p; p < n && !EndsKeyRun(s[p]); ++p) {
          }
          key.append(Wide(s + start, p - start, wide));
        }
      }
    }
    return KeyValue(key);
  }

  Value ReadString() {
    SkipBlanks();
    return ReadStringHere();
  }

  // ReadString with the blanks before it passed.
  Value ReadStringHere() {
    if (p >= n) return Value(u"");
    const Unit q = s[p++];
    const size_t start = p;
    // Most strings hold no escape: take them straight from the text.
    p = SkipPlain(p, q);
    for (; p < n; ++p) {
      if (s[p] == q) {
        Value v = Text(s + start, p - start);
        ++p;
        return v;
      }
      if (s[p] == u'\\') break;
    }
    if (p >= n) return Text(s + start, n - start);
    cStringBuilder b;
    b.Append(Wide(s + start, p - start, wide));
    while (p < n) {
      const Unit c = s[p];
      if (c == q) {
        ++p;
        break;
      }
      if (c != u'\\') {
        const size_t run = p;
        while (p < n && s[p] != q && s[p] != u'\\') ++p;
        b.Append(Wide(s + run, p - run, wide));
        continue;
      }
      ++p;
      if (p >= n) break;
      switch (s[p]) {
        case u'"':
        case u'\\':
        case u'/':
        case u'\'': b.Append(static_cast<char16_t>(s[p++])); break;
        case u'b': b.Append(u'\b'), ++p; break;
        case u'f': b.Append(u'\f'), ++p; break;
        case u'n': b.Append(u'\n'), ++p; break;
        case u'r': b.Append(u'\r'), ++p; break;
        case u't': b.Append(u'\t'), ++p; break;
        case u'u': ++p, ReadUnicodeEscape(b); break;
        default: break;  // the character after the backslash is read as it is
      }
    }
    return Value(b.View(), arena);
  }

  // The first index from i on that holds q or a backslash, or where fewer than a
  // block's worth of units are left; a block of 16 bytes at a time.
  size_t SkipPlain(size_t i, Unit q) const noexcept {
#if defined(__SSE2__)
    constexpr size_t kBlock = 16 / sizeof(Unit);
    if constexpr (kWide) {
      const __m128i quote = _mm_set1_epi16(static_cast<short>(q)), slash = _mm_set1_epi16('\\');
      for (; i + kBlock <= n; i += kBlock) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int hit = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, slash)));
        if (hit) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hit))) / 2;
      }
    } else {
      const __m128i quote = _mm_set1_epi8(static_cast<char>(q)), slash = _mm_set1_epi8('\\');
      for (; i + kBlock <= n; i += kBlock) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int hit = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)));
        if (hit) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hit)));
      }
    }
#endif
    (void)q;
    return i;
  }

  // After "\u": the leading hexadecimal digits of the next four UTF-16 code units
  // (blanks among them passed over) give one code unit, and the four are skipped.
  void ReadUnicodeEscape(cStringBuilder& b) {
    unsigned code = 0;
    if constexpr (kWide) {
      for (size_t i = p; i < p + 4 && i < n; ++i) {
        const char16_t h = s[i];
        if (h == u' ' || h == u'\t' || h == u'\n') continue;
        const int v = HexDigit(h);
        if (v < 0) break;
        code = code * 16 + v;
      }
      b.Append(static_cast<char16_t>(code));
      p += 4;
    } else {
      bool digits = true;
      char16_t split = 0;  // the low half of a pair whose high half ended the four
      for (size_t units = 0; units < 4 && p < n;) {
        if (s[p] < 0x80) {
          const unsigned h = s[p++];
          ++units;
          if (!digits || h == u' ' || h == u'\t' || h == u'\n') continue;
          const int v = HexDigit(h);
          if (v < 0)
            digits = false;
          else
            code = code * 16 + v;
          continue;
        }
        digits = false;
        const Utf8Char ch = DecodeUtf8(s + p, s + n);
        p += ch.bytes;
        units += ch.units;
        if (units > 4) split = ch.unit[1];
      }
      b.Append(static_cast<char16_t>(code));
      if (split) b.Append(split);
    }
  }

  // Digits from p while the number has fewer than 19, eight units at a time (UTF-16
  // narrowed to bytes first): the leading digits of each eight are taken together,
  // however many there are. Returns how many.
  size_t ReadDigits(uint64_t& mantissa, size_t digits) noexcept {
    const size_t first = digits;
    while (p + 8 <= n && digits < 19) {
      const uint64_t word = EightUnits(s + p);
      const uint64_t other = NonDigits(word);
      size_t k = other ? static_cast<size_t>(__builtin_ctzll(other)) / 8 : 8;
      if (k > 19 - digits) k = 19 - digits;
      if (k == 0) return digits - first;
      mantissa = mantissa * kPow10[k] + LeadingDigitValue(word, k);
      p += k;
      digits += k;
      if (k < 8) return digits - first;
    }
    for (; p < n && IsDigit(s[p]) && digits < 19; ++p, ++digits) mantissa = mantissa * 10 + (s[p] - u'0');
    return digits - first;
  }

  // Eight units as the bytes of a word: UTF-16 units above 0xFF become bytes that are
  // not digits either (0 or 0xFF).
  static uint64_t EightUnits(const Unit* a) noexcept {
    uint64_t word = 0;
    if constexpr (!kWide) {
      std::memcpy(&word, a, sizeof word);
    } else {
#if defined(__SSE2__)
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
      word = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(v, v)));
#else
      for (size_t i = 0; i < 8; ++i) word |= uint64_t{a[i] > 0xFF ? 0xFFu : a[i]} << (8 * i);
#endif
    }
    return word;
  }

  // Non-zero in each byte of the word that is not "0".."9", exact up to the first one.
  static constexpr uint64_t NonDigits(uint64_t word) noexcept {
    return ((word & 0xF0F0F0F0F0F0F0F0ull) |
            (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
           0x3333333333333333ull;
  }

  // The number the first k (1 <= k <= 8) digits of the word make: the others are
  // shifted out and "0"s come in ahead of the digits.
  static constexpr uint64_t LeadingDigitValue(uint64_t word, size_t k) noexcept {
    if (k < 8) {
      const size_t shift = 8 * (8 - k);
      word = (word << shift) | (0x3030303030303030ull >> (64 - shift));
    }
    return EightDigitValue(word);
  }

  Value ReadNumber() {
    SkipBlanks();
    return ReadNumberHere();
  }

  // ReadNumber with the blanks before it passed.
  [[gnu::noinline]] Value ReadNumberHere() {
    const size_t start = p;
    // One pass over the usual shape, -digits[.digits][e[+-]digits], with at most 18
    // digits; anything else takes the general path over the whole token.
    size_t digits = 0, fraction = 0;
    uint64_t mantissa = 0;
    int32_t exponent = 0;
    bool isDouble = false;
    const bool negative = p < n && s[p] == u'-';
    if (negative) ++p;
    // The whole part is mostly short: its first digits one at a time.
    for (; digits < 3 && p < n && IsDigit(s[p]); ++p, ++digits) mantissa = mantissa * 10 + (s[p] - u'0');
    if (digits == 3) digits += ReadDigits(mantissa, digits);
    if (p < n && s[p] == u'.') {
      isDouble = true;
      ++p;
      fraction = ReadDigits(mantissa, digits);
      digits += fraction;
    }
    if (digits > 0 && p < n && (s[p] == u'e' || s[p] == u'E')) {
      isDouble = true;
      ++p;
      const bool expNegative = p < n && s[p] == u'-';
      if (p < n && (s[p] == u'+' || s[p] == u'-')) ++p;
      size_t expDigits = 0;
      for (; p < n && IsDigit(s[p]) && expDigits < 6; ++p, ++expDigits)
        exponent = exponent * 10 + (s[p] - u'0');
      if (expDigits == 0) digits = 0;
      if (expNegative) exponent = -exponent;
    }
    if (p < n && !IsNumberChar(s[p]) && digits > 0 && digits <= 18) {
      if (!isDouble) {
        if (mantissa > (uint64_t{1} << 31) || (mantissa == uint64_t{1} << 31 && !negative))
          return Raise(Failure::Overflow);
        return Value(static_cast<int32_t>(negative ? -static_cast<int64_t>(mantissa)
                                                   : static_cast<int64_t>(mantissa)));
      }
      double d = 0;
      if (DecimalToDouble(mantissa, exponent - static_cast<int32_t>(fraction), d))
        return Value(negative ? -d : d);
    }
    p = start;
    while (p < n && IsNumberChar(s[p])) ++p;
    if (p >= n) return Value();  // the text ended inside the number: nothing converts
    return ConvertNumber(s + start, p - start);
  }

  // An optional sign, digits with an optional ".", an optional exponent; at least one
  // mantissa digit. Checked while narrowing the token for from_chars.
  Value ConvertNumber(const Unit* t, size_t size) {
    char small[64];
    char* out = small;
    if (size >= sizeof small) {
      number.resize(size);
      out = number.data();
    }
    size_t i = 0, j = 0;
    bool negative = false;
    if (i < size && (t[i] == u'+' || t[i] == u'-')) {
      negative = t[i++] == u'-';
      if (negative) out[j++] = '-';
    }
    uint64_t whole = 0;  // the integer's magnitude, saturated above 2^32
    size_t digits = 0;
    bool point = false;
    for (; i < size; ++i) {
      const unsigned c = t[i];
      if (IsDigit(c)) {
        ++digits;
        out[j++] = static_cast<char>(c);
        whole = whole > (uint64_t{1} << 32) ? whole : whole * 10 + (c - u'0');
      } else if (c == u'.' && !point) {
        point = true;
        out[j++] = '.';
      } else {
        break;
      }
    }
    if (digits == 0) return Raise(Failure::TypeMismatch);
    bool exponent = false;
    if (i < size) {
      if (t[i] != u'e' && t[i] != u'E') return Raise(Failure::TypeMismatch);
      exponent = true;
      out[j++] = 'e';
      ++i;
      if (i < size && (t[i] == u'+' || t[i] == u'-')) out[j++] = static_cast<char>(t[i++]);
      if (i == size) return Raise(Failure::TypeMismatch);
      for (; i < size; ++i) {
        if (!IsDigit(t[i])) return Raise(Failure::TypeMismatch);
        out[j++] = static_cast<char>(t[i]);
      }
    }
    if (!point && !exponent) {
      if (whole > (uint64_t{1} << 31) || (whole == uint64_t{1} << 31 && !negative))
        return Raise(Failure::Overflow);
      return Value(
          static_cast<int32_t>(negative ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole)));
    }
    double d = 0;
    const auto r = std::from_chars(out, out + j, d);
    if (r.ec == std::errc::result_out_of_range) {
      if (TooLarge(std::string_view(out, j))) return Raise(Failure::Overflow);
      return Value(negative ? -0.0 : 0.0);  // below the smallest double: reads as zero
    }
    return Value(d);
  }

  // For a number from_chars found out of range: too large rather than too small.
  static bool TooLarge(std::string_view t) {
    int64_t lead = 0;  // decimal exponent of the first non-zero digit, plus one
    bool nonZero = false, point = false;
    size_t i = 0;
    for (; i < t.size() && t[i] != 'e'; ++i) {
      if (t[i] == '.') {
        point = true;
      } else if (t[i] >= '1' && t[i] <= '9' && !nonZero) {
        nonZero = true;
        if (!point) ++lead;
      } else if (t[i] >= '0' && t[i] <= '9') {
        if (nonZero && !point) ++lead;
        if (!nonZero && point) --lead;
      }
    }
    if (!nonZero) return false;
    int64_t exp = 0;
    bool expNegative = false;
    for (++i; i < t.size(); ++i) {
      if (t[i] == '-')
        expNegative = true;
      else if (t[i] >= '0' && t[i] <= '9' && exp < 1'000'000'000)
        exp = exp * 10 + (t[i] - '0');
    }
    return lead + (expNegative ? -exp : exp) > 0;
  }

  Value ReadBoolean() {
    SkipBlanks();
    if (AtWord("true")) {
      p += 4;
      return Value(true);
    }
    if (AtWord("false")) {
      p += 5;
      return Value(false);
    }
    RecordRest({u"Invalid Boolean at position ", Position(p).View(), u" : "}, SIZE_MAX);
    return Value(false);
  }

  Value ReadNull() {
    SkipBlanks();
    if (AtWord("null")) {
      p += 4;
      return Value::Null();
    }
    RecordRest({u"Invalid null value at position ", Position(p).View(), u" : "}, SIZE_MAX);
    return Value();
  }
};

using Narrow = Parser<unsigned char>;
static_assert(Narrow::NonDigits(0x3837363534333231ull) == 0);
static_assert(__builtin_ctzll(Narrow::NonDigits(0x38373635342F3231ull)) / 8 == 2 &&
              __builtin_ctzll(Narrow::NonDigits(0x3837363534333A31ull)) / 8 == 1);
static_assert(Narrow::LeadingDigitValue(0x2C37363534333231ull, 7) == 1234567 &&
              Narrow::LeadingDigitValue(0x3837363534333231ull, 8) == 12345678);

template <class Unit>
Value ParseUnits(const Unit* text, size_t size) {
  ClearLastParseError();
  return RaiseOutOfMemory([&] {
    Parser<Unit> parser(text, size, 0);
    parser.SkipBlanks();
    if (parser.At(u'{')) return Value(parser.ReadObject());
    if (parser.At(u'[')) return Value(parser.ReadArray());
    g_error = u"Invalid JSON";
    g_messages.assign(1, {0, static_cast<uint32_t>(g_error.size()), parser.Units(parser.p) + 1});
    return Value::Nothing();
  });
}

}  // namespace

Value ParseJson(std::u16string_view text) {
  return ParseUnits(text.data(), text.size());
}

Value ParseJsonUtf8(std::string_view bytes) {
  return ParseUnits(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

const std::u16string& LastParseError() noexcept {
  return g_error;
}

std::span<const ParseMessage> LastParseMessages() noexcept {
  return g_messages;
}

void ClearLastParseError() noexcept {
  if (g_error.capacity() > 4096) {
    std::u16string().swap(g_error);  // gives a large text back without allocating
    std::vector<ParseMessage>().swap(g_messages);
  } else {
    g_error.clear();
    g_messages.clear();
  }
}

namespace jsonreaders {

namespace {

// Runs one reader from a 1-based position and moves the position past what it read;
// over bytes, with the count of units and the next place to tell taken from progress.
template <class Unit, class F>
auto Run(const Unit* text, size_t size, int32_t& position, F&& read,
         jsonreaders::ReadProgress* progress = nullptr) {
  if (position < 1) throw RuntimeError(err::InvalidProcedureCall);
  Parser<Unit> parser(text, size, static_cast<size_t>(position) - 1);
  if (progress) {
    parser.progress = progress;
    parser.unitsAt = progress->counted;
    parser.unitsBefore = progress->units;
    parser.consumeAt = AddCapped(progress->told, progress->step);
  }
  auto result = RaiseOutOfMemory([&] { return read(parser); });
  if (progress) progress->counted = parser.unitsAt, progress->units = parser.unitsBefore;
  const Failure failure = parser.failure;
  position = parser.p >= static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(parser.p + 1);
  if (failure != Failure::None)
    throw RuntimeError(FailureNumber(failure),
                       std::string(Describe(failure).begin(), Describe(failure).end()));
  return result;
}

template <class F>
auto Run(std::u16string_view text, int32_t& position, F&& read) {
  return Run(text.data(), text.size(), position, read);
}

template <class F>
auto Run(std::string_view bytes, int32_t& position, F&& read, ReadProgress* progress = nullptr) {
  return Run(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), position, read, progress);
}

}  // namespace

void SkipBlanks(std::u16string_view text, int32_t& position) {
  Run(text, position, [](Parser<char16_t>& p) {
    p.SkipBlanks();
    return 0;
  });
}
Value ReadValue(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser<char16_t>& p) { return p.ReadValue(); });
}
Ref<Dictionary> ReadObject(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser<char16_t>& p) { return p.ReadObject(); });
}
Ref<Collection> ReadArray(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser<char16_t>& p) { return p.ReadArray(); });
}
std::u16string ReadKey(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser<char16_t>& p) { return std::u16string(p.ReadKey().AsText()); });
}
std::u16string ReadString(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser<char16_t>& p) { return std::u16string(p.ReadString().AsText()); });
}
Value ReadNumber(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser<char16_t>& p) { return p.ReadNumber(); });
}
Value ReadBoolean(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser<char16_t>& p) { return p.ReadBoolean(); });
}
Value ReadNull(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser<char16_t>& p) { return p.ReadNull(); });
}

void SkipBlanks(std::string_view bytes, int32_t& position) {
  Run(bytes, position, [](Parser<unsigned char>& p) {
    p.SkipBlanks();
    return 0;
  });
}
Ref<Dictionary> ReadObject(std::string_view bytes, int32_t& position, ReadProgress* progress) {
  return Run(
      bytes, position, [](Parser<unsigned char>& p) { return p.ReadObject(); }, progress);
}
Ref<Collection> ReadArray(std::string_view bytes, int32_t& position, ReadProgress* progress) {
  return Run(
      bytes, position, [](Parser<unsigned char>& p) { return p.ReadArray(); }, progress);
}
void ReadArray(std::string_view bytes, int32_t& position, const std::function<void(Value&&, int32_t)>& each,
               ReadProgress* progress) {
  auto read = [&each](Parser<unsigned char>& p) {
    p.outer = &each;
    p.ReadArray();
    return 0;
  };
  Run(bytes, position, read, progress);
}

}  // namespace jsonreaders

}  // namespace vessa
