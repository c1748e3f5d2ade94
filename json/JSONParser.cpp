// The lenient JSON parser: ParseJson, the module-wide error text and the readers.
// Reads straight from the UTF-16 text with an index; failures that the readers "raise"
// travel as a status field, so no exception is thrown while parsing.
#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "json/TreeArena.h"
#include "json/detail/DecimalToDouble.h"
#include "json/detail/ErrorText.h"
#include "json/detail/Scan.h"
#include "json/detail/TakingStack.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"
#include "text/cStringBuilder.h"

namespace vessa {

namespace {

using namespace json_detail;

constexpr bool IsNumberChar(unsigned c) noexcept {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

constexpr bool IsDigit(unsigned c) noexcept {
  return c >= u'0' && c <= u'9';
}

constexpr size_t AddCapped(size_t a, size_t b) noexcept {
  return b < SIZE_MAX - a ? a + b : SIZE_MAX;
}

// The character a backslash and c stand for in a string, for every escape but \u; -1
// for any other c, which is then read as it is.
constexpr int SimpleEscape(unsigned c) noexcept {
  switch (c) {
    case u'"':
    case u'\\':
    case u'/':
    case u'\'': return static_cast<int>(c);
    case u'b': return '\b';
    case u'f': return '\f';
    case u'n': return '\n';
    case u'r': return '\r';
    case u't': return '\t';
    default: return -1;
  }
}

int HexDigit(unsigned c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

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
  std::string unescaped;                   // UTF-8: a string with escapes, as bytes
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
      const bool counts = progress->consumedCounts && progress->consumed;
      if (!counts) CountUnitsTo(p);
      progress->told = p;
      consumeAt = AddCapped(p, progress->step);
      if (progress->consumed)
        progress->consumed(p >= static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(p + 1));
      if (counts) unitsAt = progress->counted, unitsBefore = progress->units;
    }
  }

  // The pieces as UTF-16: UTF-16 text as it is, UTF-8 converted into `into`.
  std::u16string_view Wide(const Unit* a, size_t len, std::u16string& into) {
    if constexpr (kWide) {
      return {a, len};
    } else {
      // Room for len units, and for the 16 of a block (the key's own text may be short).
      if (into.size() < len || into.size() < 16) into.resize(len < 64 ? 64 : len);
      // Keys and short strings are mostly ASCII: widen them here rather than call out,
      // as one block where the text has 16 bytes from a.
      if (len <= 16 && (static_cast<size_t>(s + n - a) >= 16 ? WidenAscii(a, len, into.data())
                                                             : WidenAsciiBytes(a, len, into.data())))
        return {into.data(), len};
      return {into.data(), Utf8ToUtf16(reinterpret_cast<const char*>(a), len, into.data())};
    }
  }

  // A string without escapes. UTF-8 long enough to give more than the inline units
  // (three bytes give at least one unit) is kept as its bytes, converted when asked.
  Value Text(const Unit* a, size_t len) {
    if constexpr (!kWide)
      if (len > kUtf8Kept) return Value::FromUtf8({reinterpret_cast<const char*>(a), len}, arena);
    return Value(Wide(a, len, wide), arena);
  }
  static constexpr size_t kUtf8Kept = 21;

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

  [[gnu::always_inline]] void SkipBlanks() noexcept {
    if (p < n && !MaySkip(s[p])) return;
    SkipBlanksSlow();
  }

  [[gnu::noinline]] void SkipBlanksSlow() noexcept { p = SkipBlanksFrom(s, n, p); }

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
        return ReadObjectHere();
      case u'[':
        if (depth >= kMaxJsonDepth) return Raise(Failure::TooDeep);
        return ReadArrayHere();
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
    return Ref<Dictionary>(ReadObjectHere().AsDictionary());
  }

  // ReadObject at its "{"; an empty object is left to be made when it is first needed.
  Value ReadObjectHere() {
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
    --depth;
    if (d) return Value(std::move(d));
    if (members.size() == base) return Value::UnmadeDictionary();
    return Value(TakeMembers(base));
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
    return Ref<Collection>(ReadArrayHere().AsCollection());
  }

