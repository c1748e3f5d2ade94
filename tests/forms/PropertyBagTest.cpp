// The property store: defaults, letter case, omission, conversions, pictures and the text form.
#include <gtest/gtest.h>

#include <QBuffer>

#include "forms/PropertyBag.h"
#include "tests/forms/GdiTestApp.h"
#include "text/Utf.h"

namespace vessa {
namespace {

// Exercises a store of named values that supplies defaults on reading, drops them on writing and
// converts to and from text, along with the value conversions and picture loading around it.
// Encode and Checker make image bytes in memory, so no picture files are needed. Operations that
// can fail return a variant holding either the result or an error, and the tests check which one
// is held before relying on it. Round trips go from values to text and back, and then to text once
// more, so a difference on either side shows.
std::string Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// One pixel differs from the rest, so a decoded copy that was flipped or mirrored would fail the
// check at (0, 0).
QImage Checker() {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  image.setPixel(0, 0, qRgb(200, 100, 0));
  return image;
}

class PropertyBagTest : public ::testing::Test {
 protected:
  void SetUp() override { test::TestApp(); }
};

TEST_F(PropertyBagTest, ReadsWithDefaultAndMatchesKeysWithoutCase) {
  PropertyBag bag;
  bag.Set(u"onhover", 5);
  // The default 4 differs from the stored 5, so a lookup that missed because of letter case would
  // show up.
  EXPECT_EQ(bag.ReadProperty(u"OnHover", 4), PropertyValue(5));
  EXPECT_EQ(bag.ReadProperty(u"ONHOVER", 4), PropertyValue(5));
  EXPECT_EQ(bag.ReadProperty(u"Alignment", 0), PropertyValue(0));
  // With neither an entry nor a default, the result is an empty value.
  EXPECT_EQ(bag.ReadProperty(u"Picture"), PropertyValue());
}

TEST_F(PropertyBagTest, WriteOmitsValuesEqualToTheirDefault) {
  PropertyBag bag;
  bag.WriteProperty(u"Enabled", true, true);
  bag.WriteProperty(u"Alignment", 2, 0);
  bag.WriteProperty(u"Caption", std::u16string(u"cmdGo"), std::u16string(u"cmdGo"));
  bag.WriteProperty(u"OnUp", 4, 4);
  // Only Alignment was written with a value other than its default, 2 against 0, so it is the
  // single entry.
  ASSERT_EQ(bag.Entries().size(), 1u);
  EXPECT_EQ(bag.Entries()[0].Key, u"Alignment");
  // Writing the default again removes an earlier entry; another value replaces it in place.
  bag.WriteProperty(u"Style", 1, 0);
  bag.WriteProperty(u"alignment", 0, 0);
  bag.WriteProperty(u"STYLE", 2, 0);
  // Alignment went when its default 0 was written under a lower-case key, and Style went from 1 to
  // 2 under an upper-case one without gaining a second entry.
  ASSERT_EQ(bag.Entries().size(), 1u);
  EXPECT_EQ(bag.ReadProperty(u"Style"), PropertyValue(2));
}

TEST_F(PropertyBagTest, SameValueComparesAsTheStoreDoes) {
  auto font = [](std::u16string name, double size, bool bold) {
    auto f = std::make_shared<StdFont>();
    f->Name = std::move(name);
    f->Size = size;
    f->Bold = bold;
    return f;
  };
  auto png = StdPicture::FromImage(Checker());
  // A second picture object made from the same bytes, so the two can only match by content, not by
  // pointer.
  auto samePng = std::get<PicturePtr>(StdPicture::FromData(png->Data()));
  struct Case {
    PropertyValue a, b;
    bool same;
  };
  // True equals -1 and not 1, as in the store. A number never equals its text form, and text
  // compares with letter case. Font names ignore case, while size and weight count, and a null
  // picture equals an empty value.
  const Case cases[] = {
      {true, -1, true},
      {false, 0, true},
      {true, 1, false},
      {7, std::u16string(u"7"), false},
      {std::u16string(u"a"), std::u16string(u"A"), false},
      {font(u"Tahoma", 9, false), font(u"tahoma", 9, false), true},
      {font(u"Tahoma", 9, false), font(u"Tahoma", 9, true), false},
      {font(u"Tahoma", 9, false), font(u"Tahoma", 8.25, false), false},
      {PicturePtr(), PropertyValue(), true},
      {png, PropertyValue(), false},
      {png, samePng, true},
      {png, StdPicture::FromImage(QImage(2, 2, QImage::Format_RGB32)), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(SameValue(cases[i].a, cases[i].b), cases[i].same) << "case " << i;
    // The comparison must give the same result with its arguments swapped.
    EXPECT_EQ(SameValue(cases[i].b, cases[i].a), cases[i].same) << "case " << i;
  }
}

TEST_F(PropertyBagTest, ConvertsStoredValuesToFieldTypes) {
  EXPECT_EQ(AsLong(std::u16string(u"12")), 12);
  EXPECT_EQ(AsLong(true), -1);
  EXPECT_EQ(AsLong(std::u16string(u"abc")), std::nullopt);
  EXPECT_EQ(AsLong(PropertyValue()), std::nullopt);
  // 70000 does not fit a 16-bit integer, whose maximum is 32767. The result is no value, not the
  // wrapped 4464.
  EXPECT_EQ(AsInteger(70000), std::nullopt);
  EXPECT_EQ(AsBool(std::u16string(u"true")), true);
  EXPECT_EQ(AsBool(0), false);
  EXPECT_EQ(AsBool(-1), true);
  EXPECT_EQ(AsText(-5), u"-5");
  EXPECT_EQ(AsFont(5), nullptr);
}

TEST_F(PropertyBagTest, PicturesLoadFromPngAndBmpOnly) {
  for (const char* format : {"PNG", "BMP"}) {
    SCOPED_TRACE(format);
    const std::string data = Encode(Checker(), format);
    auto loaded = StdPicture::FromData(data);
    ASSERT_TRUE(std::holds_alternative<PicturePtr>(loaded));
    const PicturePtr& picture = std::get<PicturePtr>(loaded);
    EXPECT_NE(picture->Handle(), 0u);
    EXPECT_EQ(picture->Width(), 3);
    EXPECT_EQ(picture->Image().pixel(0, 0), qRgb(200, 100, 0));
    EXPECT_EQ(picture->Data(), data);  // stored as the image data it came from
  }
  // Refused for its format although the image data is valid; a failure comes back as a message
  // string.
  EXPECT_TRUE(std::holds_alternative<std::string>(StdPicture::FromData(Encode(Checker(), "JPG"))));
  // A correct PNG signature is not enough: the data behind it has to decode as well.
  EXPECT_TRUE(std::holds_alternative<std::string>(StdPicture::FromData("\x89PNG\r\n\x1a\n broken")));
  EXPECT_TRUE(std::holds_alternative<std::string>(StdPicture::LoadPicture("/nonexistent/pic.png")));
}

TEST_F(PropertyBagTest, TextFormRoundTripsEveryKindOfValue) {
  auto font = std::make_shared<StdFont>();
  font->Name = u"WenQuanYi Micro Hei";
  font->Size = 8.25;
  font->Bold = font->Underline = true;
  PropertyBag bag;
  // Covers what the text form has to escape: quotes, a backslash, line and tab breaks and a
  // control character. The lone surrogate 0xD800 has no valid UTF-8 encoding, yet it must come
  // back unchanged, as must the proper pair at the end.
  bag.Set(u"Caption", std::u16string(u"读取 \"x\" \\ a\nb\tc\x01 \xD800 end \U0001F600"));
  bag.Set(u"ForeColor", -2147483630);
  bag.Set(u"HoverColor", 16711680);
  bag.Set(u"Enabled", false);
  bag.Set(u"UseMaskColor", true);
  bag.Set(u"Font", font);
  bag.Set(u"Picture", StdPicture::FromImage(Checker()));
  bag.Set(u"PictureDown", std::get<PicturePtr>(StdPicture::FromData(Encode(Checker(), "BMP"))));
  // An empty value is still an entry of its own, so it must be written and read back to keep the
  // entry counts equal.
  bag.Set(u"SkinPicture", PropertyValue());
  const std::string text = bag.ToText();
  auto parsed = PropertyBag::FromText(text);
  ASSERT_TRUE(std::holds_alternative<PropertyBag>(parsed)) << std::get<ParseError>(parsed).ToString();
  const PropertyBag& back = std::get<PropertyBag>(parsed);
  ASSERT_EQ(back.Entries().size(), bag.Entries().size());
  for (std::size_t i = 0; i < bag.Entries().size(); ++i) {
    EXPECT_EQ(back.Entries()[i].Key, bag.Entries()[i].Key);
    EXPECT_TRUE(SameValue(back.Entries()[i].Value, bag.Entries()[i].Value)) << ToUtf8(bag.Entries()[i].Key);
  }
  EXPECT_EQ(std::get<std::u16string>(back.ReadProperty(u"Caption")),
            std::get<std::u16string>(bag.ReadProperty(u"Caption")));
  // Writing the parsed bag again must give identical text, so loading and saving repeatedly does
  // not alter a file.
  EXPECT_EQ(back.ToText(), text);
}

TEST_F(PropertyBagTest, ParsesTheWindowDefinitionForm) {
  // The sample mixes a comment, a blank line, both kinds of line ending, spaces around an entry,
  // and keys and words in varying letter case, all of which the parser has to accept.
  const char* text =
      "# stored definition\n"
      "[cmdGetURL]\n"
      "caption = \"\xE8\xAF\xBB\xE5\x8F\x96\"\r\n"
      "  forecolor = 0x80000012  \n"
      "skinhighlight = -2147483628\n"
      "font = font \"Tahoma\" 9 bold\n"
      "\n"
      "[Text3(0)]\n"
      "enabled = TRUE\n";
  auto parsed = ParsePropertySections(text);
  ASSERT_TRUE(std::holds_alternative<std::vector<PropertySection>>(parsed))
      << std::get<ParseError>(parsed).ToString();
  const auto& sections = std::get<std::vector<PropertySection>>(parsed);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].Name, u"cmdGetURL");
  const PropertyBag& bag = sections[0].Bag;
  EXPECT_EQ(bag.ReadProperty(u"Caption"), PropertyValue(std::u16string(u"读取")));
  // 0x80000012 has its top bit set, so as a signed 32-bit number it is -2147483648 + 18 =
  // -2147483630.
  EXPECT_EQ(bag.ReadProperty(u"ForeColor"), PropertyValue(-2147483630));
  EXPECT_EQ(bag.ReadProperty(u"SkinHighlight"), PropertyValue(-2147483628));
  FontPtr font = AsFont(bag.ReadProperty(u"Font"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Name, u"Tahoma");
  EXPECT_EQ(font->Size, 9);
  EXPECT_TRUE(font->Bold);
  EXPECT_EQ(sections[1].Name, u"Text3(0)");
  EXPECT_EQ(sections[1].Bag.ReadProperty(u"Enabled"), PropertyValue(true));
  // And back.
  auto again = ParsePropertySections(PropertySectionsToText(sections));
  ASSERT_TRUE(std::holds_alternative<std::vector<PropertySection>>(again));
  EXPECT_EQ(std::get<std::vector<PropertySection>>(again).size(), 2u);
}

// What is written reads back to the same sections and is written again the same way,
// sections without a name included (the fuzzer found "[ ]" written as "[]" that did not
// read back).
TEST_F(PropertyBagTest, SectionsRoundTrip) {
  // These cover entries before the first header, blank names, padded names, sections without
  // entries and a value that looks like a header inside quotes.
  const char* texts[] = {
      "d=1\n[ ]\n", "d=1\n[]\ne=2\n", "[ ]\nd=1\n", "[ a ]\n[]\n[b]\nx = \"[]\"\n", "[ ]\n[ ]\n", "[]\n"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto parsed = ParsePropertySections(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<PropertySection>>(parsed));
    const std::string written = PropertySectionsToText(std::get<std::vector<PropertySection>>(parsed));
    auto again = ParsePropertySections(written);
    ASSERT_TRUE(std::holds_alternative<std::vector<PropertySection>>(again)) << written;
    // The written text is compared, not the source, since the source may use spacing that writing
    // does not keep, such as the blank in "[ ]".
    EXPECT_EQ(PropertySectionsToText(std::get<std::vector<PropertySection>>(again)), written);
  }
  // Two unnamed sections in a row stay separate; neither is merged or dropped for being empty.
  EXPECT_EQ(
      PropertySectionsToText(std::get<std::vector<PropertySection>>(ParsePropertySections("[ ]\n[ ]\n"))),
      "[]\n[]\n");
  // Entries before the first header form a section of their own, so the nameless header starts a
  // second one and e belongs there.
  auto sections = std::get<std::vector<PropertySection>>(ParsePropertySections("d=1\n[ ]\ne=2\n"));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[1].Name, u"");
  EXPECT_TRUE(sections[1].Bag.Contains(u"e"));
}

TEST_F(PropertyBagTest, ReportsTheLineOfAnEntryThatDoesNotParse) {
  struct Case {
    const char* text;
    int line;
    const char* message;  // part of the message
  };
  const Case cases[] = {
      {"a = 1\nb 2\n", 2, "expected '='"},
      {"= 2\n", 1, "expected a key"},
      {"a = \"open\n", 1, "closing quote"},
      {"a = \"x\\q\"\n", 1, "unknown escape"},
      {"a = \"x\\u12\"\n", 1, "four hex digits"},
      {"a = \"x\" y\n", 1, "after the closing quote"},
      {"a = 99999999999\n", 1, "unknown value"},
      {"a =\n", 1, "missing value"},
      {"\n\na = font Tahoma 9\n", 3, "quoted face name"},
      {"a = font \"Tahoma\"\n", 1, "size in points"},
      {"a = font \"Tahoma\" 9 heavy\n", 1, "unknown font style"},
      {"a = picture !!!\n", 1, "base64"},
      {"a = picture /9j/4AAQ\n", 1, "not a PNG or BMP"},
      {"[x]\na = 1\n", 1, "section header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = PropertyBag::FromText(c.text);
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed));
    const ParseError& error = std::get<ParseError>(parsed);
    EXPECT_EQ(error.Line, c.line);
    // Matches only part of the message, so the wording around it can change freely.
    EXPECT_NE(error.Message.find(c.message), std::string::npos) << error.Message;
  }
}

}  // namespace
}  // namespace vessa
