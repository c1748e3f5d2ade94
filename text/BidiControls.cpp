// Bidirectional controls shown as escapes.
#include "text/BidiControls.h"

#include <algorithm>

namespace vessa {

std::u16string ShowBidiControls(std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  if (std::none_of(text.begin(), text.end(), [](char16_t c) { return IsBidiControl(c); }))
    return std::u16string(text);
  std::u16string out;
  out.reserve(text.size() + 16);
  for (char16_t c : text) {
    if (!IsBidiControl(c)) {
      out += c;
      continue;
    }
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
  }
  return out;
}

}  // namespace vessa