  // ReadArray at its "["; an empty array is left to be made when it is first needed.
  Value ReadArrayHere() {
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
    --depth;
    if (stack.size() == base) return Value::UnmadeCollection();
    Ref<Collection> c = Collection::FromValues(stack.data() + base, stack.data() + stack.size(), arena);
    stack.Forget(base);
    return Value(std::move(c));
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

  // Equality by memcmp: char_traits<char16_t> compares unit by unit, in order.
  static bool SameUnits(std::u16string_view a, std::u16string_view b) noexcept {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
  }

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
    if (!slot.IsText() || !SameUnits(slot.AsText(), k)) slot = Value(k, arena);
    return slot;
  }
  static constexpr size_t kKeyCacheSize = 512;

  Value ReadKey() {
    SkipBlanks();
    return ReadKeyHere();
  }

  // ReadKey with the blanks before it passed.
  Value ReadKeyHere() {
    // The usual "name": read straight from the text.
    if (At(u'"')) {
      const size_t q = KeyRunEnd(s, n, p + 1);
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
          p = KeyRunEnd(s, n, p + 1);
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

  // The end of a string's run of plain units from i: the next q or backslash, or n.
  size_t RunEnd(size_t i, Unit q) const noexcept {
    i = SkipPlain(s, n, i, q);
    while (i < n && s[i] != q && s[i] != u'\\') ++i;
    return i;
  }

  // ReadString with the blanks before it passed.
  Value ReadStringHere() {
    if (p >= n) return Value(u"");
    const Unit q = s[p++];
    const size_t start = p;
    // Most strings hold no escape: take them straight from the text.
    p = SkipPlain(s, n, p, q);
    for (; p < n; ++p) {
      if (s[p] == q) {
        Value v = Text(s + start, p - start);
        ++p;
        return v;
      }
      if (s[p] == u'\\') break;
    }
    if (p >= n) return Text(s + start, n - start);
    if constexpr (!kWide) {
      const size_t first = p;
      if (Value v; UnescapeBytes(start, q, v)) return v;
      p = first;
    }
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
        p = RunEnd(p, q);
        b.Append(Wide(s + run, p - run, wide));
        continue;
      }
      ++p;
      if (p >= n) break;
      if (s[p] == u'u') {
        ++p;
        ReadUnicodeEscape(b);
      } else if (const int e = SimpleEscape(s[p]); e >= 0) {
        b.Append(static_cast<char16_t>(e));
        ++p;
      }
    }
    return Value(b.View(), arena);
  }

  // UTF-8, at the first backslash of the string from start: the string unescaped into
  // bytes and kept as they are (converted at once when short). False, with p anywhere,
  // for one whose escapes do not all give whole characters (half of a pair alone, or
  // four units that are not all ASCII), which is read as UTF-16 instead.
  bool UnescapeBytes(size_t start, Unit q, Value& v) {
    unescaped.assign(reinterpret_cast<const char*>(s + start), p - start);
    while (p < n) {
      const Unit c = s[p];
      if (c == q) {
        ++p;
        break;
      }
      if (c != u'\\') {
        const size_t run = p;
        p = RunEnd(p, q);
        unescaped.append(reinterpret_cast<const char*>(s + run), p - run);
        continue;
      }
      ++p;
      if (p >= n) break;
      if (const int e = SimpleEscape(s[p]); e >= 0) {
        unescaped.push_back(static_cast<char>(e));
        ++p;
        continue;
      }
      switch (s[p]) {
        case u'u': {
          char32_t code = EscapedUnit(p + 1);
          if (code >= 0xD800 && code <= 0xDFFF) {
            const bool low = code < 0xDC00 && p + 6 < n && s[p + 5] == u'\\' && s[p + 6] == u'u' &&
                             EscapedUnit(p + 7) - 0xDC00u < 0x400u;
            if (!low) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (EscapedUnit(p + 7) - 0xDC00);
            p += 6;
          }
          if (code > 0x10FFFF) return false;
          AppendUtf8(code);
          p += 5;
          break;
        }
        default:  // the character after the backslash is read as it is
          // The backslash parts the bytes around it, which must not join into one
          // character here: only ASCII may follow it.
          if (s[p] >= 0x80) return false;
      }
    }
    const size_t len = unescaped.size();
    if (len > kUtf8Kept) {
      v = Value::FromUtf8(unescaped, arena);
    } else {
      if (wide.size() < len) wide.resize(64);
      v = Value(std::u16string_view(wide.data(), Utf8ToUtf16(unescaped.data(), len, wide.data())), arena);
    }
    return true;
  }

