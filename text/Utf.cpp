// UTF-8 <-> UTF-16 conversion. Malformed input is replaced per maximal subpart, as
// browsers and iconv's //REPLACE-like decoders do. With SSE2, runs of ASCII go 16 and
// 32 at a time, and runs of UTF-16 that take three bytes each eight at a time.
#include "text/Utf.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__SSSE3__) || defined(__GNUC__)
#include <tmmintrin.h>
#endif
#endif

#include "text/RuntimeError.h"

namespace vessa {

#if defined(__SSE2__)
namespace {

inline void Widen(__m128i bytes, char16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}

inline __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The units to step from out to the next 16-byte boundary, 1 to 16 (16 when already there).
template <typename T>
inline size_t ToBoundary(const T* out) {
  return (16 - (reinterpret_cast<uintptr_t>(out) & 15)) / sizeof(T);
}

// For each unit of v, the high bit of its upper byte set when the unit is not ASCII.
inline unsigned NonAscii(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epu16(v, _mm_set1_epi16(0x7F80)))) & 0xAAAA;
}

// Four 32-bit lanes of three bytes each (the fourth zero) as twelve bytes in a row.
inline __m128i Compact(__m128i w) {
  // In each half the upper lane moves down a byte, behind the lower one's three...
  const __m128i halves = _mm_or_si128(_mm_and_si128(w, _mm_set1_epi64x(0xFFFFFF)),
                                      _mm_and_si128(_mm_srli_epi64(w, 8), _mm_set1_epi64x(0xFFFFFF000000)));
  // ...and the upper half two bytes, behind the lower one's six.
  const __m128i low = _mm_set_epi64x(0, 0xFFFFFFFFFFFF);
  return _mm_or_si128(_mm_and_si128(halves, low), _mm_andnot_si128(low, _mm_srli_si128(halves, 2)));
}

// The units from p on, up to eight, that each take three bytes (U+0800 to U+FFFF but
// the surrogates), at least one: writes 28 bytes at out, of which three a unit count,
// and gives the number of units.
inline size_t ThreeByteUnits(const char16_t* p, char* out) {
  const __m128i u = Load(p);
  // Unsigned comparisons, by signed ones with the top bit flipped.
  const __m128i flip = _mm_set1_epi16(-0x8000);
  const __m128i below = _mm_set1_epi16(0x0800 - 0x8000);
  const __m128i two = _mm_cmplt_epi16(_mm_xor_si128(u, flip), below);
  const __m128i surrogate =
      _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(u, _mm_set1_epi16(-0x2800)), flip), below);
  const unsigned other = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(two, surrogate))) | 0x10000;
  const __m128i cont = _mm_set1_epi16(0x80), six = _mm_set1_epi16(0x3F);
  const __m128i b0 = _mm_or_si128(_mm_srli_epi16(u, 12), _mm_set1_epi16(0xE0));
  const __m128i b1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), six), cont);
  const __m128i b2 = _mm_or_si128(_mm_and_si128(u, six), cont);
  const __m128i b01 = _mm_or_si128(b0, _mm_slli_epi16(b1, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Compact(_mm_unpacklo_epi16(b01, b2)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), Compact(_mm_unpackhi_epi16(b01, b2)));
  return static_cast<size_t>(__builtin_ctz(other)) / 2;
}

// Unsigned byte comparison a >= b, by the unsigned maximum.
inline __m128i AtLeast(__m128i a, unsigned char b) {
  return _mm_cmpeq_epi8(_mm_max_epu8(a, _mm_set1_epi8(static_cast<char>(b))), a);
}

inline __m128i Is(__m128i a, unsigned char b) {
  return _mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(b)));
}

