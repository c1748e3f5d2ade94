// UTF-8 <-> UTF-16 conversion, malformed input included.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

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
  // A count past what the sums of one run of blocks hold in 16 bits.
  const std::string many = ToUtf8(std::u16string(300000, u'\u00e9'));
  EXPECT_EQ(Utf16Length(many.data(), many.size()), 300000u);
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
  // U+E000 follows the low surrogates: no pair.
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xD800), char16_t(0xE000)}), "\xef\xbf\xbd\xee\x80\x80");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDBFF), char16_t(0xE000)}), "\xef\xbf\xbd\xee\x80\x80");
}

// The conversions go by blocks of 16 and more where they can; these compare them, at
// every offset around block edges, with the plain reading of one character at a time.
std::u16string DecodeOneByOne(std::string_view bytes) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (const auto* end = p + bytes.size(); p < end;) {
    const Utf8Char ch = DecodeUtf8(p, end);
    out.append(ch.unit, ch.units);
    p += ch.bytes;
  }
  return out;
}

std::string EncodeOneByOne(std::u16string_view units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    unsigned cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      const bool pair =
          cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      cp = pair ? 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00) : 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
      out += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
              static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
  }
  return out;
}

// Into a buffer of exactly the room the interface promises, followed by a guard.
std::u16string IntoUtf16(std::string_view bytes) {
  std::vector<char16_t> buffer(bytes.size() + 32, u'#');
  const size_t n = Utf8ToUtf16(bytes.data(), bytes.size(), buffer.data());
  EXPECT_EQ(std::u16string(buffer.begin() + bytes.size(), buffer.end()), std::u16string(32, u'#'));
  return {buffer.data(), n};
}

std::string IntoUtf8(std::u16string_view units) {
  std::vector<char> buffer(3 * units.size() + 32, '#');
  const size_t n = Utf16ToUtf8(units.data(), units.size(), buffer.data());
  EXPECT_EQ(std::string(buffer.begin() + 3 * units.size(), buffer.end()), std::string(32, '#'));
  return {buffer.data(), n};
}

TEST(Utf, BlocksReadAsOneCharacterAtATime) {
  const std::string_view pieces[] = {
      "\xc3\xa9",     "\xe4\xb8\xad", "\xf0\x9f\x98\x80",  // two, three, four bytes
      "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80",      // U+0800, U+D7FF, U+E000
      "\xef\xbf\xbf", "\xc2\x80",     "\xdf\xbf",          // U+FFFF, U+0080, U+07FF
      "\xe0\x9f\xbf", "\xc1\xbf",     "\xed\xa0\x80",      // overlong, overlong, surrogate
      "\xc3",         "\xe4\xb8",     "\xf0\x9f\x98",      // cut short
      "\x80",         "\xff",         "\xe4\xb8\xc3\xa9",  // stray, never used, cut by another
  };
  for (const std::string_view piece : pieces) {
    for (const size_t repeat : {1u, 5u, 8u, 17u}) {
      std::string run;
      for (size_t i = 0; i < repeat; ++i) run += piece;
      for (size_t before = 0; before < 36; ++before) {
        for (const size_t after : {0u, 1u, 15u, 16u, 40u}) {
          const std::string bytes = std::string(before, 'a') + run + std::string(after, 'z');
          const std::u16string expected = DecodeOneByOne(bytes);
          ASSERT_EQ(ToUtf16(bytes), expected) << "piece " << bytes.size() << " bytes, before " << before;
          ASSERT_EQ(IntoUtf16(bytes), expected);
          ASSERT_EQ(Utf16Length(bytes.data(), bytes.size()), expected.size());
        }
      }
    }
  }
}

