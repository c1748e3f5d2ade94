// Letter case through LCMapStringEx with the invariant locale, which maps no letter by
// language (no Turkish dotless i).
#include <windows.h>

#include "platform/os/LetterCase.h"

namespace vessa {

char16_t MapLetterCase(char16_t unit, bool lower) noexcept {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  wchar_t in = static_cast<wchar_t>(unit), out = 0;
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, lower ? LCMAP_LOWERCASE : LCMAP_UPPERCASE, &in, 1, &out,
                              1, nullptr, nullptr, 0);
  return n == 1 ? static_cast<char16_t>(out) : unit;
}

}  // namespace vessa
