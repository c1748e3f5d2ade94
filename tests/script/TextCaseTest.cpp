// Letter case of the script language: beyond ASCII, and never changing the length.
#include <gtest/gtest.h>

#include "script/TextCase.h"

namespace vessa {
namespace {

TEST(TextCase, MapsLettersOfEveryScriptAndKeepsTheRest) {
  struct Case {
    std::u16string text, lower, upper;
  } cases[] = {
      {u"Alert", u"alert", u"ALERT"},
      {u"\u00C4\u00E9\u00DF", u"\u00E4\u00E9\u00DF",
       u"\u00C4\u00C9\u00DF"},  // sharp s has no one-unit upper case
      {u"\u0416\u03A3\u0531", u"\u0436\u03C3\u0561", u"\u0416\u03A3\u0531"},
      {u"\uFF21\u4E2D1_", u"\uFF41\u4E2D1_", u"\uFF21\u4E2D1_"},
      {std::u16string{u'a', char16_t(0xD801), char16_t(0xDC00)},
       std::u16string{u'a', char16_t(0xD801), char16_t(0xDC00)},
       std::u16string{u'A', char16_t(0xD801), char16_t(0xDC00)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LCase(c.text), c.lower);
    EXPECT_EQ(UCase(c.text), c.upper);
  }
}

}  // namespace
}  // namespace vessa
