// ParseJson, its error text and the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "tests/json/TreeDump.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using testing::Dump;

struct ParseCase {
  const char* text;
  const char* tree;
  const char* error;  // CR LF written as \r\n
};

void ExpectParses(const ParseCase& c) {
  const Value v = ParseJson(ToUtf16(c.text));
  EXPECT_EQ(Dump(v), c.tree) << c.text;
  EXPECT_EQ(ToUtf8(LastParseError()), c.error) << c.text;
}

TEST(ParseJson, StandardAndLenientForms) {
  const ParseCase cases[] = {
      {"{}", "{}", ""},
      {"[]", "[]", ""},
      {R"(( {"a" : [1, 2.5, "x", true, false, null]} ))", R"({a=[i:1,d:2.5,"x",true,false,null]})", ""},
      {"{a:1, b:2}", "{a=i:1;b=i:2}", ""},
      {"{'k':'v'}", R"({k="v"})", ""},
      {R"({'k':'say "hi"'})", R"({k="say "hi""})", ""},
      {R"({"first name": 1})", "{firstname=i:1}", ""},
      {R"({"a":1 "b":2})", "{a=i:1;b=i:2}", ""},
      {"[,1]", "[i:1]", ""},
      {"[1 2]", "[i:1,i:2]", ""},
      {R"({,"a":1})", "{a=i:1}", ""},
      {"{\"a\":1} tail", "{a=i:1}", ""},
      {"// c\n{\"a\":1}", "{a=i:1}", ""},
      {"/* c */ {}", "{}", ""},
      {"[1, /* two */ 2 // three\n, 3]", "[i:1,i:2,i:3]", ""},
      {"[1 / 2 * 3]", "[i:1,i:2,i:3]", ""},
      {R"({"a":1e5,"b":12,"c":-0,"d":007,"e":+5,"f":1.,"g":.5,"h":1E2,"i":-1.5e-3})",
       "{a=d:100000;b=i:12;c=i:0;d=i:7;e=i:5;f=d:1;g=d:0.5;h=d:100;i=d:-0.0015}", ""},
      {"[-2147483648, 2147483647, 1e-400]", "[i:-2147483648,i:2147483647,d:0]", ""},
      {R"({"a":"\u4e2d\x\/"})", "{a=\"\xE4\xB8\xADx/\"}", ""},
      {R"(["\b\f\n\r\t\"\\\/\'", '\'"', "\u00E9\u 41x"])",
       "[\"\b\f\n\r\t\"\\/'\",\"'\"\",\"\xC3\xA9"
       "A\"]",
       ""},
      {R"({"{":"}"})", R"({{="}"})", ""},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

