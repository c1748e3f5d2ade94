// UTF-8 <-> UTF-16 conversion, malformed input included.
#include <gtest/gtest.h>

#include "text/Utf.h"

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
      {"a\x80"
       "b",
       u"a\uFFFDb"},
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xe4\xb8", u"\uFFFD"},                            // cut-off sequence
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf16(c.bytes), c.expected) << c.bytes;
    // The same inside and after runs of ASCII long enough for the 16-byte steps, at
    // every alignment; and through the counting and character-wise readers.
    for (size_t pad : {1u, 15u, 16u, 17u, 31u}) {
      const std::string ascii(pad, 'a');
      const std::u16string wide(pad, u'a');
      const std::string bytes = ascii + c.bytes + ascii;
      EXPECT_EQ(ToUtf16(bytes), wide + c.expected + wide) << c.bytes << " pad " << pad;
      EXPECT_EQ(Utf16Length(bytes.data(), bytes.size()), 2 * pad + c.expected.size());
      std::u16string oneByOne;
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      for (const auto* end = p + bytes.size(); p < end;) {
        const Utf8Char ch = DecodeUtf8(p, end);
        oneByOne.append(ch.unit, ch.units);
        p += ch.bytes;
      }
      EXPECT_EQ(oneByOne, wide + c.expected + wide);
    }
  }
}

TEST(Utf, LongMixedTextsRoundTrip) {
  std::u16string text;
  for (int i = 0; i < 2000; ++i) {
    text += std::u16string(static_cast<size_t>(i % 37), char16_t(u'a' + i % 26));
    text += i % 3 ? u"\u00e9" : (i % 5 ? u"\u4e2d" : u"\U0001F600");
  }
  const std::string utf8 = ToUtf8(text);
  EXPECT_EQ(ToUtf16(utf8), text);
  EXPECT_EQ(Utf16Length(utf8.data(), utf8.size()), text.size());
  // Unpaired surrogates after a long ASCII run still become U+FFFD.
  const std::u16string lone = std::u16string(20, u'x') + char16_t(0xDC00) + std::u16string(20, u'y');
  EXPECT_EQ(ToUtf8(lone), std::string(20, 'x') + "\xef\xbf\xbd" + std::string(20, 'y'));
}

TEST(Utf, UnpairedSurrogatesBecomeReplacement) {
  EXPECT_EQ(ToUtf8(std::u16string{u'a', char16_t(0xD800)}), "a\xef\xbf\xbd");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDC00), u'b'}),
            "\xef\xbf\xbd"
            "b");
  // Only a high surrogate followed by a low one makes a pair.
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDC00), char16_t(0xDC01)}), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xD800), char16_t(0xD801)}), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}), "\xf4\x8f\xbf\xbf");
}

}  // namespace
}  // namespace vessa
