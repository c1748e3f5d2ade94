// Conversion between UTF-16 text and the bytes of a code page (the stand-in for the
// system's ANSI code page), over iconv.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG in that order), as
/// an iconv name. A C or POSIX locale, or none, counts as "UTF-8".
std::string DefaultCodePage();

/// Whether iconv knows the code page (both directions to and from UTF-16).
bool IsKnownCodePage(std::string_view codePage);

/// Bytes in the code page to text; bytes that do not decode become U+FFFD each, and a
/// sequence cut off at the end becomes one U+FFFD. An unknown code page decodes as UTF-8.
std::u16string FromCodePage(std::string_view bytes, std::string_view codePage);

/// Text to bytes in the code page; characters it cannot hold become "?" (one per
/// character), as the system's own conversion does. An unknown code page encodes as UTF-8.
std::string ToCodePage(std::u16string_view text, std::string_view codePage);

}  // namespace vessa
