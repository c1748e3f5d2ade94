// The fast parser, from UTF-16 text and from UTF-8 bytes, against the slow reference
// reader: the same tree and the same error text on the format's edge cases and on
// generated texts made of the characters the rules turn on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/JSON.h"
#include "tests/json/ReferenceReader.h"
#include "tests/json/TreeDump.h"
#include "text/Utf.h"

namespace vessa {
namespace {

// Checks text (UTF-16) against the reference; bytes, when given, must convert to text
// and read the same through ParseJsonUtf8.
void ExpectAsReference(const std::u16string& text, const std::string* bytes = nullptr) {
  reference::Reader ref(text);
  const Value expected = ref.Parse();
  const Value fast = ParseJson(text);
  EXPECT_TRUE(reference::SameTree(fast, expected))
      << ToUtf8(text) << "\n fast " << testing::Dump(fast) << "\n ref  " << testing::Dump(expected);
  EXPECT_EQ(LastParseError(), ref.Error()) << ToUtf8(text);
  if (!bytes) return;
  const Value fromBytes = ParseJsonUtf8(*bytes);
  EXPECT_TRUE(reference::SameTree(fromBytes, expected))
      << *bytes << "\n utf8 " << testing::Dump(fromBytes) << "\n ref  " << testing::Dump(expected);
  EXPECT_EQ(LastParseError(), ref.Error()) << *bytes;
}

void ExpectAsReference(const std::string& bytes) {
  const std::u16string text = ToUtf16(bytes);
  ExpectAsReference(text, &bytes);
}

TEST(ReferenceReader, AgreesOnTheEdgeCases) {
  const char* cases[] = {
      "{}",
      "[]",
      "( {\"a\" : [1, 2.5, \"x\", true, false, null]} )",
      "x",
      "",
      "{\"it's\":1}",
      "{a:1, b:2}",
      "{'k':'v'}",
      "{'k':'say \"hi\"'}",
      "{\"first name\": 1}",
      "{\"a\":1 \"b\":2}",
      "[,1]",
      "[1 2]",
      "[1,,2]",
      "{\"a\":1,\"a\":2}",
      "{\"a\":99999999999}",
      "{\"a\":1e5}",
      "{\"a\":12}",
      "{\"a\" 1}",
      "{\"a\":tru}",
      "{\"a\":1",
      "{\"a\":\"abc",
      "{\"a\":\"\\u4e2d\\x\\/\"}",
      "{\"a\": {\"b\": x}, \"c\": 1}",
      "// c\n{}",
      "/* c */ {}",
      "/** c */ {}",
      "{\"a\":1} tail",
      "[nul]",
      "[fals",
      "[1",
      "[\"a",
      "{\"a\":[1,2",
      "{\"\\u12\": 1}",
      "[\"\\u00e9\\u d8 3d\"]",
      "[\"\\u1\"]",
      "[\"\\u\"",
      "[\"\\",
      "[1e400, -1e400, 1e-400, -1e-400, 2.2250738585072011e-308]",
      "[4.9e-324, 2.4703282292062327e-324, 2.4703282292062328e-324, 1.7976931348623158e308]",
      "[+1, 1., .5, -.5, 1e, 1e+, --1, 1.2.3, 1e5.5, 2147483647, -2147483648, 2147483648]",
      "[0.1, 0.30000000000000004, 123456789012345678, 1234567890123456789.5, 9007199254740993.0]",
      "{\"a\":(1)}",
      "(((([1])))",
      "[/ 1 * 2 /]",
      "[1 /* x ** / */ 2]",
      "[1 /* x **/ 2]",
      "{'a\"b':1}",
      "{\"a':1\":2}",
      "{\"a\"  :\r\n 1}",
      "{ key with spaces : 1}",
      "{\"k\":}",
      "{,\"a\":1}",
      "{,,\"a\":1}",
      "[\"\xe4\xb8\xad\", \"\xf0\x9f\x98\x80\", \"\xff\", \"\xe4\xb8\"]",
      "{\"\xe4\xb8\xad\":\"\xc3\xa9\"}",
      "{\xe4\xb8\xad:1}",
      "[tr\xc3\xa9]",
      "{\"a\":\xe4\xb8\xad}",
      "[\"\\u1\xf0\x9f\x98\x80\"]",
      "[\"\\u12\xf0\x9f\x98\x80x\"]",
      "[\"\\u123\xf0\x9f\x98\x80x\"]",
      "[\"\\u\xf0\x9f\x98\x80\xf0\x9f\x98\x80\"]",
      "[n\xe4\xb8\xad]",
      "{\"a\xe4 b\":1}",
  };
  for (const char* c : cases) ExpectAsReference(std::string(c));
  // Quotes and backslashes on each side of the 16-byte steps strings are scanned in.
  for (size_t at = 0; at < 40; ++at)
    for (const char* end : {"\"", "'", "\\n\"", "\xe4\xb8\xad\"", "\\u00e9\""}) {
      const std::string plain(at, 'a');
      ExpectAsReference("[\"" + plain + end + plain + "\", '" + plain + end + "']");
    }
  // Runs of digits of every length up to past the fast path's 18, cut anywhere in the
  // words digits are read in, numbers that end the text, and each with room after it
  // for whole words (a short number near the end is read unit by unit).
  const std::string room(40, ' ');
  for (size_t whole = 1; whole <= 20; ++whole)
    for (size_t fraction = 0; fraction <= 20; ++fraction) {
      std::string number = std::string(whole - 1, '7') + "1";
      if (fraction) number += "." + std::string(fraction - 1, '3') + "9";
      for (const char* after : {",", "e-3,", "x,", "]", ".", "-", "E1,"})
        for (const std::string& end : {std::string("]"), room + "]"})
          ExpectAsReference("[" + number + after + "-" + number + end);
      ExpectAsReference("[" + number);
    }
  // Nesting at and past the limit, from both ends of a container.
  for (int depth : {999, 1000, 1001, 1500})
    for (const char* open : {"[", "{\"k\":"}) {
      std::string text;
      for (int i = 0; i < depth; ++i) text += open;
      text += "1";
      ExpectAsReference(text);
    }
  // Unpaired surrogates in UTF-16 text (no UTF-8 form).
  ExpectAsReference(std::u16string(u"[\"a") + char16_t(0xD800) + u"\", " + char16_t(0xDC00) + u"]");
  ExpectAsReference(std::u16string(u"{\"k") + char16_t(0xDFFF) + u"\" 1}");
}

// Strings with escapes long enough to be kept as UTF-8 bytes: each escape that gives a
// whole character goes into the bytes, the others (half of a pair alone, digits cut by
// the end of the text or by a character that is not ASCII) read the string as UTF-16.
// The tree, the error text and what the writer makes of the bytes are as from UTF-16.
TEST(ReferenceReader, AgreesOnLongStringsWithEscapes) {
  const std::string pad = "\xce\xb1\xce\xbb\xcf\x86\xce\xb1 text \xe6\x95\xb0\xe6\x8d\xae ";
  const char* escapes[] = {
      "\\n\\t\\r\\b\\f\\/\\\\\\\"\\'",
      "\\u00e9\\u4e2d\\u0041\\u007f\\u0080\\u07ff\\u0800\\uffff",
      "\\u0000 nul",
      "\\ud83d\\ude00\\uD83D\\uDE00",          // a pair, either case
      "\\udbff\\udfff",                        // the last pair
      "\\ud83d",                               // a high half alone
      "\\ud83d\\u0041",                        // a high half before another escape
      "\\ud83d\\ud83d\\ude00",                 // two highs, then a low
      "\\ude00\\ud83d",                        // a low half first
      "\\udc00\\udc00",                        // two lows
      "\\ud83dx\\ude00",                       // halves apart
      "\\u 4e2d \\u4e\\n2d",                   // blanks among the digits
      "\\u12g4\\uzzzz\\u12",                   // digits that stop early
      "\\u12\xe4\xb8\xad\\u\xf0\x9f\x98\x80",  // not ASCII among the four
      "\\u123\xe4\xb8\xad\\u12\xc3\xa9",
      "\\ud83d\\u12\xe4\xb8\xad",        // a pair cut by it
      "\xe4\xb8\\u00e9\xa9\xff\\n\xe4",  // malformed bytes beside escapes
      "\xd0\\\x81 \xe4\\\xb8\xad",       // what a lead's cut-off bytes would make whole
      "\\q\\",                           // an unknown escape, a backslash before the quote
  };
  for (const char* e : escapes)
    for (const std::string& text : {pad + e, e + pad, pad + e + pad}) {
      const std::string json = "[\"" + text + "\", {\"k\": '" + text + "'}]";
      ExpectAsReference(json);
      const std::u16string written = ToJsonText(ParseJson(ToUtf16(json)));
      EXPECT_EQ(ToJsonUtf8(ParseJsonUtf8(json)), ToUtf8(written)) << json;
      for (size_t cut = 3; cut < 12; ++cut) ExpectAsReference(json.substr(0, json.size() - cut));
      ExpectAsReference("[\"" + text);
    }
}

// Texts drawn from the characters the rules turn on, so that the generated cases hit
// the lenient corners (comments, quotes, escapes, numbers, words) densely.
TEST(ReferenceReader, AgreesOnGeneratedTexts) {
  const std::vector<std::string> pieces = {
      "{",
      "}",
      "[",
      "]",
      "\"",
      "'",
      ":",
      ",",
      " ",
      "\t",
      "\r",
      "\n",
      "(",
      ")",
      "/",
      "*",
      "\\",
      "\\u",
      "0",
      "1",
      "9",
      "-",
      "+",
      ".",
      "e",
      "E",
      "a",
      "f",
      "x",
      "t",
      "n",
      "true",
      "false",
      "null",
      "tru",
      "nul",
      "\xc3\xa9",
      "\xe4\xb8\xad",
      "\xf0\x9f\x98\x80",
      "\xff",
      "\xe4\xb8",
      "\x80",
      "2147483648",
      "1e999",
      "0.1234567890123456789",
      "\"k\":",
      "/*",
      "*/",
      "//",
  };
  std::mt19937 random(20261222);
  for (int round = 0; round < 20000; ++round) {
    std::string text = random() % 2 ? "{" : "[";
    const size_t count = random() % 24;
    for (size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    ExpectAsReference(text);
    if (::testing::Test::HasFailure()) break;  // one input is enough to look at
  }
}

}  // namespace
}  // namespace vessa
