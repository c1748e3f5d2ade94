// The JSON serializer: ToJsonText, WriteArrayDimension and the two text escapers.
// One output buffer per call; nested values are written into it in place, which gives
// the same text as writing each nested value on its own and appending it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/JSON.h"
#include "json/NumberText.h"
#include "text/Hex.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {

namespace {

// The shared digits, indexed by hand: the four loads and one store this gives are the
// hot loop's fastest form, which WriteHex's loop misses by a register (1% more
// instructions on text full of escapes).
constexpr auto& kHex = kHexDigits<char16_t>[static_cast<std::size_t>(HexCase::Upper)];

// What EscapeJsonText writes after a backslash for each code below 128; 1 for a
// character written as it is, 0 for the \u form.
constexpr auto kJsonEscape = [] {
  struct Table {
    char16_t e[128] = {};
  } t;
  for (int c = 32; c <= 126; ++c) t.e[c] = 1;
  t.e[int{'"'}] = u'"';
  t.e[int{'\\'}] = u'\\';
  t.e[int{'/'}] = u'/';
  t.e[int{'\b'}] = u'b';
  t.e[int{'\f'}] = u'f';
  t.e[int{'\n'}] = u'n';
  t.e[int{'\r'}] = u'r';
  t.e[int{'\t'}] = u't';
  return t;
}();

// The same for EscapeRecordText (codes up to 127 are plain).
constexpr auto kRecordEscape = [] {
  struct Table {
    char16_t e[128] = {};
  } t;
  for (int c = 32; c <= 127; ++c) t.e[c] = 1;
  t.e[int{'"'}] = u'"';
  t.e[int{'\''}] = u'\'';
  t.e[int{'\\'}] = u'\\';
  t.e[int{'{'}] = 0;
  t.e[int{'}'}] = 0;
  t.e[int{'\b'}] = u'b';
  t.e[int{'\f'}] = u'f';
  t.e[int{'\n'}] = u'n';
  t.e[int{'\r'}] = u'r';
  t.e[int{'\t'}] = u't';
  return t;
}();

// Each byte's two hex digits, the first in the low byte.
constexpr auto kHexPairs = [] {
  struct Table {
    uint16_t pair[256] = {};
  } t;
  for (unsigned b = 0; b < 256; ++b) t.pair[b] = static_cast<uint16_t>(kHex[b >> 4] | kHex[b & 15] << 8);
  return t;
}();

// The room Escape needs past the six units per input unit: two, for its 8-byte stores.
constexpr size_t kEscapeSlack = 2;

// Writes one UTF-16 code unit as \uXXXX into out, which has room for 6 units and
// kEscapeSlack more.
template <class Out>
[[gnu::always_inline]] inline Out* EscapeHex(char16_t c, Out* out) noexcept {
  if constexpr (sizeof(Out) == 1 && std::endian::native == std::endian::little) {
    // Into bytes, one 8-byte store of "\u", four digits and two units that what follows
    // overwrites.
    const uint64_t word = uint64_t{'\\'} | uint64_t{'u'} << 8 | uint64_t{kHexPairs.pair[c >> 8]} << 16 |
                          uint64_t{kHexPairs.pair[c & 255]} << 32;
    std::memcpy(out, &word, 8);
  } else {
    out[0] = u'\\';
    out[1] = u'u';
    out[2] = kHex[c >> 12];
    out[3] = kHex[(c >> 8) & 15];
    out[4] = kHex[(c >> 4) & 15];
    out[5] = kHex[c & 15];
  }
  return out + 6;
}

// Escapes one UTF-16 code unit into out, which has room as for EscapeHex. Every unit
// written is ASCII, so out may be UTF-8 as well as UTF-16.
template <const auto& Table, class Out>
[[gnu::always_inline]] inline Out* EscapeUnit(char16_t c, Out* out) noexcept {
  const char16_t e = c < 128 ? Table.e[c] : 0;
  if (e == 1) {
    *out++ = c;
  } else if (e) {
    *out++ = u'\\';
    *out++ = e;
  } else {
    out = EscapeHex(c, out);
  }
  return out;
}

#if defined(__SSE2__)
// Into bytes: the leading units of the eight at p that are 0x80 or above (at least the
// first), each as a \u form; p and out move past them. Room as for EscapeUnit.
inline char* EscapeWideRun(const char16_t*& p, char* out) noexcept {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i wide =
      _mm_cmpgt_epi16(_mm_xor_si128(u, _mm_set1_epi16(-0x8000)), _mm_set1_epi16(0x7F - 0x8000));
  const unsigned narrow = ~static_cast<unsigned>(_mm_movemask_epi8(wide)) | 0x10000;
  const unsigned count = static_cast<unsigned>(__builtin_ctz(narrow)) / 2;
  // Each unit's four digits in the order they are written: the nibbles as bytes...
  const __m128i f = _mm_set1_epi16(15);
  const __m128i first =
      _mm_or_si128(_mm_srli_epi16(u, 12), _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(u, 8), f), 8));
  const __m128i second =
      _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 4), f), _mm_slli_epi16(_mm_and_si128(u, f), 8));
  __m128i lo = _mm_unpacklo_epi16(first, second), hi = _mm_unpackhi_epi16(first, second);
  // ...then as hex digits: '0' on, seven more past 9.
  const __m128i nine = _mm_set1_epi8(9), zero = _mm_set1_epi8('0'), seven = _mm_set1_epi8(7);
  lo = _mm_add_epi8(_mm_add_epi8(lo, zero), _mm_and_si128(_mm_cmpgt_epi8(lo, nine), seven));
  hi = _mm_add_epi8(_mm_add_epi8(hi, zero), _mm_and_si128(_mm_cmpgt_epi8(hi, nine), seven));
  alignas(16) uint32_t digits[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(digits), lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(digits + 4), hi);
  for (unsigned i = 0; i < count; ++i) {
    const uint64_t word = uint64_t{'\\'} | uint64_t{'u'} << 8 | uint64_t{digits[i]} << 16;
    std::memcpy(out, &word, 8);
    out += 6;
  }
  p += count;
  return out;
}
#endif

