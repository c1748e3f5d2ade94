// Code-page conversion: decoding, replacement of bad bytes, encoding, the default.
#include <gtest/gtest.h>

#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/internet/CodePage.h"
#include "text/Utf.h"

namespace vessa {
namespace {

TEST(CodePageTest, DecodesBytesAndReplacesWhatDoesNotDecode) {
  struct Case {
    std::string bytes, codePage;
    std::u16string text;
  } cases[] = {
      {"\xCA\xBE\xC0\xFD.txt", "GBK", u"示例.txt"},
      {"\xCA\xBE\xC0\xFD", "CP936", u"示例"},
      {std::string("a\xFF") + "b", "GBK", u"a\uFFFDb"},  // a byte that is no character
      {"ab\xCA", "GBK", u"ab\uFFFD"},                    // cut off at the end
      {"caf\xE9", "WINDOWS-1252", u"café"},
      {"\xE7\xA4\xBA\xFF", "UTF-8", u"示\uFFFD"},
      {"\xE7\xA4\xBA", "no-such-code-page", u"示"},  // unknown: UTF-8
      {"", "GBK", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(FromCodePage(c.bytes, c.codePage), c.text) << c.codePage;
}

TEST(CodePageTest, EncodesAndMarksWhatTheCodePageCannotHold) {
  struct Case {
    std::u16string text;
    std::string codePage, bytes;
  } cases[] = {
      {u"示例.txt", "GBK", "\xCA\xBE\xC0\xFD.txt"},
      {u"a\U0001F600b", "GBK", "a?b"},  // a surrogate pair is one character
      {u"x\xD800y", "GBK", "x?y"},      // an unpaired surrogate
      {u"café", "WINDOWS-1252", "caf\xE9"},
      {u"示", "ISO-8859-1", "?"},
      {u"示", "UTF-8", "\xE7\xA4\xBA"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToCodePage(c.text, c.codePage), c.bytes) << c.codePage;
}

TEST(CodePageTest, LongTextsConvertWhole) {
  std::u16string text;
  for (int i = 0; i < 5000; ++i) text += u"示例";
  EXPECT_EQ(FromCodePage(ToCodePage(text, "GBK"), "GBK"), text);
}

#ifdef _WIN32
// The ANSI code page; the test runs in a Chinese (GBK) locale.
TEST(CodePageTest, DefaultIsTheAnsiCodePage) {
  EXPECT_EQ(GetACP(), 936u);
  EXPECT_EQ(DefaultCodePage(), "CP936");
  EXPECT_EQ(FromCodePage("\xCA\xBE\xC0\xFD", DefaultCodePage()), u"示例");
  EXPECT_TRUE(IsKnownCodePage("GBK"));
  EXPECT_TRUE(IsKnownCodePage("utf8"));
  EXPECT_FALSE(IsKnownCodePage("no-such-code-page"));
}
#else
TEST(CodePageTest, DefaultIsTheLocalesCharacterSet) {
  struct Case {
    const char *lcAll, *lcCtype, *lang, *expected;
  } cases[] = {
      {"", "", "", "UTF-8"},
      {"C", "", "zh_CN.GBK", "UTF-8"},
      {"POSIX", "", "", "UTF-8"},
      {"", "", "C.UTF-8", "UTF-8"},
      {"", "xx_YY.GB18030", "C", "GB18030"},  // not installed: the name's code set
      {"", "", "xx_YY.ISO-8859-15@euro", "ISO-8859-15"},
  };
  for (const Case& c : cases) {
    ::setenv("LC_ALL", c.lcAll, 1);
    ::setenv("LC_CTYPE", c.lcCtype, 1);
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(DefaultCodePage(), c.expected) << c.lcAll << "|" << c.lcCtype << "|" << c.lang;
  }
  EXPECT_TRUE(IsKnownCodePage("GBK"));
  EXPECT_TRUE(IsKnownCodePage("utf8"));
  EXPECT_FALSE(IsKnownCodePage("no-such-code-page"));
}
#endif

}  // namespace
}  // namespace vessa
