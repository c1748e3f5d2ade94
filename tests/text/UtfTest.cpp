// UTF-8 <-> UTF-16 conversion, malformed input included.
#include "text/Utf.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::u16string text = u"a\u00e9\u4e2d\U0001F600z";
  EXPECT_EQ(ToUtf8(text), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z");
  EXPECT_EQ(ToUtf16(ToUtf8(text)), text);
  const std::u16string runs = u"plain ascii run \u00e9 then more ascii \U0001F600 and a tail";
  EXPECT_EQ(ToUtf16(ToUtf8(runs)), runs);
}

TEST(Utf, MalformedBecomesReplacement) {
  struct Case {
    const char* bytes;
    std::u16string expected;
  } cases[] = {
      {"\xff", u"\uFFFD"},
      {"a\x80" "b", u"a\uFFFDb"},
      {"\xc0\xaf", u"\uFFFD\uFFFD"},           // overlong
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
      {"\xe4\xb8", u"\uFFFD"},                 // cut-off sequence
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf16(c.bytes), c.expected) << c.bytes;
}

TEST(Utf, UnpairedSurrogatesBecomeReplacement) {
  EXPECT_EQ(ToUtf8(std::u16string{u'a', char16_t(0xD800)}), "a\xef\xbf\xbd");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDC00), u'b'}), "\xef\xbf\xbd" "b");
  // Only a high surrogate followed by a low one makes a pair.
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDC00), char16_t(0xDC01)}), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xD800), char16_t(0xD801)}), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}), "\xf4\x8f\xbf\xbf");
}

}  // namespace
}  // namespace vessa
