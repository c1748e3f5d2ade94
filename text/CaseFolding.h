// Unicode simple case folding of UTF-16 text, for comparisons that ignore letter case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vessa {

/// The fold of a code unit of the Basic Multilingual Plane outside ASCII (surrogates
/// stay as they are).
char16_t FoldBmpCase(char16_t c) noexcept;
/// The low surrogate of the fold of the pair high, low (a fold keeps the high one).
char16_t FoldPairCase(char16_t high, char16_t low) noexcept;

/// The folded unit at i of text: ASCII inline, a low surrogate by the pair it ends.
inline char16_t FoldedAt(std::u16string_view text, std::size_t i) noexcept {
  const char16_t c = text[i];
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xDC00 && c <= 0xDFFF)
    return i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF ? FoldPairCase(text[i - 1], c) : c;
  return FoldBmpCase(c);
}

/// The text folded unit by unit (Unicode CaseFolding.txt, statuses C and S): the same
/// length, so positions in the fold are those of the text.
std::u16string FoldCase(std::u16string_view text);

}  // namespace vessa
