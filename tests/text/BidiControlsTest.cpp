// Bidirectional controls made visible.
#include <gtest/gtest.h>

#include "text/BidiControls.h"
#include "text/Utf.h"

namespace vessa {
namespace {

TEST(BidiControls, EveryControlIsShownAndNothingElse) {
  struct Case {
    std::u16string_view text, shown;
  } cases[] = {
      {u"report\u202Etxt.exe", u"report\\u202etxt.exe"},
      {u"\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
       u"\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069"},
      // Neighbours that are no controls: joiners, a narrow space, an unassigned point.
      {u"a\u200D\u2029\u202F\u2065\u206A文件.txt", u"a\u200D\u2029\u202F\u2065\u206A文件.txt"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowBidiControls(c.text), c.shown) << ToUtf8(c.text);
}

}  // namespace
}  // namespace vessa
