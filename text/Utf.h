// UTF-8 <-> UTF-16 conversion for the edges of the core (files, terminals, tests) and
// for the JSON library's byte-level entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vessa {

/// UTF-8 to UTF-16; malformed or overlong sequences and encoded surrogates become U+FFFD.
/// Both conversions raise run-time error 7 when memory runs out. Their results may
/// hold room for the most the input can give (a unit a byte, three bytes a unit): one
/// kept long may want shrink_to_fit.
std::u16string ToUtf16(std::string_view utf8);

/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view utf16);

/// The conversions into a caller's buffer: out has room for n code units (from UTF-8)
/// or 3 * n bytes (from UTF-16); the result is the number written. Malformed input is
/// replaced as above, one U+FFFD per maximal bad subsequence, so converting pieces cut
/// at ASCII characters gives the same as converting the whole.
size_t Utf8ToUtf16(const char* in, size_t n, char16_t* out) noexcept;
size_t Utf16ToUtf8(const char16_t* in, size_t n, char* out) noexcept;

/// One character of UTF-8 as the conversion reads it: the bytes it takes (at least 1)
/// and the one or two UTF-16 code units it gives.
struct Utf8Char {
  uint8_t bytes;
  uint8_t units;
  char16_t unit[2];
};
/// The character at p (p < end).
Utf8Char DecodeUtf8(const unsigned char* p, const unsigned char* end) noexcept;

/// The number of UTF-16 code units the UTF-8 text converts to.
size_t Utf16Length(const char* in, size_t n) noexcept;

}  // namespace vessa