TEST(ParseJson, RecordsFailuresAndKeepsWhatItRead) {
  const ParseCase cases[] = {
      {"x", "nothing", "Invalid JSON"},
      {"", "nothing", "Invalid JSON"},
      {"/** c */ {}", "nothing", "Invalid JSON"},
      {R"({"it's":1})", "{its:1}=empty;=empty}", "Key already exists: \r\n"},
      {"[1,,2]", "[i:1]", "Type mismatch: ,2]\r\n"},
      {R"({"a":1,"a":2})", "{a=i:1}", "Key already exists: a\r\n"},
      {R"({"a":99999999999})", "{}", "Overflow: a\r\n"},
      {R"({"a" 1})", "{a=i:1}", "Invalid Key at position 6 : a\r\n"},
      {R"({"a":tru})", "{a=false;tru}=empty;=empty}",
       "Invalid Boolean at position 6 : tru}\r\nKey already exists: \r\n"},
      {R"({"a":1)", "{a=empty;=empty}", "Key already exists: \r\n"},
      {R"({"a":"abc)", R"({a="abc";=empty})", "Key already exists: \r\n"},
      {R"({"a": {"b": x}, "c": 1})", "{a={};x},c=i:1}", "Type mismatch: b\r\n"},
      {"[2147483648]", "[]", "Overflow: ]\r\n"},
      {"[1e400, 2]", "[]", "Overflow: , 2]\r\n"},
      {"[1e]", "[]", "Type mismatch: ]\r\n"},
      {"[1-2]", "[]", "Type mismatch: ]\r\n"},
      {"[1.5.2]", "[]", "Type mismatch: ]\r\n"},
      {"[nul, 1]", "[]", "Invalid null value at position 2 : nul, 1]\r\n"},
      // An array stops when an element cannot move the position on.
      {"[1, tru]", "[i:1]", "Invalid Boolean at position 5 : tru]\r\n"},
      {"[1,2", "[i:1,empty]", "Unexpected end of text: \r\n"},
      {R"(["abc)", R"(["abc"])", "Unexpected end of text: \r\n"},
      {R"(["\u41)", "[\"A\"]", "Unexpected end of text: \r\n"},
      {R"({"a":[1 x], "b":2})", "{a=[i:1];x],b=i:2}", "Type mismatch: x], \"b\":2}\r\n"},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

TEST(ParseJson, EachParseStartsWithAnEmptyErrorText) {
  ParseJson(u"x");
  EXPECT_EQ(LastParseError(), u"Invalid JSON");
  ParseJson(u"[1,,2]");
  EXPECT_EQ(LastParseError(), u"Type mismatch: ,2]\r\n");
  ParseJson(u"{}");
  EXPECT_EQ(LastParseError(), u"");
  ParseJson(u"x");
  ClearLastParseError();
  EXPECT_EQ(LastParseError(), u"");
}

// Each message knows where it lies in the error text and the position it was
// recorded at, in UTF-16 code units also when read from bytes: a CR LF or a position
// quoted from the text changes neither.
TEST(ParseJson, MessagesKeepTheirBoundsAndPlace) {
  struct Want {
    std::u16string text;
    size_t position;
  };
  const std::string bytes =
      "{\"\xC3\xA9\" 1, \"b\": [1,,\r\n at position 1]\r\n, \"\xF0\x9F\x98\x80\": tru, \"d\": {\"e\": 1x}, "
      "\"\" 2}";
  const Want want[] = {
      {u"Invalid Key at position 6 : \u00E9", 6},
      {u"Type mismatch: ,\r\n at position 1]\r\n", 17},
      {u"Invalid Boolean at position 45 : tru, \"d\": {\"e\": 1x}, \"\" 2}", 45},
      {u"Invalid Key at position 69 : x},", 69},
      {u"Key already exists: ", 71},
  };
  for (const bool utf8 : {false, true}) {
    utf8 ? ParseJsonUtf8(bytes) : ParseJson(ToUtf16(bytes));
    const std::u16string& error = LastParseError();
    const std::span<const ParseMessage> messages = LastParseMessages();
    ASSERT_EQ(messages.size(), std::size(want)) << ToUtf8(error);
    size_t end = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].offset, end) << i;
      EXPECT_EQ(error.substr(messages[i].offset, messages[i].length), want[i].text) << i;
      EXPECT_EQ(messages[i].position, want[i].position) << i;
      end = messages[i].offset + messages[i].length + 2;
    }
    EXPECT_EQ(end, error.size());
  }
  ParseJson(u" \n x");
  ASSERT_EQ(LastParseMessages().size(), 1u);
  EXPECT_EQ(LastParseMessages()[0].position, 4u);
  EXPECT_EQ(LastParseMessages()[0].length, 12u);
  ClearLastParseError();
  EXPECT_TRUE(LastParseMessages().empty());
}

// Each thread has its own error text: parses on several threads at once each see the
// messages of their own latest parse, and a parse elsewhere empties none of them.
TEST(ParseJson, EachThreadHasItsOwnErrorText) {
  std::atomic<int> ready{0};
  std::vector<std::u16string> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::u16string bad = u"[1,," + std::u16string(1, char16_t(u'a' + t)) + u"]";
      ParseJson(bad);
      ++ready;
      while (ready.load() < 4) std::this_thread::yield();  // every thread has parsed
      for (int i = 0; i < 200; ++i) ParseJson(i % 2 ? bad : u"{}");
      seen[t] = LastParseError();
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(seen[t], u"Type mismatch: ," + std::u16string(1, char16_t(u'a' + t)) + u"]\r\n") << t;
  ParseJson(u"{}");
  std::thread([] { ParseJson(u"x"); }).join();
  EXPECT_EQ(LastParseError(), u"");
}

// A string value that holds U+0000 keeps it: texts are counted, not terminated.
TEST(ParseJson, KeepsNulCharacters) {
  const Value v = ParseJson(u"[\"a\\u0000b\"]");
  EXPECT_EQ(v.AsCollection()->Item(1).AsText(), std::u16string_view(u"a\0b", 3));
}

int Depth(const Value& v) {
  int depth = 0;
  for (Value cur = v;;) {
    const Collection* c = cur.AsCollection();
    const Dictionary* d = cur.AsDictionary();
    if (c && c->Count() > 0)
      cur = c->Item(1);
    else if (d && d->Count() > 0)
      cur = d->ItemAt(0);
    else
      return depth + (c || d);
    ++depth;
  }
}

