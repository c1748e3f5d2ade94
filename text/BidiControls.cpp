// Bidirectional controls shown as escapes.
#include "text/BidiControls.h"

#include <algorithm>

#include "text/Hex.h"

namespace vessa {

// Tests single UTF-16 units, which is enough because every control lies below the surrogates.
std::u16string ShowBidiControls(std::u16string_view text) {
  if (std::none_of(text.begin(), text.end(), [](char16_t c) { return IsBidiControl(c); }))
    return std::u16string(text);
  std::u16string out;
  // An escape adds five units, so the spare 16 cover three controls before the string regrows.
  out.reserve(text.size() + 16);
  for (char16_t c : text) {
    if (!IsBidiControl(c)) {
      out += c;
      continue;
    }
    out += u"\\u";
    AppendHex<4>(out, c, HexCase::Lower);
  }
  return out;
}

}  // namespace vessa