// The 16 bytes at p, which start at a character, when well-formed up to their last
// character that ends inside them: the bytes up to the end of that one, and the UTF-16
// units they give; {0, 0} when any byte is malformed (or may be: a block is judged on
// its own bytes).
struct Counted {
  unsigned bytes, units;
};
inline Counted CountBlock(const unsigned char* p) {
  const __m128i x = Load(p);
  if (!_mm_movemask_epi8(x)) return {16, 16};
  const __m128i lead2 = AtLeast(x, 0xC0), lead3 = AtLeast(x, 0xE0), lead4 = AtLeast(x, 0xF0);
  const __m128i cont = _mm_andnot_si128(lead2, AtLeast(x, 0x80));
  // Each byte is a continuation byte exactly where a lead before it needs one...
  const __m128i wanted = _mm_or_si128(_mm_or_si128(_mm_slli_si128(lead2, 1), _mm_slli_si128(lead3, 2)),
                                      _mm_slli_si128(lead4, 3));
  __m128i bad = _mm_xor_si128(wanted, cont);
  // ...no lead is C0, C1 or F5 and above...
  bad = _mm_or_si128(bad, _mm_or_si128(AtLeast(x, 0xF5), _mm_or_si128(Is(x, 0xC0), Is(x, 0xC1))));
  // ...and the second bytes after E0, ED, F0 and F4 keep to their narrower ranges.
  const __m128i a0 = AtLeast(x, 0xA0), b90 = AtLeast(x, 0x90);
  const __m128i low = _mm_or_si128(_mm_andnot_si128(a0, _mm_slli_si128(Is(x, 0xE0), 1)),
                                   _mm_andnot_si128(b90, _mm_slli_si128(Is(x, 0xF0), 1)));
  const __m128i high = _mm_or_si128(_mm_and_si128(a0, _mm_slli_si128(Is(x, 0xED), 1)),
                                    _mm_and_si128(b90, _mm_slli_si128(Is(x, 0xF4), 1)));
  bad = _mm_or_si128(bad, _mm_or_si128(low, high));
  if (_mm_movemask_epi8(bad)) return {0, 0};
  // A unit for each byte but continuation bytes, two for a four-byte lead, summed
  // across the block...
  const __m128i each = _mm_sub_epi8(_mm_andnot_si128(cont, _mm_set1_epi8(1)), lead4);
  const __m128i sums = _mm_sad_epu8(each, _mm_setzero_si128());
  const auto units = static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  // ...less the character the block cuts, which is left for the next one.
  const unsigned l2 = static_cast<unsigned>(_mm_movemask_epi8(lead2));
  const unsigned l3 = static_cast<unsigned>(_mm_movemask_epi8(lead3));
  const unsigned l4 = static_cast<unsigned>(_mm_movemask_epi8(lead4));
  if (l2 & 0x8000) return {15, units - 1 - (l4 >> 15)};
  if (l3 & 0x4000) return {14, units - 1 - ((l4 >> 14) & 1)};
  if (l4 & 0x2000) return {13, units - 2};
  return {16, units};
}

// Which SSSE3 is there for: the runtime check, or none when the build assumes it.
#if defined(__SSSE3__)
constexpr bool kSsse3 = true;
#define VESSA_SSSE3
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
const bool kSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#define VESSA_SSSE3 [[gnu::target("ssse3")]]
#endif

#if defined(VESSA_SSSE3)
// For each set of the eight 16-bit lanes to keep (bit i for lane i), the shuffle that
// gathers them to the front, and how many they are.
struct Gather {
  alignas(16) uint8_t shuffle[256][16];
  uint8_t count[256];
};
constexpr Gather kGather = [] {
  Gather g{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    unsigned k = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if (!(keep >> lane & 1)) continue;
      g.shuffle[keep][2 * k] = static_cast<uint8_t>(2 * lane);
      g.shuffle[keep][2 * k + 1] = static_cast<uint8_t>(2 * lane + 1);
      ++k;
    }
    g.count[keep] = static_cast<uint8_t>(k);
    for (; k < 8; ++k) g.shuffle[keep][2 * k] = g.shuffle[keep][2 * k + 1] = 0x80;
  }
  return g;
}();

// The 16-bit lanes of one half of a block: the character starting at each byte, of one
// to three bytes b0, b1, b2; all ones where it is a lead of two or three bytes whose
// character is overlong or a surrogate.
struct Lanes {
  __m128i units, bad;
};
inline Lanes Decode(__m128i b0, __m128i b1, __m128i b2) {
  const __m128i six = _mm_set1_epi16(0x3F);
  const __m128i is2 = _mm_cmpgt_epi16(b0, _mm_set1_epi16(0xBF)),
                is3 = _mm_cmpgt_epi16(b0, _mm_set1_epi16(0xDF));
  const __m128i tail = _mm_and_si128(b1, six);
  const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi16(0x1F)), 6), tail);
  const __m128i three =
      _mm_or_si128(_mm_or_si128(_mm_slli_epi16(b0, 12), _mm_slli_epi16(tail, 6)), _mm_and_si128(b2, six));
  const __m128i top = _mm_and_si128(three, _mm_set1_epi16(static_cast<short>(0xF800)));
  // C0 and C1 give two-byte units below 0x80; E0 overlong ones below 0x800.
  const __m128i bad2 = _mm_andnot_si128(is3, _mm_and_si128(is2, _mm_cmplt_epi16(two, _mm_set1_epi16(0x80))));
  const __m128i bad3 =
      _mm_and_si128(is3, _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                                      _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800)))));
  const __m128i units =
      _mm_or_si128(_mm_and_si128(is3, three),
                   _mm_andnot_si128(is3, _mm_or_si128(_mm_and_si128(is2, two), _mm_andnot_si128(is2, b0))));
  return {units, _mm_or_si128(bad2, bad3)};
}

