// Letter case: ASCII here, other code units by the system's Unicode tables.
#include "script/TextCase.h"

#include "platform/os/LetterCase.h"

namespace vessa {

namespace {

template <bool kLower>
std::u16string MapCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c < 0x80) {
      if (kLower && c >= u'A' && c <= u'Z') c += 32;
      if (!kLower && c >= u'a' && c <= u'z') c -= 32;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    c = MapLetterCase(c, kLower);
  }
  return out;
}

}  // namespace

std::u16string LCase(std::u16string_view text) {
  return MapCase<true>(text);
}
std::u16string UCase(std::u16string_view text) {
  return MapCase<false>(text);
}

}  // namespace vessa
