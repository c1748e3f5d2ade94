// UTF-8 <-> UTF-16 conversion for the edges of the core (files, terminals, tests).
#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// UTF-8 to UTF-16; malformed or overlong sequences and encoded surrogates become U+FFFD.
/// Both conversions raise run-time error 7 when memory runs out.
std::u16string ToUtf16(std::string_view utf8);

/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view utf16);

}  // namespace vessa