// Converts blocks of 16 bytes from p, each starting at a character and holding only
// well-formed characters of one to three bytes, while 18 bytes remain (a block reads the
// two past it, where its last character may end); stops at the first other block. Each
// block stores 16 units at out, of which those of its characters count.
VESSA_SSSE3 void WidenBlocks(const unsigned char*& p, const unsigned char* end, char16_t*& out) {
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 18) {
    const __m128i x0 = Load(p), x1 = Load(p + 1), x2 = Load(p + 2);
    const __m128i lead = AtLeast(x0, 0xC0), lead3 = AtLeast(x0, 0xE0);
    const __m128i cont0 = _mm_andnot_si128(lead, AtLeast(x0, 0x80));
    const __m128i cont1 = _mm_andnot_si128(AtLeast(x1, 0xC0), AtLeast(x1, 0x80));
    const __m128i cont2 = _mm_andnot_si128(AtLeast(x2, 0xC0), AtLeast(x2, 0x80));
    // No four-byte lead (nor F5 and above); each lead followed by its continuation
    // bytes, and each continuation byte one that a lead before it wants.
    __m128i bad = _mm_or_si128(AtLeast(x0, 0xF0), _mm_andnot_si128(cont1, lead));
    bad = _mm_or_si128(bad, _mm_andnot_si128(cont2, lead3));
    bad = _mm_or_si128(
        bad, _mm_andnot_si128(_mm_or_si128(_mm_slli_si128(lead, 1), _mm_slli_si128(lead3, 2)), cont0));
    if (_mm_movemask_epi8(bad)) return;
    const Lanes low =
        Decode(_mm_unpacklo_epi8(x0, zero), _mm_unpacklo_epi8(x1, zero), _mm_unpacklo_epi8(x2, zero));
    const Lanes high =
        Decode(_mm_unpackhi_epi8(x0, zero), _mm_unpackhi_epi8(x1, zero), _mm_unpackhi_epi8(x2, zero));
    if (_mm_movemask_epi8(_mm_or_si128(low.bad, high.bad))) return;
    const unsigned keep = ~static_cast<unsigned>(_mm_movemask_epi8(cont0));
    const unsigned keepLow = keep & 0xFF, keepHigh = keep >> 8 & 0xFF;
    const auto* const shuffle = reinterpret_cast<const __m128i*>(kGather.shuffle);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(low.units, _mm_load_si128(shuffle + keepLow)));
    out += kGather.count[keepLow];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(high.units, _mm_load_si128(shuffle + keepHigh)));
    out += kGather.count[keepHigh];
    // The last character may end one or two bytes past the block.
    const unsigned l = static_cast<unsigned>(_mm_movemask_epi8(lead)),
                   l3 = static_cast<unsigned>(_mm_movemask_epi8(lead3));
    p += 16 + (l >> 15) + (l3 >> 14 & 1) + (l3 >> 15);
  }
}
#endif

#if defined(VESSA_SSSE3)
// The UTF-8 checks of a pair of bytes, each a bit set in the look-ups of the first byte's
// high and low nibbles and of the second byte's high nibble: a fault is a bit set in all
// three. kTwoConts marks a continuation byte after another, which is a fault unless the
// byte must be a third or fourth one.
constexpr uint8_t kTooShort = 1, kTooLong = 2, kOverlong3 = 4, kTooLarge = 8, kSurrogate = 16,
                  kOverlong2 = 32, kTooLarge1000 = 64, kOverlong4 = 64, kTwoConts = 128,
                  kCarry = kTooShort | kTooLong | kTwoConts;
inline __m128i Table(uint8_t (&&t)[16]) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
}