  // The code unit of the four ASCII units of a \u escape from i, read as
  // ReadUnicodeEscape reads them; past U+10FFFF when the four are not all there or
  // not all ASCII.
  char32_t EscapedUnit(size_t i) const noexcept {
    if (i > n || n - i < 4 || ((s[i] | s[i + 1] | s[i + 2] | s[i + 3]) & 0x80)) return 0x110000;
    unsigned code = 0;
    for (size_t k = i; k < i + 4; ++k) {
      if (s[k] == u' ' || s[k] == u'\t' || s[k] == u'\n') continue;
      const int d = HexDigit(s[k]);
      if (d < 0) break;
      code = code * 16 + d;
    }
    return code;
  }

  void AppendUtf8(char32_t c) {
    char b[4];
    size_t k;
    if (c < 0x80) {
      b[0] = static_cast<char>(c), k = 1;
    } else if (c < 0x800) {
      b[0] = static_cast<char>(0xC0 | c >> 6), b[1] = static_cast<char>(0x80 | (c & 0x3F)), k = 2;
    } else if (c < 0x10000) {
      b[0] = static_cast<char>(0xE0 | c >> 12), b[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      b[2] = static_cast<char>(0x80 | (c & 0x3F)), k = 3;
    } else {
      b[0] = static_cast<char>(0xF0 | c >> 18), b[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
      b[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F)), b[3] = static_cast<char>(0x80 | (c & 0x3F)), k = 4;
    }
    unescaped.append(b, k);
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
  template <bool kRoom = false>
  size_t ReadDigits(uint64_t& mantissa, size_t digits) noexcept {
    const size_t first = digits;
    while ((kRoom || p + 8 <= n) && digits < 19) {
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

  Value ReadNumber() {
    SkipBlanks();
    return ReadNumberHere();
  }

  // ReadNumber with the blanks before it passed.
  [[gnu::noinline]] Value ReadNumberHere() {
    return p + kNumberRoom <= n ? ReadNumberFrom<true>() : ReadNumberFrom<false>();
  }

  // The most the usual shape reads from its start: a sign, 19 digits and a point, 8 units
  // of the last word, or an exponent of up to six digits and the unit after it.
  static constexpr size_t kNumberRoom = 32;

  // With kRoom, the text has kNumberRoom units from p, so the usual shape's reading checks
  // no end.
  template <bool kRoom>
  Value ReadNumberFrom() {
    const size_t start = p;
    // One pass over the usual shape, -digits[.digits][e[+-]digits], with at most 18
    // digits; anything else takes the general path over the whole token.
    size_t digits = 0, fraction = 0;
    uint64_t mantissa = 0;
    int32_t exponent = 0;
    bool isDouble = false;
    const bool negative = (kRoom || p < n) && s[p] == u'-';
    if (negative) ++p;
    // The whole part is mostly short: its first digits one at a time.
    for (; digits < 3 && (kRoom || p < n) && IsDigit(s[p]); ++p, ++digits)
      mantissa = mantissa * 10 + (s[p] - u'0');
    if (digits == 3) digits += ReadDigits<kRoom>(mantissa, digits);
    if ((kRoom || p < n) && s[p] == u'.') {
      isDouble = true;
      ++p;
      fraction = ReadDigits<kRoom>(mantissa, digits);
      digits += fraction;
    }
    if (digits > 0 && (kRoom || p < n) && (s[p] == u'e' || s[p] == u'E')) {
      isDouble = true;
      ++p;
      const bool expNegative = (kRoom || p < n) && s[p] == u'-';
      if ((kRoom || p < n) && (s[p] == u'+' || s[p] == u'-')) ++p;
      size_t expDigits = 0;
      for (; (kRoom || p < n) && IsDigit(s[p]) && expDigits < 6; ++p, ++expDigits)
        exponent = exponent * 10 + (s[p] - u'0');
      if (expDigits == 0) digits = 0;
      if (expNegative) exponent = -exponent;
    }
    if ((kRoom || p < n) && !IsNumberChar(s[p]) && digits > 0 && digits <= 18) {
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

template <class Unit>
Value ParseUnits(const Unit* text, size_t size) {
  ClearLastParseError();
  return RaiseOutOfMemory([&] {
    Parser<Unit> parser(text, size, 0);
    parser.SkipBlanks();
    if (parser.At(u'{')) return parser.ReadObjectHere();
    if (parser.At(u'[')) return parser.ReadArrayHere();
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

std::size_t SkipJsonBlanks(std::u16string_view text, std::size_t from) noexcept {
  return SkipBlanksFrom(text.data(), text.size(), from);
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