// Escapes text into out, which has room for 6 code units per input code unit and
// kEscapeSlack more. Into bytes, runs of units above 127 take eight at a time.
template <const auto& Table, class Out>
Out* Escape(std::u16string_view text, Out* out) noexcept {
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
#if defined(__SSE2__)
    if constexpr (sizeof(Out) == 1 && std::endian::native == std::endian::little)
      if (*p >= 0x80 && end - p >= 8) {
        out = EscapeWideRun(p, out);
        continue;
      }
#endif
    out = EscapeUnit<Table>(*p++, out);
  }
  return out;
}

// Escapes UTF-8 text as Escape escapes its UTF-16 form (as Utf8ToUtf16 reads it: a
// pair for a character above U+FFFF, U+FFFD for each maximal bad subsequence), without
// making that form. Out has room for 6 code units per input byte and kEscapeSlack more.
template <const auto& Table, class Out>
Out* EscapeUtf8(std::string_view text, Out* out) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      out = EscapeUnit<Table>(static_cast<char16_t>(c), out);
      ++p;
      continue;
    }
    // Well-formed characters of two and three bytes here; the rest and all faults the
    // general way.
    if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      out = EscapeHex(static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F)), out);
      p += 2;
      continue;
    }
    if ((c & 0xF0) == 0xE0 && end - p >= 3) {
      const unsigned b1 = p[1] ^ 0x80, b2 = p[2] ^ 0x80;
      const unsigned cp = ((c & 0x0F) << 12) | (b1 << 6) | b2;
      // Continuation bytes, not overlong, not a surrogate.
      if ((b1 | b2) < 0x40 && cp >= 0x800 && cp - 0xD800 >= 0x800) {
        out = EscapeHex(static_cast<char16_t>(cp), out);
        p += 3;
        continue;
      }
    }
    const Utf8Char ch = DecodeUtf8(p, end);
    out = EscapeUnit<Table>(ch.unit[0], out);
    if (ch.units == 2) out = EscapeUnit<Table>(ch.unit[1], out);
    p += ch.bytes;
  }
  return out;
}

template <const auto& Table>
std::u16string EscapeText(std::u16string_view text) {
  std::u16string out(text.size() * 6 + kEscapeSlack, u'\0');
  out.resize(Escape<Table>(text, out.data()) - out.data());
  return out;
}

// Writes into UTF-16 (Out = char16_t) or UTF-8 (char). Every unit of the JSON text but
// those of keys, which are written unescaped, is ASCII; keys are converted.
template <class Out>
class Writer {
 public:
  static constexpr bool kWide = std::is_same_v<Out, char16_t>;
  using Sink = std::function<void(std::string_view)>;

  /// With a sink (UTF-8 only), the text goes out in pieces of about kPiece bytes.
  explicit Writer(const Sink* sink = nullptr) : m_sink(sink) { Resize(sink ? kPiece : 256); }