// Counts the UTF-16 units of blocks of 16 bytes from p, which starts a character, while
// 16 bytes remain and each block is well-formed after the bytes before it; p stops at
// the start of the character the next block would have cut, or of the first block that
// is not.
VESSA_SSSE3 size_t CountWellFormed(const unsigned char*& p, const unsigned char* end) {
  const unsigned char* const start = p;
  const __m128i nibble = _mm_set1_epi8(0x0F), zero = _mm_setzero_si128();
  const __m128i firstHigh =
      Table({kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
             kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
             kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4});
  constexpr uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
  const __m128i firstLow = Table({kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                                  kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                                  kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge});
  constexpr uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
  const __m128i secondHigh =
      Table({kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
             kCont | kOverlong3 | kTooLarge1000 | kOverlong4, kCont | kOverlong3 | kTooLarge,
             kCont | kSurrogate | kTooLarge, kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
             kTooShort});
  __m128i prev = zero, sum = zero;
  size_t ascii = 0;
  for (unsigned high = 0, prevHigh = 0; end - p >= 16; prevHigh = high) {
    const __m128i x = Load(p);
    // ASCII after a block that ends in ASCII: no character runs across the two, nothing
    // to check.
    high = static_cast<unsigned>(_mm_movemask_epi8(x));
    if (!(high | (prevHigh & 0x8000))) {
      ascii += 16;
      prev = x;
      p += 16;
      continue;
    }
    const __m128i prev1 = _mm_alignr_epi8(x, prev, 15);
    const __m128i special = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(firstHigh, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                      _mm_shuffle_epi8(firstLow, _mm_and_si128(prev1, nibble))),
        _mm_shuffle_epi8(secondHigh, _mm_and_si128(_mm_srli_epi16(x, 4), nibble)));
    // Third bytes follow E0 and above two places back, fourth ones F0 and above three.
    const __m128i third =
        _mm_subs_epu8(_mm_alignr_epi8(x, prev, 14), _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m128i fourth =
        _mm_subs_epu8(_mm_alignr_epi8(x, prev, 13), _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m128i must = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_xor_si128(must, special), zero)) != 0xFFFF) break;
    // A unit for each byte but continuation bytes, two for a four-byte lead.
    const __m128i cont = _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(0xC0)));
    const __m128i lead4 = AtLeast(x, 0xF0);
    sum =
        _mm_add_epi64(sum, _mm_sad_epu8(_mm_sub_epi8(_mm_andnot_si128(cont, _mm_set1_epi8(1)), lead4), zero));
    prev = x;
    p += 16;
  }
  auto units = ascii + static_cast<size_t>(_mm_cvtsi128_si64(sum)) +
               static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
  // Back to the start of a character the blocks passed cut.
  for (size_t k = 1; k <= 3 && k <= static_cast<size_t>(p - start); ++k) {
    const unsigned c = p[-static_cast<ptrdiff_t>(k)];
    if (c < 0x80) break;
    if (c < 0xC0) continue;
    if ((c >= 0xF0 ? 4u : c >= 0xE0 ? 3u : 2u) > k) p -= k, units -= c >= 0xF0 ? 2 : 1;
    break;
  }
  return units;
}
#endif

}  // namespace
#endif

Utf8Char DecodeUtf8(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned c = *p;
  if (c < 0x80) return {1, 1, {static_cast<char16_t>(c), 0}};
  int extra;
  unsigned lo = 0x80, hi = 0xBF, cp;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2, cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3, cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {1, 1, {u'\uFFFD', 0}};
  }
  uint8_t taken = 1;
  for (int i = 0; i < extra; ++i) {
    if (p + taken == end || p[taken] < lo || p[taken] > hi) return {taken, 1, {u'\uFFFD', 0}};
    cp = (cp << 6) | (p[taken] & 0x3F);
    lo = 0x80, hi = 0xBF;
    ++taken;
  }
  if (cp < 0x10000) return {taken, 1, {static_cast<char16_t>(cp), 0}};
  cp -= 0x10000;
  return {
      taken, 2, {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))}};
}

