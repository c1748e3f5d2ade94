// Scans over the text's code units (char16_t for UTF-16, unsigned char for UTF-8): the
// blank and comment scanner, and the block and word tricks of the string and number
// readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vessa::json_detail {

// Blanks, "(", ")", "*" and "/": the characters SkipBlanks may pass over.
inline constexpr uint64_t kSkippable = (uint64_t{1} << '\t') | (uint64_t{1} << '\n') | (uint64_t{1} << '\r') |
                                       (uint64_t{1} << ' ') | (uint64_t{1} << '(') | (uint64_t{1} << ')') |
                                       (uint64_t{1} << '*') | (uint64_t{1} << '/');

constexpr bool MaySkip(unsigned c) noexcept {
  return c < 64 && ((kSkippable >> c) & 1);
}

// The first index from p on that is neither blank nor in a comment (n when none).
// "//" comments run to the line end, "/*" ones to "*/"; single "/" and "*", "(" and
// ")" pass as blanks. The state table is the format's: "**" clears the marker, so
// "/** c */" does not close.
template <class Unit>
[[gnu::always_inline]] inline size_t SkipBlanksFrom(const Unit* s, size_t n, size_t p) noexcept {
  // Runs of blanks (indentation) are the common case and change no flag: pass them
  // a word of spaces at a time before the comment rules.
  constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(Unit);
  constexpr uint64_t kSpaces = sizeof(Unit) == 2 ? 0x0020002000200020ull : 0x2020202020202020ull;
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
  if (p >= n || !MaySkip(s[p])) return p;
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
        if (!inComment) return p;
    }
  }
  return p;
}

// The characters that end a run of a key's text.
constexpr bool EndsKeyRun(unsigned c) noexcept {
  return c == u'"' || c == u'\'' || c == u':' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The first index from i on that holds a character that ends a key's run, or n; UTF-8
// a block of 16 bytes at a time while the text has them.
template <class Unit>
[[gnu::always_inline]] inline size_t KeyRunEnd(const Unit* s, size_t n, size_t i) noexcept {
#if defined(__SSE2__)
  if constexpr (sizeof(Unit) == 1)
    for (; i + 16 <= n; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const auto is = [x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
      const __m128i quote = _mm_or_si128(_mm_or_si128(is('"'), is('\'')), is(':'));
      const __m128i blank = _mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\r'), is('\n')));
      if (const auto hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(quote, blank))))
        return i + static_cast<size_t>(__builtin_ctz(hit));
    }
#endif
  while (i < n && !EndsKeyRun(s[i])) ++i;
  return i;
}

// WidenAscii a byte at a time, reading no further than a + len.
inline bool WidenAsciiBytes(const unsigned char* a, size_t len, char16_t* out) noexcept {
  for (size_t i = 0; i < len; ++i) {
    if (a[i] >= 0x80) return false;
    out[i] = a[i];
  }
  return true;
}

// The first index from i on (below n) that holds q or a backslash, or where fewer than
// a block's worth of units are left; a block of 16 bytes at a time.
template <class Unit>
size_t SkipPlain(const Unit* s, size_t n, size_t i, Unit q) noexcept {
#if defined(__SSE2__)
  constexpr size_t kBlock = 16 / sizeof(Unit);
  if constexpr (sizeof(Unit) == 2) {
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
  (void)s, (void)n, (void)q;
  return i;
}

// Widens the len bytes at a (at most 16) into out when they are all ASCII; out has room
// for 16 units, and with SSE2 the 16 bytes from a are read, as one block.
inline bool WidenAscii(const unsigned char* a, size_t len, char16_t* out) noexcept {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  if (static_cast<unsigned>(_mm_movemask_epi8(x)) & ((1u << len) - 1)) return false;
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(x, zero));
  return true;
#else
  return WidenAsciiBytes(a, len, out);
#endif
}

// Eight units as the bytes of a word: UTF-16 units above 0xFF become bytes that are
// not digits either (0 or 0xFF).
template <class Unit>
uint64_t EightUnits(const Unit* a) noexcept {
  uint64_t word = 0;
  if constexpr (sizeof(Unit) == 1) {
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

}  // namespace vessa::json_detail