  std::basic_string<Out> Take() {
    m_out.resize(m_len);
    return std::move(m_out);
  }

  // Hands the sink what is written, up to the start of the oldest array element still
  // being written: a failing element is taken back, so its text must not be out yet.
  void Flush() {
    if constexpr (!kWide) {
      const size_t n = std::min(m_len, m_held - m_sent);
      if (!m_sink || !n) return;
      (*m_sink)(std::string_view(m_out.data(), n));
      std::memmove(m_out.data(), m_out.data() + n, m_len - n);
      m_len -= n;
      m_sent += n;
    }
  }

  void Write(const Value& v, int depth) {
    switch (v.GetKind()) {
      case Value::Kind::Null: Ascii("null", 4); return;
      case Value::Kind::Empty: return;
      case Value::Kind::Bool: v.AsBool() ? Ascii("true", 4) : Ascii("false", 5); return;
      case Value::Kind::Text:
        if (v.HoldsUtf8())
          WriteText(v.Utf8Bytes());
        else
          WriteText(v.AsText());
        return;
      case Value::Kind::Int32:
      case Value::Kind::Byte:
      case Value::Kind::Int16:
      case Value::Kind::Int64: WriteInteger(v.AsInt64()); return;
      // JSON has no NaN or infinity: they are written as null, as JavaScript does.
      case Value::Kind::Double: {
        if (!std::isfinite(v.AsDouble())) return Ascii("null", 4);
        if constexpr (!kWide) {  // straight into the output
          Room(kNumberTextMax);
          m_len += FormatDouble(v.AsDouble(), m_out.data() + m_len);
          return;
        }
        char buf[kNumberTextMax];
        Ascii(buf, FormatDouble(v.AsDouble(), buf));
        return;
      }
      case Value::Kind::Single: {
        if (!std::isfinite(v.AsSingle())) return Ascii("null", 4);
        char buf[kNumberTextMax];
        Ascii(buf, FormatSingle(v.AsSingle(), buf));
        return;
      }
      case Value::Kind::Date: {
        const std::u16string text = TextForm(v);
        Room(text.size() + 2);
        Put(u'"');
        Put(text);
        Put(u'"');
        return;
      }
      case Value::Kind::Array:
        if (const ValueArray* a = v.AsArray()) {
          std::vector<int32_t> subscripts;
          WriteDimension(*a, 1, subscripts, depth);
        }
        return;
      case Value::Kind::Object: break;
    }
    if (const Dictionary* d = v.ViewDictionary()) {
      Enter(depth);
      Room(1);
      Put(u'{');
      bool first = true;
      for (const Dictionary::Entry& e : d->Entries()) {
        const std::u16string_view key = e.Key.AsText();
        Room(key.size() * (kWide ? 1 : 3) + 4);
        if (!first) Put(u',');
        first = false;
        Put(u'"');
        if constexpr (kWide)
          Put(key);
        else
          m_len += Utf16ToUtf8(key.data(), key.size(), m_out.data() + m_len);
        Put(u'"');
        Put(u':');
        Write(e.Item, depth + 1);
      }
      Room(1);
      Put(u'}');
    } else if (const Collection* c = v.ViewCollection()) {
      Enter(depth);
      Room(1);
      Put(u'[');
      bool first = true;
      for (const Value& item : *c) {
        if (!first) {
          Room(1);
          Put(u',');
        }
        first = false;
        Write(item, depth + 1);
      }
      Room(1);
      Put(u']');
    }
  }

  // Failures inside an element leave that element's text empty.
  void WriteDimension(const ValueArray& a, int32_t d, std::vector<int32_t>& subscripts, int depth) {
    if (a.Dimensions() < d) {
      if (a.Dimensions() == 0) return;
      // The element's text is held until it is whole.
      const size_t mark = m_sent + m_len, outer = m_held;
      m_held = std::min(m_held, mark);
      try {
        Write(a.Item(subscripts), depth);
      } catch (...) {
        if (IsOutOfMemory(std::current_exception())) throw;
        m_len = mark - m_sent;
      }
      m_held = outer;
      return;
    }
    if (depth >= kMaxJsonDepth) return;  // as a failing element: the empty text
    Room(1);
    Put(u'[');
    const int32_t lower = a.LBound(d), upper = a.UBound(d);
    subscripts.push_back(lower);
    for (int64_t i = lower; i <= upper; ++i) {
      if (i > lower) {
        Room(1);
        Put(u',');
      }
      subscripts.back() = static_cast<int32_t>(i);
      WriteDimension(a, d + 1, subscripts, depth + 1);
    }
    subscripts.pop_back();
    Room(1);
    Put(u']');
  }

