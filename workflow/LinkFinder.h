// The link finder: the share links of the two configured prefixes, and bare pick codes,
// in text as people copy it from browsers and chat messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vessa {

/// One piece of the text that names a pick code.
struct FoundLink {
  std::size_t Begin = 0;  ///< where Text starts in the searched text
  std::u16string Text;    ///< the piece as it stands: the link, or the bare pick code
  std::u16string PickCode;
  bool Bare = false;  ///< a bare pick code, no link

  friend bool operator==(const FoundLink&, const FoundLink&) = default;
};

struct FindOptions {
  bool BareCodes = true;     ///< also pieces that are nothing but a plausible pick code
  std::size_t Max = 100000;  ///< at most this many pieces
};

/// A character a pick code can hold: an ASCII letter or digit.
bool IsPickCodeChar(char16_t c);

/// Whether a piece standing alone is taken for a bare pick code: ten ASCII letters and
/// digits, at least one of each, as every pick code the service hands out looks. Ten
/// letters alone would take words of prose ("everything"), ten digits phone numbers.
bool IsPlausiblePickCode(std::u16string_view piece);

/// Whether a text cannot be a pick code: it holds '/', ':', '?', '#', a blank or a
/// character outside ASCII.
bool CannotBePickCode(std::u16string_view text);

/// The share links and bare pick codes of the text, in the order they stand.
///
/// A share prefix ("http://host/path/") matches with "http://", "https://" or no scheme,
/// the scheme and host in any letter case, the path as it is; the pick code is what
/// follows the path up to the first character that cannot be in one. A link may go on
/// with "/", a query or a fragment; it ends at a blank, a character outside ASCII (CJK
/// punctuation), a quote, a bracket or an angle bracket, and a trailing . , ; : ! ? is
/// not part of it. A host glued to a longer name ("xshare1.example.com") is no match.
///
/// With BareCodes, a blank-separated piece of a line that holds no link counts when it is
/// nothing but a plausible pick code (IsPlausiblePickCode). An empty prefix matches
/// nothing. Linear in the text's length for each prefix.
std::vector<FoundLink> FindLinks(std::u16string_view text, std::u16string_view sharePrefix1,
                                 std::u16string_view sharePrefix2, const FindOptions& options = {});

/// The texts of FindLinks's pieces, in order: the inputs a text holds.
std::vector<std::u16string> FindLinkTexts(std::u16string_view text, std::u16string_view sharePrefix1,
                                          std::u16string_view sharePrefix2, const FindOptions& options = {});

}  // namespace vessa
