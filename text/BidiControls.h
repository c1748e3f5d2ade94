// Bidirectional controls in outside text: which code points they are, and the text with
// them made visible, so a name cannot reorder what is shown around it.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// U+200E, U+200F (marks), U+202A–U+202E (embeddings, overrides) and U+2066–U+2069
/// (isolates).
constexpr bool IsBidiControl(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

/// The text with every bidirectional control written as its escape, e.g. "\u202e";
/// everything else as it is.
std::u16string ShowBidiControls(std::u16string_view text);

}  // namespace vessa
