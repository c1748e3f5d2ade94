// Hex digits: the one nibble table behind every hex escape, percent code and digest.
#pragma once

#include <cstddef>

namespace vessa {

/// Which letters stand for 10 to 15; each writer keeps the case its readers expect.
enum class HexCase : bool { Lower, Upper };

/// The digits in the writer's own character type, so a wide writer loads wide units
/// as it would from a table of its own.
template <class Char>
inline constexpr Char kHexDigits[2][16] = {
    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'},
    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'}};

/// Writes the low Digits nibbles of v as hex digits, most significant first, at out
/// (char, char16_t, …) and returns the end of what it wrote.
template <std::size_t Digits, class Char>
constexpr Char* WriteHex(Char* out, unsigned v, HexCase letters) noexcept {
  for (std::size_t k = 0; k < Digits; ++k)
    out[k] = kHexDigits<Char>[static_cast<std::size_t>(letters)][(v >> (4 * (Digits - 1 - k))) & 15];
  return out + Digits;
}

/// Appends the low Digits nibbles of v as hex digits to a std::string or std::u16string.
template <std::size_t Digits, class String>
void AppendHex(String& out, unsigned v, HexCase letters) {
  typename String::value_type digits[Digits];
  WriteHex<Digits>(digits, v, letters);
  out.append(digits, Digits);
}

}  // namespace vessa
