// FindLinks on the forms people copy links in, and the pick-code shape rules.
#include <gtest/gtest.h>

#include "text/Utf.h"
#include "workflow/LinkFinder.h"

namespace vessa {
namespace {

constexpr std::u16string_view kPrefix1 = u"http://share1.example.com/file/";
constexpr std::u16string_view kPrefix2 = u"http://share2.example.com/file/";

// The pieces found: their texts, with each pick code after "=" where it differs, bare
// codes marked "bare:".
std::vector<std::string> Found(std::u16string_view text, FindOptions options = {}) {
  std::vector<std::string> out;
  for (const FoundLink& link : FindLinks(text, kPrefix1, kPrefix2, options)) {
    std::string item = link.Bare ? "bare:" + ToUtf8(link.Text) : ToUtf8(link.Text);
    if (!link.Bare) item += "=" + ToUtf8(link.PickCode);
    out.push_back(item);
  }
  return out;
}

using Pieces = std::vector<std::string>;

TEST(FindLinks, TheFormsPeopleCopy) {
  struct Case {
    std::u16string_view text;
    Pieces expected;
  } cases[] = {
      {u"http://share1.example.com/file/abc12", {"http://share1.example.com/file/abc12=abc12"}},
      {u"https://share1.example.com/file/abc12", {"https://share1.example.com/file/abc12=abc12"}},
      {u"share2.example.com/file/abc12", {"share2.example.com/file/abc12=abc12"}},
      {u"HTTPS://Share1.EXAMPLE.com/file/AbC12", {"HTTPS://Share1.EXAMPLE.com/file/AbC12=AbC12"}},
      {u"http://share1.example.com/file/abc12/", {"http://share1.example.com/file/abc12/=abc12"}},
      {u"http://share1.example.com/file/abc12?from=qq",
       {"http://share1.example.com/file/abc12?from=qq=abc12"}},
      {u"http://share1.example.com/file/abc12#x", {"http://share1.example.com/file/abc12#x=abc12"}},
      {u"http://share1.example.com/file/abc12/?a=1&b=2#top",
       {"http://share1.example.com/file/abc12/?a=1&b=2#top=abc12"}},
      // Glued to CJK punctuation on either side.
      {u"链接：http://share1.example.com/file/abc12，谢谢。", {"http://share1.example.com/file/abc12=abc12"}},
      {u"「share1.example.com/file/abc12」", {"share1.example.com/file/abc12=abc12"}},
      {u"『http://share1.example.com/file/abc12』（备用）", {"http://share1.example.com/file/abc12=abc12"}},
      {u"【http://share1.example.com/file/abc12】《书》", {"http://share1.example.com/file/abc12=abc12"}},
      {u"下载：http://share1.example.com/file/abc12；http://share2.example.com/file/def34、",
       {"http://share1.example.com/file/abc12=abc12", "http://share2.example.com/file/def34=def34"}},
      {u"快！http://share1.example.com/file/abc12！？", {"http://share1.example.com/file/abc12=abc12"}},
      // ASCII brackets, quotes, angle brackets and a trailing sentence mark.
      {u"(http://share1.example.com/file/abc12)", {"http://share1.example.com/file/abc12=abc12"}},
      {u"[http://share1.example.com/file/abc12]", {"http://share1.example.com/file/abc12=abc12"}},
      {u"\"http://share1.example.com/file/abc12\"", {"http://share1.example.com/file/abc12=abc12"}},
      {u"'http://share1.example.com/file/abc12'", {"http://share1.example.com/file/abc12=abc12"}},
      {u"<http://share1.example.com/file/abc12>", {"http://share1.example.com/file/abc12=abc12"}},
      {u"see http://share1.example.com/file/abc12.", {"http://share1.example.com/file/abc12=abc12"}},
      {u"http://share1.example.com/file/abc12/, and", {"http://share1.example.com/file/abc12/=abc12"}},
      {u"http://share1.example.com/file/abc12?x=1;", {"http://share1.example.com/file/abc12?x=1=abc12"}},
      {u"http://share1.example.com/file/abc12?!", {"http://share1.example.com/file/abc12=abc12"}},
      {u"http://share1.example.com/file/abc12:", {"http://share1.example.com/file/abc12=abc12"}},
      // The pick code ends at the first character that cannot be in one.
      {u"http://share1.example.com/file/abc12-x", {"http://share1.example.com/file/abc12=abc12"}},
      {u"http://share1.example.com/file/abc12提取码", {"http://share1.example.com/file/abc12=abc12"}},
      // Prose around a link never becomes a row.
      {u"请下载 http://share1.example.com/file/abc 谢谢", {"http://share1.example.com/file/abc=abc"}},
      {u"please download http://share1.example.com/file/abc12 everything thanks",
       {"http://share1.example.com/file/abc12=abc12"}},
      // No link: no pick code after the path, another path, a longer host name, a
      // host of another prefix's kind.
      {u"http://share1.example.com/file/", {}},
      {u"http://share1.example.com/file/？abc12", {}},
      {u"http://share1.example.com/files/abc12", {}},
      {u"http://share1.example.com/FILE/abc12", {}},
      {u"http://xshare1.example.com/file/abc12", {}},
      {u"http://www.share1.example.com/file/abc12", {}},
      {u"ftp://share1.example.com/file/abc12", {}},
      {u"http://share3.example.com/file/abc12", {}},
      // Two links with a comma and no blank between: each one.
      {u"http://share1.example.com/file/abc12,http://share2.example.com/file/def34",
       {"http://share1.example.com/file/abc12=abc12", "http://share2.example.com/file/def34=def34"}},
      // A prefix host inside another link's query is part of that link.
      {u"http://share1.example.com/file/abc12?r=share2.example.com/file/x",
       {"http://share1.example.com/file/abc12?r=share2.example.com/file/x=abc12"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.text), c.expected) << ToUtf8(c.text);
}

TEST(FindLinks, BareCodesOnlyWherePiecesAreNothingElse) {
  struct Case {
    std::u16string_view text;
    Pieces expected;
  } cases[] = {
      {u"vessademo1", {"bare:vessademo1"}},
      {u"  abcde12345\t", {"bare:abcde12345"}},
      {u"vessademo1\nvessademo2\r\nABCDE12345", {"bare:vessademo1", "bare:vessademo2", "bare:ABCDE12345"}},
      {u"vessademo1 vessademo2\u3000abcde12345", {"bare:vessademo1", "bare:vessademo2", "bare:abcde12345"}},
      {u"vessademo1 http://share1.example.com/file/abc12",
       {"bare:vessademo1", "http://share1.example.com/file/abc12=abc12"}},
      // Not a plausible pick code: other lengths, letters alone, digits alone, glued
      // to other characters.
      {u"abcde1234", {}},
      {u"abcde123456", {}},
      {u"everything", {}},
      {u"1380013800", {}},
      {u"提取码：abcde12345", {}},
      {u"(abcde12345)", {}},
      {u"abcde12345.", {}},
      {u"abcde_1234", {}},
      {u"请下载这个文件 谢谢 thanks for everything", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.text), c.expected) << ToUtf8(c.text);
  EXPECT_EQ(Found(u"vessademo1 http://share1.example.com/file/abc12", {.BareCodes = false}),
            Pieces{"http://share1.example.com/file/abc12=abc12"});
}

TEST(FindLinks, PiecesStandWhereTheySay) {
  const std::u16string text = u"a「http://share1.example.com/file/abc12」 vessademo1 ";
  const std::vector<FoundLink> found = FindLinks(text, kPrefix1, kPrefix2);
  ASSERT_EQ(found.size(), 2u);
  for (const FoundLink& link : found) EXPECT_EQ(text.substr(link.Begin, link.Text.size()), link.Text);
  EXPECT_EQ(found[0].Begin, 2u);
}

TEST(FindLinks, PrefixSettingsOfOtherShapes) {
  struct Case {
    std::u16string_view prefix1, prefix2, text;
    Pieces expected;
  } cases[] = {
      // A prefix written with https or without a scheme matches the same links.
      {u"https://Share1.example.com/file/", u"", u"http://share1.example.com/file/abc12", {"abc12"}},
      {u"share1.example.com/file/", u"", u"https://share1.example.com/file/abc12", {"abc12"}},
      // An empty prefix matches nothing; a host alone takes the pick code after its "/".
      {u"", u"", u"http://share1.example.com/file/abc12", {}},
      {u"http://s.example.com", u"", u"s.example.com/abc12", {"abc12"}},
      // One host ending the other's: the longer match is taken, once.
      {u"http://example.com/file/",
       u"http://share.example.com/file/",
       u"http://share.example.com/file/abc12",
       {"abc12"}},
  };
  for (const Case& c : cases) {
    Pieces codes;
    for (const FoundLink& link : FindLinks(c.text, c.prefix1, c.prefix2, {.BareCodes = false}))
      codes.push_back(ToUtf8(link.PickCode));
    EXPECT_EQ(codes, c.expected) << ToUtf8(c.prefix1) << " " << ToUtf8(c.text);
  }
}

TEST(FindLinks, StopsAtTheBound) {
  std::u16string text;
  for (int i = 0; i < 50; ++i) text += u"http://share1.example.com/file/abc12 vessademo1 ";
  EXPECT_EQ(FindLinks(text, kPrefix1, kPrefix2, {.Max = 3}).size(), 3u);
  EXPECT_EQ(FindLinks(text, kPrefix1, kPrefix2, {.BareCodes = false, .Max = 7}).size(), 7u);
}

TEST(PickCodeShape, WhatCannotBeAPickCode) {
  for (std::u16string_view text :
       {u"a/b", u"a:b", u"a?b", u"a#b", u"a b", u"a\tb", u"a\nb", u"码", u"a\u00e9"})
    EXPECT_TRUE(CannotBePickCode(text)) << ToUtf8(text);
  for (std::u16string_view text : {u"", u"abc12", u"abc-12", u"a.b", u"a&b"})
    EXPECT_FALSE(CannotBePickCode(text)) << ToUtf8(text);
}

}  // namespace
}  // namespace vessa
