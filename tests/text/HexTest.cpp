// Hex digits: both cases, most significant first, only the nibbles asked for.
#include <gtest/gtest.h>

#include <string>

#include "text/Hex.h"

namespace vessa {
namespace {

// The tests run AppendHex, which puts digits at the end of a string, and WriteHex, which fills a
// caller's buffer and returns the position after the last digit, over both narrow and char16_t
// text.
TEST(Hex, WritesTheLowNibblesMostSignificantFirst) {
  struct Case {
    unsigned value;
    HexCase letters;
    std::string two, four;
  } cases[] = {
      {0x0, HexCase::Upper, "00", "0000"},
      {0x9A, HexCase::Upper, "9A", "009A"},
      {0x9A, HexCase::Lower, "9a", "009a"},
      {0xFEDC, HexCase::Upper, "DC", "FEDC"},
      {0xFEDC, HexCase::Lower, "dc", "fedc"},
      {0x1B3F7, HexCase::Lower, "f7", "b3f7"},  // higher nibbles are not written
  };
  for (const auto& c : cases) {
    std::string two, four;
    AppendHex<2>(two, c.value, c.letters);
    AppendHex<4>(four, c.value, c.letters);
    EXPECT_EQ(two, c.two) << std::hex << c.value;
    EXPECT_EQ(four, c.four) << std::hex << c.value;
  }
}

TEST(Hex, WritesWideUnitsAndReturnsTheEnd) {
  char16_t out[7] = u"\\u????";
  // The digits replace the four question marks at indexes 2 to 5, so the returned end is out + 6,
  // where the literal's terminating null stands.
  EXPECT_EQ(WriteHex<4>(out + 2, 0x20AC, HexCase::Upper), out + 6);
  EXPECT_EQ(std::u16string(out, 6), u"\\u20AC");
  std::u16string text = u"\\u00";
  AppendHex<2>(text, 0x1F, HexCase::Lower);
  EXPECT_EQ(text, u"\\u001f");
}

}  // namespace
}  // namespace vessa