 private:
  static void Enter(int depth) {
    if (depth >= kMaxJsonDepth) throw RuntimeError(err::OutOfStackSpace);
  }

  void WriteText(std::u16string_view text) {
    Room(text.size() * 6 + 2 + kEscapeSlack);
    Put(u'"');
    m_len = Escape<kJsonEscape>(text, m_out.data() + m_len) - m_out.data();
    Put(u'"');
  }
  // A text kept as UTF-8: escaped from its bytes.
  void WriteText(std::string_view bytes) {
    Room(bytes.size() * 6 + 2 + kEscapeSlack);
    Put(u'"');
    m_len = EscapeUtf8<kJsonEscape>(bytes, m_out.data() + m_len) - m_out.data();
    Put(u'"');
  }

  void Ascii(const char* s, int n) {
    Room(n);
    for (int i = 0; i < n; ++i) m_out[m_len + i] = static_cast<Out>(s[i]);
    m_len += n;
  }

  // Makes room for n more code units; the Put calls below write without checking.
  void Room(size_t n) {
    if (m_len + n <= m_out.size()) return;
    if (m_sink) {
      Flush();
      if (m_len + n <= m_out.size()) return;
    }
    Resize(std::max(m_out.size() * 2, m_len + n));
  }
  // Sizes m_out to n units; with C++23's resize_and_overwrite those past m_len are left
  // unwritten (not zero-filled), as they are written before they are read.
  void Resize(size_t n) {
#if defined(__cpp_lib_string_resize_and_overwrite)
    m_out.resize_and_overwrite(n, [](Out*, size_t size) { return size; });
#else
    m_out.resize(n);
#endif
  }
  // Only ASCII (and, for UTF-16, any unit).
  void Put(char16_t c) noexcept {
    m_out[m_len++] = static_cast<Out>(c);
  }
  void Put(std::u16string_view t) noexcept {
    Out* out = m_out.data() + m_len;
    if (t.size() <= 16) {  // dates and the like: a loop beats a call to memmove
      for (char16_t c : t) *out++ = static_cast<Out>(c);
    } else if constexpr (kWide) {
      t.copy(out, t.size());
    } else {
      for (char16_t c : t) *out++ = static_cast<Out>(c);
    }
    m_len += t.size();
  }

  void WriteInteger(int64_t v) {
    char16_t digits[20];
    char16_t* end = digits + 20;
    char16_t* d = end;
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      *--d = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    Room(21);
    if (v < 0) Put(u'-');
    Put(std::u16string_view(d, static_cast<size_t>(end - d)));
  }

  static constexpr size_t kPiece = 64 * 1024;

  const Sink* m_sink;
  std::basic_string<Out> m_out;  // sized ahead; m_len code units are written
  size_t m_len = 0;
  size_t m_sent = 0;         // code units the sink has had
  size_t m_held = SIZE_MAX;  // the first of them (counted with m_sent) not to go out yet
};

}  // namespace

std::u16string ToJsonText(const Value& value) {
  return RaiseOutOfMemory([&] {
    Writer<char16_t> w;
    w.Write(value, 0);
    return w.Take();
  });
}

std::string ToJsonUtf8(const Value& value) {
  return RaiseOutOfMemory([&] {
    Writer<char> w;
    w.Write(value, 0);
    return w.Take();
  });
}

void WriteJsonUtf8(const Value& value, const std::function<void(std::string_view)>& sink) {
  RaiseOutOfMemory([&] {
    Writer<char> w(&sink);
    w.Write(value, 0);
    w.Flush();
  });
}

std::u16string EscapeJsonText(std::u16string_view text) {
  return RaiseOutOfMemory([&] { return EscapeText<kJsonEscape>(text); });
}

std::u16string EscapeRecordText(std::u16string_view text) {
  return RaiseOutOfMemory([&] { return EscapeText<kRecordEscape>(text); });
}

std::u16string WriteArrayDimension(const ValueArray& array, int32_t dimension,
                                   std::span<const int32_t> subscripts) {
  return RaiseOutOfMemory([&]() -> std::u16string {
    Writer<char16_t> w;
    std::vector<int32_t> s(subscripts.begin(), subscripts.end());
    try {
      w.WriteDimension(array, dimension < 1 ? 1 : dimension, s, 0);
    } catch (...) {
      if (IsOutOfMemory(std::current_exception())) throw;
      return {};
    }
    return w.Take();
  });
}

}  // namespace vessa