// Nesting too deep is a raised failure of the innermost reader: the readers around it
// take what it holds and read on from where it stopped, the next bracket opening a
// container one level up.
TEST(ParseJson, NestingTooDeepIsCaughtByTheInnermostReader) {
  const std::u16string open(kMaxJsonDepth, u'['), close(kMaxJsonDepth, u']');
  // The innermost array stops at the bracket past the limit, without its own "]": the
  // array a level up reads that bracket as a new element, and the outer object finds
  // the "]" left over at the start of its next key.
  Value v = ParseJson(u"{\"a\":" + open + close + u",\"b\":2}");
  EXPECT_EQ(LastParseError(), u"Nesting too deep: []]]]]]]]]]]]]]]]]]]\r\n");
  const std::u16string around = open.substr(2), closing = close.substr(2);
  EXPECT_EQ(ToJsonText(v), u"{\"a\":" + around + u"[],[]" + closing + u",\"],b\":2}");
  EXPECT_EQ(Depth(v), kMaxJsonDepth);

  // Unclosed: the array a level up reads the last bracket and "b" in it, then each
  // array around it stops at the ":" that starts no value.
  v = ParseJson(u"{\"a\":" + open + u",\"b\":2}");
  std::u16string want = u"Nesting too deep: [,\"b\":2}\r\n";
  for (int i = 1; i < kMaxJsonDepth; ++i) want += u"Type mismatch: :2}\r\n";
  EXPECT_EQ(LastParseError(), want);
  EXPECT_EQ(ToJsonText(v), u"{\"a\":" + around + u"[],[\"b\"]" + closing + u",\"\":2}");

  // Objects: the innermost records its key.
  std::u16string objects;
  for (int i = 0; i <= kMaxJsonDepth; ++i) objects += u"{\"k\":";
  objects += u"1" + std::u16string(kMaxJsonDepth + 1, u'}') + u"]";
  v = ParseJson(objects);
  EXPECT_EQ(LastParseError().substr(0, 21), u"Nesting too deep: k\r\n");
  EXPECT_EQ(Depth(v), kMaxJsonDepth);

  // Just inside the limit everything reads.
  v = ParseJson(open + close);
  EXPECT_EQ(LastParseError(), u"");
  EXPECT_EQ(Depth(v), kMaxJsonDepth);
}

// A million open brackets, each past the limit, are read in linear time without
// exhausting the stack; the error text stays within its bound.
TEST(ParseJson, DeepNestingWithoutEndStaysBounded) {
  for (const std::u16string& unit : {std::u16string(u"["), std::u16string(u"{\"k\":")}) {
    std::u16string text;
    for (int i = 0; i < 1'000'000; ++i) text += unit;
    const Value v = ParseJson(text);
    EXPECT_EQ(LastParseError().substr(0, 18), u"Nesting too deep: ");
    EXPECT_LE(LastParseError().size(), size_t{1} << 24);
    EXPECT_EQ(Depth(v), kMaxJsonDepth);
  }
}

// Keys of one length and the same ends, which the duplicate scan's prints cannot tell
// apart, still read in order with their duplicates found, before and after the object
// leaves the scan for its keyed index.
TEST(ParseJson, KeysThatShareTheirEndsFindTheirDuplicates) {
  for (const int members : {3, 9, 12, 40, 70}) {
    std::u16string text = u"{";
    auto key = [](int i) { return u"kkkk" + ToUtf16(std::to_string(1000 + i)) + u"kkkk"; };
    for (int i = 0; i < members; ++i) text += u"\"" + key(i) + u"\":" + ToUtf16(std::to_string(i)) + u",";
    text += u"\"" + key(members / 2) + u"\":-1, \"after\": 0}";
    const Value v = ParseJson(text);
    EXPECT_EQ(LastParseError(), u"Key already exists: " + key(members / 2) + u"\r\n") << members;
    const Dictionary& d = *v.AsDictionary();
    ASSERT_EQ(d.Count(), members) << members;
    for (int i = 0; i < members; ++i) {
      EXPECT_EQ(d.KeyAt(i), key(i));
      EXPECT_EQ(d.Item(key(i)).AsInt32(), i);
    }
  }
}

