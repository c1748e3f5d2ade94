// UTF-8 <-> UTF-16 conversion. Malformed input is replaced per maximal subpart, as
// browsers and iconv's //REPLACE-like decoders do. Runs of ASCII go 16 bytes at a time.
#include "text/Utf.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/RuntimeError.h"

namespace vessa {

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
  const auto* end = p + n;
  char16_t* const start = out;
  while (p < end) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 32) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      if (_mm_movemask_epi8(_mm_or_si128(x, y))) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(x, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpacklo_epi8(y, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm_unpackhi_epi8(y, zero));
      p += 32, out += 32;
    }
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int high = _mm_movemask_epi8(bytes);
      if (high == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        p += 16, out += 16;
        continue;
      }
      // The ASCII bytes before the first other one, widened with the same stores.
      const int ascii = __builtin_ctz(static_cast<unsigned>(high));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
      p += ascii, out += ascii;
      break;
    }
#endif
    // Then character by character for about 16 bytes before trying whole blocks again,
    // so that text mixing ASCII and other characters does not try a block at each one.
    for (const unsigned char* stop = end - p > 16 ? p + 16 : end; p < stop;) {
      const unsigned c = *p;
      if (c < 0x80) {
        *out++ = static_cast<char16_t>(c);
        ++p;
        continue;
      }
      // Characters of two and three bytes are inlined; the rest and all faults go the
      // general way.
      if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        *out++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
        continue;
      }
      if (c >= 0xE1 && c <= 0xEF && c != 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
          (p[2] & 0xC0) == 0x80) {
        *out++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        p += 3;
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
    while (end - p >= 16 && !_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
      p += 16, units += 16;
    if (p == end) break;
#endif
    if (*p < 0x80) {
      ++p, ++units;
      continue;
    }
    const Utf8Char ch = DecodeUtf8(p, end);
    p += ch.bytes;
    units += ch.units;
  }
  return units;
}

size_t Utf16ToUtf8(const char16_t* in, size_t n, char* out) noexcept {
  char* const start = out;
  size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    while (n - i >= 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
      // Any unit above 0x7F has a bit set outside the low seven.
      const __m128i high = _mm_or_si128(a, b);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(high, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                            _mm_setzero_si128())) != 0xFFFF)
        break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
      i += 16, out += 16;
    }
#endif
    for (const size_t stop = n - i > 16 ? i + 16 : n; i < stop;) {
      unsigned cp = in[i++];
      if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
        continue;
      }
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        if (cp <= 0xDBFF && i < n && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i] - 0xDC00);
          ++i;
        } else {
          cp = 0xFFFD;
        }
      }
      if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
      } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      }
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return static_cast<size_t>(out - start);
}

// Both conversions fill their result piece by piece from a buffer on the stack:
// appending what fits in the first-level cache costs less than zero-filling the whole
// result ahead and writing it a second time.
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

}  // namespace vessa