// Pieces well-formed and not, mixed at random so that a 16-byte block holds several and
// cuts them at every place: each block must convert and count as the character-wise
// reader does.
TEST(Utf, MixedBlocksReadAsOneCharacterAtATime) {
  // The well-formed first: one to four bytes, E0, ED and F4 at the edges of their ranges.
  const std::string_view pieces[] = {
      "a",
      "\xc3\xa9",
      "\xe4\xb8\xad",
      "\xf0\x9f\x98\x80",
      "\xe0\xa0\x80",
      "\xed\x9f\xbf",
      "\xf4\x8f\xbf\xbf",
      // Overlong (E0, F0, C0, C1), surrogate, above U+10FFFF, never used, stray, cut short.
      "\xe0\x9f\xbf",
      "\xf0\x8f\xbf\xbf",
      "\xc0\xaf",
      "\xc1\xbf",
      "\xed\xa0\x80",
      "\xf4\x90\x80\x80",
      "\xf5\x80\x80\x80",
      "\x80",
      "\xbf",
      "\xe4\xb8",
      "\xf0\x9f\x98",
  };
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
  for (int round = 0; round < 4000; ++round) {
    std::string bytes;
    // Every other text only well-formed pieces, whose blocks all pass; the rest mixes in faults.
    const bool clean = round % 2;
    for (size_t k = next() % 40; k > 0; --k) bytes += pieces[clean ? next() % 7 : next() % std::size(pieces)];
    const std::u16string expected = DecodeOneByOne(bytes);
    ASSERT_EQ(ToUtf16(bytes), expected) << "round " << round;
    ASSERT_EQ(Utf16Length(bytes.data(), bytes.size()), expected.size()) << "round " << round;
  }
}

TEST(Utf, UnitBlocksWriteAsOneUnitAtATime) {
  const std::u16string pieces[] = {
      u"a",
      u"\u0080",
      u"\u07ff",
      u"\u0800",
      u"\u4e2d",
      u"\ud7ff",
      u"\ue000",
      u"\uffff",
      u"\U0001F600",
      {char16_t(0xD800)},
      {char16_t(0xDBFF)},
      {char16_t(0xDC00)},
      {char16_t(0xDFFF)},                    // unpaired
      {char16_t(0xDC00), char16_t(0xD800)},  // the wrong way round
      {char16_t(0xDBFF), char16_t(0xE000)},  // just past the low surrogates
  };
  for (const std::u16string& piece : pieces) {
    // Alone after ASCII of every length, and inside a run of three-byte characters at
    // every place, the run itself at every offset.
    for (size_t before = 0; before < 36; ++before) {
      for (const size_t after : {0u, 1u, 15u, 16u, 40u}) {
        const std::u16string units = std::u16string(before, u'a') + piece + std::u16string(after, u'z');
        const std::string expected = EncodeOneByOne(units);
        ASSERT_EQ(ToUtf8(units), expected) << "before " << before << " after " << after;
        ASSERT_EQ(IntoUtf8(units), expected);
      }
    }
    for (size_t at = 0; at <= 20; ++at) {
      for (const size_t before : {0u, 3u, 16u, 21u}) {
        std::u16string units = std::u16string(before, u'a') + std::u16string(20, u'\u4e2d');
        units.insert(before + at, piece);
        for (size_t cut = units.size() - 3; cut <= units.size(); ++cut) {
          const std::u16string_view part(units.data(), cut);
          const std::string expected = EncodeOneByOne(part);
          ASSERT_EQ(ToUtf8(part), expected) << "at " << at << " before " << before << " cut " << cut;
          ASSERT_EQ(IntoUtf8(part), expected);
        }
      }
    }
  }
}

TEST(Utf, PiecesCutAtAsciiConvertAsTheWhole) {
  std::string bytes;
  for (int i = 0; i < 6; ++i)
    bytes += std::string(static_cast<size_t>(3 * i), 'a') +
             "\xe4\xb8\xad\xe4\xb8\xad\xc3\xa9 \xe4\xb8 \xf0\x9f\x98\x80";
  const std::u16string whole = ToUtf16(bytes);
  const std::string back = ToUtf8(whole);
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    if (cut < bytes.size() && static_cast<unsigned char>(bytes[cut]) >= 0x80) continue;
    ASSERT_EQ(ToUtf16(bytes.substr(0, cut)) + ToUtf16(bytes.substr(cut)), whole) << "cut " << cut;
  }
  const std::u16string_view units = whole;
  for (size_t cut = 0; cut <= units.size(); ++cut) {
    if (cut < units.size() && units[cut] >= 0x80) continue;
    ASSERT_EQ(ToUtf8(units.substr(0, cut)) + ToUtf8(units.substr(cut)), back) << "cut " << cut;
  }
}

}  // namespace
}  // namespace vessa