size_t Utf8ToUtf16(const char* in, size_t n, char16_t* out) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const auto* const end = p + n;
  char16_t* const start = out;
  // Writing at most one unit per byte read, out stays at least 16 units short of the end
  // of its room while 16 bytes remain, so whole blocks are stored even where only their
  // first units are kept.
  while (p < end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
      __m128i x = Load(p);
      int high = _mm_movemask_epi8(x);
      Widen(x, out);
      if (high == 0) {
        if (end - p < 64) {
          p += 16, out += 16;
          continue;
        }
        // A long run of ASCII: on from where the stores are aligned (unaligned ones
        // that cross a cache line cost twice), 32 at a time.
        const size_t step = ToBoundary(out);
        p += step, out += step;
        while (end - p >= 32) {
          x = Load(p);
          const __m128i y = Load(p + 16);
          if (_mm_movemask_epi8(_mm_or_si128(x, y))) break;
          Widen(x, out);
          Widen(y, out + 16);
          p += 32, out += 32;
        }
        continue;
      }
      // The ASCII bytes before the first other one.
      const int ascii = __builtin_ctz(static_cast<unsigned>(high));
      p += ascii, out += ascii;
#if defined(VESSA_SSSE3)
      // Then blocks of characters of up to three bytes, as long as they come.
      if (kSsse3) {
        const unsigned char* const from = p;
        WidenBlocks(p, end, out);
        if (p != from) continue;
      }
#endif
    }
#endif
    // Then character by character (without SSE2, to the end), for at least 16 bytes
    // before the next block at an ASCII byte: text mixing short runs of ASCII and other
    // characters then does not try a block at each run.
    for ([[maybe_unused]] const unsigned char* const stop = p + 16; p < end;) {
      const unsigned c = *p;
      if (c < 0x80) {
#if defined(__SSE2__)
        if (p >= stop && end - p >= 16) break;
#endif
        *out++ = static_cast<char16_t>(c);
        ++p;
        continue;
      }
      // Characters of two and three bytes are inlined; the rest and all faults go the
      // general way.
      if ((c & 0xF0) == 0xE0 && end - p >= 3) {
        const unsigned b1 = p[1] ^ 0x80, b2 = p[2] ^ 0x80;
        const unsigned cp = ((c & 0x0F) << 12) | (b1 << 6) | b2;
        // Continuation bytes, not overlong, not a surrogate.
        if ((b1 | b2) < 0x40 && cp >= 0x800 && cp - 0xD800 >= 0x800) {
          *out++ = static_cast<char16_t>(cp);
          p += 3;
          continue;
        }
      } else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        *out++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
        continue;
      }
      const Utf8Char ch = DecodeUtf8(p, end);
      *out++ = ch.unit[0];
      if (ch.units == 2) *out++ = ch.unit[1];
      p += ch.bytes;
    }
  }
  return static_cast<size_t>(out - start);
}

size_t Utf16Length(const char* in, size_t n) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const auto* end = p + n;
  size_t units = 0;
  while (p < end) {
#if defined(__SSE2__)
    // Blocks of 16 bytes that are well-formed: with SSSE3 one after another, checked by
    // look-ups; else each from where the one before ended, checked on its own.
#if defined(VESSA_SSSE3)
    if (kSsse3)
      units += CountWellFormed(p, end);
    else
#endif
      while (end - p >= 16) {
        const Counted block = CountBlock(p);
        if (!block.bytes) break;
        p += block.bytes, units += block.units;
      }
    if (p == end) break;
    // Then, for a malformed block or the last bytes, character by character for 16
    // bytes at least.
    const unsigned char* const stop = p + 16;
#else
    const unsigned char* const stop = end;
#endif
    while (p < end && p < stop) {
      const unsigned c = *p;
      if (c < 0x80) {
        ++p, ++units;
        continue;
      }
      // Well-formed two- and three-byte characters without a call; E0 and ED, whose
      // second byte has a narrower range, and the rest by DecodeUtf8.
      if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        p += 2, ++units;
        continue;
      }
      if (c >= 0xE1 && c <= 0xEF && c != 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
          (p[2] & 0xC0) == 0x80) {
        p += 3, ++units;
        continue;
      }
      const Utf8Char ch = DecodeUtf8(p, end);
      p += ch.bytes;
      units += ch.units;
    }
  }
  return units;
}