// Messages that quote the rest of the text stop at a fixed total size instead of
// growing with the square of the text.
TEST(ParseJson, ErrorTextStaysBounded) {
  std::u16string text = u"{";
  for (int i = 0; i < 200'000; ++i) text += u"k" + ToUtf16(std::to_string(i)) + u":t ";
  const Value v = ParseJson(text);
  EXPECT_GT(v.AsDictionary()->Count(), 1000);
  EXPECT_LE(LastParseError().size(), size_t{1} << 24);
  EXPECT_TRUE(LastParseError().starts_with(u"Invalid Boolean at position 5 : t k1:t"));
  EXPECT_TRUE(LastParseError().ends_with(u"\r\n"));
}

// Doubles read through the extended-precision shortcut must be the nearest double, the
// same bits as from_chars gives, ties and near-ties included.
TEST(ParseJson, ReadsDoublesExactly) {
  std::vector<std::string> numbers = {"9007199254740993.0",
                                      "9007199254740995.0",
                                      "0.1",
                                      "0.3",
                                      "-65.613616999999977",
                                      "43.420273000000009",
                                      "1.7976931348623157e308",
                                      "5e-324",
                                      "2.2250738585072014e-308",
                                      "123456789012345678e-27",
                                      "999999999999999999e27",
                                      "0.000000000000000001e-9"};
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 200'000; ++i) {
    std::string digits = std::to_string(random() % 1'000'000'000'000'000'000ull);
    const size_t point = random() % (digits.size() + 1);
    std::string text = (random() & 1 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    numbers.push_back(text);
  }
  std::string json = "[";
  for (const std::string& t : numbers) json += t + ",";
  json.back() = ']';
  const Value v = ParseJson(ToUtf16(json));
  ASSERT_EQ(LastParseError(), u"");
  const Collection* c = v.AsCollection();
  ASSERT_EQ(c->Count(), static_cast<int32_t>(numbers.size()));
  int wrong = 0;
  for (size_t i = 0; i < numbers.size(); ++i) {
    double expected = 0;
    std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
    const double got = c->Item(static_cast<int32_t>(i + 1)).AsDouble();
    if (std::memcmp(&got, &expected, sizeof got) != 0 && ++wrong < 10) ADD_FAILURE() << numbers[i];
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ParseJson, DecimalPointIsADotUnderAnyLocale) {
#ifdef _WIN32
  const char* german = "German_Germany.1252";
#else
  setenv("LOCPATH", VESSA_JSON_LOCALE_DIR, 1);
  const char* german = "de_DE.UTF-8";
#endif
  if (!std::setlocale(LC_ALL, german) || std::localeconv()->decimal_point[0] != ',')
    GTEST_SKIP() << "no locale with a decimal comma";
  const Value v = ParseJson(u"[1.5, 2e-1]");
  const std::u16string written = ToJsonText(v);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(Dump(v), "[d:1.5,d:0.2]");
  EXPECT_EQ(written, u"[1.5,0.2]");
}

struct SkipCase {
  const char16_t* text;
  int32_t end;  // 1-based position SkipBlanks stops at
};

// The reader and the entry the settings scan uses.
TEST(Readers, SkipBlanksFollowsItsCommentRules) {
  const SkipCase cases[] = {
      {u"  x", 3},        {u"\t\r\n( )x", 7},        {u"// c\nx", 6}, {u"/* a\n b */x", 11}, {u"/x", 2},
      {u"*x", 2},         {u"// a / x\ny", 8},  // a "/" inside a line comment ends it
      {u"/** x */y", 10},                       // "**" clears the marker: the comment never closes
      {u"/* x **/y", 10}, {u"/* x */ /* y */z", 16}, {u"", 1},
  };
  for (const SkipCase& c : cases) {
    int32_t pos = 1;
    jsonreaders::SkipBlanks(c.text, pos);
    EXPECT_EQ(pos, c.end) << ToUtf8(c.text);
    EXPECT_EQ(SkipJsonBlanks(c.text, 0) + 1, static_cast<size_t>(c.end)) << ToUtf8(c.text);
  }
  EXPECT_EQ(SkipJsonBlanks(u"ab /* c */ d", 2), 11u);
}

TEST(Readers, MovePastWhatTheyRead) {
  int32_t pos = 1;
  EXPECT_EQ(jsonreaders::ReadKey(u" 'a b' : 1", pos), u"ab");
  EXPECT_EQ(pos, 9);
  pos = 1;
  EXPECT_EQ(jsonreaders::ReadString(u"'it''s'", pos), u"it");
  EXPECT_EQ(pos, 5);
  pos = 2;
  EXPECT_EQ(jsonreaders::ReadNumber(u"[12]", pos).AsInt32(), 12);
  EXPECT_EQ(pos, 4);
  pos = 1;
  EXPECT_TRUE(jsonreaders::ReadNumber(u"12", pos).IsEmpty());  // the text ends inside it
  pos = 1;
  EXPECT_TRUE(jsonreaders::ReadNull(u"nil", pos).IsEmpty());
  EXPECT_EQ(pos, 1);
  pos = 1;
  EXPECT_EQ(jsonreaders::ReadBoolean(u"false,", pos).AsBool(), false);
  EXPECT_EQ(pos, 6);
}

TEST(Readers, RaiseWhatContainersCatch) {
  ClearLastParseError();
  int32_t pos = 1;
  try {
    jsonreaders::ReadNumber(u"1e ", pos);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::TypeMismatch);
  }
  pos = 1;
  try {
    jsonreaders::ReadValue(u"99999999999]", pos);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::Overflow);
  }
  pos = 1;
  EXPECT_EQ(jsonreaders::ReadObject(u"x", pos)->Count(), 0);
  EXPECT_EQ(LastParseError(), u"Invalid Object at position 1 : x\r\n");
  ClearLastParseError();
  jsonreaders::ReadArray(u" 12345678901234567890123", pos);
  EXPECT_EQ(LastParseError(), u"Invalid Array at position 2 : 12345678901234567890\r\n");
}

