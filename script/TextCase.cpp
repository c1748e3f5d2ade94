// Letter case through towlower_l / towupper_l of a C.UTF-8 locale.
#include "script/TextCase.h"

#include <locale.h>
#include <wctype.h>

namespace vessa {

namespace {

locale_t Utf8Locale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return loc;
}

template <bool kLower>
std::u16string MapCase(std::u16string_view text) {
  std::u16string out(text);
  const locale_t loc = Utf8Locale();
  for (char16_t& c : out) {
    if (c < 0x80) {
      if (kLower && c >= u'A' && c <= u'Z') c += 32;
      if (!kLower && c >= u'a' && c <= u'z') c -= 32;
      continue;
    }
    if (!loc || (c >= 0xD800 && c <= 0xDFFF)) continue;
    const wint_t mapped = kLower ? towlower_l(c, loc) : towupper_l(c, loc);
    if (mapped <= 0xFFFF) c = static_cast<char16_t>(mapped);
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