size_t Utf16ToUtf8(const char16_t* in, size_t n, char* out) noexcept {
  const char16_t* p = in;
  const char16_t* const end = in + n;
  char* const start = out;
  // Out has room for three bytes a unit, and an ASCII block of 16 is stored whole only
  // while 16 units remain: it stays within the room.
  while (p < end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
      __m128i a = Load(p), b = Load(p + 8);
      unsigned high = NonAscii(a) | NonAscii(b) << 16;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
      if (high == 0) {
        if (end - p < 64) {
          p += 16, out += 16;
          continue;
        }
        // A long run of ASCII: on from where the stores are aligned, 32 at a time.
        const size_t step = ToBoundary(out);
        p += step, out += step;
        while (end - p >= 32) {
          a = Load(p), b = Load(p + 8);
          const __m128i c = Load(p + 16), d = Load(p + 24);
          if (NonAscii(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) break;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(c, d));
          p += 32, out += 32;
        }
        continue;
      }
      // The ASCII units before the first other one.
      const int ascii = __builtin_ctz(high) / 2;
      p += ascii, out += ascii;
    }
#endif
    // Then unit by unit for about 16 units before the next block try (without SSE2, to
    // the end).
#if defined(__SSE2__)
    const char16_t* const stop = end - p > 16 ? p + 16 : end;
#else
    const char16_t* const stop = end;
#endif
    while (p < stop) {
      unsigned cp = *p++;
      if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
        continue;
      }
      if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        out += 2;
        continue;
      }
      if (cp - 0xD800 < 0x800) {
        if (cp <= 0xDBFF && p < end && *p - 0xDC00u < 0x400) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*p++ - 0xDC00);
          out[0] = static_cast<char>(0xF0 | (cp >> 18));
          out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out[3] = static_cast<char>(0x80 | (cp & 0x3F));
          out += 4;
          continue;
        }
        cp = 0xFFFD;
      }
#if defined(__SSE2__)
      else if (end - p >= 15) {
        // Room for the block's 28 bytes: 16 units remain.
        const size_t units = ThreeByteUnits(p - 1, out);
        p += units - 1, out += 3 * units;
        continue;
      }
#endif
      out[0] = static_cast<char>(0xE0 | (cp >> 12));
      out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (cp & 0x3F));
      out += 3;
    }
  }
  return static_cast<size_t>(out - start);
}

#if defined(__cpp_lib_string_resize_and_overwrite)
// Both conversions size their result for the most the input can give (a unit a byte,
// three bytes a unit) and convert into it in place, as the conversions into a buffer
// do: neither zero-filled ahead nor copied.

std::u16string ToUtf16(std::string_view in) {
  return RaiseOutOfMemory([&] {
    std::u16string out;
    out.resize_and_overwrite(in.size(),
                             [&](char16_t* p, size_t) { return Utf8ToUtf16(in.data(), in.size(), p); });
    return out;
  });
}

std::string ToUtf8(std::u16string_view in) {
  return RaiseOutOfMemory([&] {
    std::string out;
    out.resize_and_overwrite(3 * in.size(),
                             [&](char* p, size_t) { return Utf16ToUtf8(in.data(), in.size(), p); });
    return out;
  });
}

#else
// Without resize_and_overwrite, both conversions fill their result piece by piece from a
// buffer on the stack: appending what fits in the first-level cache costs less than
// zero-filling the whole result ahead and writing it a second time.
constexpr size_t kPiece = 4096;

std::u16string ToUtf16(std::string_view in) {
  return RaiseOutOfMemory([&] {
    std::u16string out;
    out.reserve(in.size());
    char16_t piece[kPiece];
    for (size_t at = 0; at < in.size();) {
      size_t end = in.size() - at <= kPiece ? in.size() : at + kPiece;
      // Cut before a character's first byte: a piece then converts as the whole would.
      for (int back = 0; back < 3 && end < in.size() && (static_cast<unsigned char>(in[end]) & 0xC0) == 0x80;
           ++back)
        --end;
      out.append(piece, Utf8ToUtf16(in.data() + at, end - at, piece));
      at = end;
    }
    return out;
  });
}

std::string ToUtf8(std::u16string_view in) {
  return RaiseOutOfMemory([&] {
    std::string out;
    out.reserve(in.size());
    char piece[3 * kPiece];
    for (size_t at = 0; at < in.size();) {
      size_t end = in.size() - at <= kPiece ? in.size() : at + kPiece;
      if (end < in.size() && in[end] >= 0xDC00 && in[end] <= 0xDFFF) --end;  // keep a pair together
      if (end == at) end = at + 1;
      out.append(piece, Utf16ToUtf8(in.data() + at, end - at, piece));
      at = end;
    }
    return out;
  });
}
#endif

}  // namespace vessa