// Values one after another, as vessa-cli json reads them: each value's tree (or its
// elements, handed on one by one) and error text, up to the first value with messages.
std::string ReadValues(std::string& bytes, jsonreaders::ReadProgress* progress, bool handedOn) {
  std::string out;
  int32_t position = 1;
  for (;;) {
    jsonreaders::SkipBlanks(bytes, position);
    if (position > static_cast<int32_t>(bytes.size())) break;
    const char first = bytes[position - 1];
    ClearLastParseError();
    if (first == '{') {
      out += Dump(Value(jsonreaders::ReadObject(bytes, position, progress)));
    } else if (first == '[' && handedOn) {
      jsonreaders::ReadArray(
          bytes, position, [&](Value&& item, int32_t) { out += Dump(item) + ","; }, progress);
    } else if (first == '[') {
      out += Dump(Value(jsonreaders::ReadArray(bytes, position, progress)));
    } else {
      break;
    }
    out += "\n" + ToUtf8(LastParseError());
    if (!LastParseError().empty()) break;
  }
  return out;
}

// The bytes before each position told are overwritten with zeros, as pages given back
// read: trees and messages stay those of a read without progress, with the messages'
// positions counting the non-ASCII text before them.
TEST(Readers, ReadNoByteBeforeThePositionTheyTold) {
  // The text n times, each "#" in it the count so far.
  auto times = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      for (const char c : text) c == '#' ? out += std::to_string(i) : out += c;
    return out;
  };
  const std::string record = "{\"n\xC3\xA9\": \"\xE2\x82\xAC\xF0\x9F\x98\x80\", \"v\": [1, 2.5, true]},\n";
  const std::string inputs[] = {
      "[" + times(record, 40) + "{\"\xC3\xA9\" 1}]",                               // a message after them
      "{" + times("\"k#\xC3\xA9\": [\"\xE2\x82\xAC\"],\n", 40) + "\"x\": tru}",    // quoting the rest
      "[{\"\xC3\xA9\" 1}, " + times(record, 40) + "{\"a\": nul}]",                 // before and after
      times("{\"k\xC3\xA9\": [1, 2]}\n", 40) + "[1, {\"\xC3\xA9\" 1}]",            // values after values
      "[[" + times("\"\xE2\x82\xAC\xE2\x82\xAC\", ", 60) + "1], [1,, \xC3\xA9]]",  // nested
      "[" + times(record, 40) + std::string(1001, '[') + "\xC3\xA9",               // nesting too deep
  };
  for (const std::string& input : inputs) {
    for (const bool handedOn : {false, true}) {
      std::string plain = input;
      const std::string want = ReadValues(plain, nullptr, handedOn);
      std::string bytes = input;
      jsonreaders::ReadProgress progress;
      progress.step = 64;
      int32_t last = 1;
      int told = 0;
      progress.consumed = [&](int32_t position) {
        EXPECT_GE(position, last + 64);
        std::fill(bytes.begin(), bytes.begin() + (position - 1), '\0');
        last = position;
        ++told;
      };
      EXPECT_EQ(ReadValues(bytes, &progress, handedOn), want) << input.substr(0, 40);
      EXPECT_GT(told, 4) << input.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace vessa
