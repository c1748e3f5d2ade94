// Letter case through towlower_l / towupper_l of a C.UTF-8 locale (plain C when missing).
#include "platform/os/LetterCase.h"

#include <locale.h>
#include <wctype.h>

namespace vessa {

namespace {
locale_t Utf8Locale() noexcept {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return loc;
}
}  // namespace

char16_t MapLetterCase(char16_t unit, bool lower) noexcept {
  const locale_t loc = Utf8Locale();
  if (!loc) return unit;
  const wint_t mapped = lower ? towlower_l(unit, loc) : towupper_l(unit, loc);
  return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

}  // namespace vessa
