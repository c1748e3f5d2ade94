// ToJsonText, WriteArrayDimension and the two escapers.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json/JSON.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {
namespace {

// An object that is neither container.
class OtherObject : public CustomObject {
 public:
  std::u16string_view TypeName() const noexcept override { return u"Recordset"; }
};

TEST(ToJsonText, WritesEachKind) {
  auto d = MakeRef<Dictionary>();
  d->Add(u"k", Value());
  d->Add(u"o", MakeRef<OtherObject>());
  d->Add(u"n", Value::Null());
  d->Add(u"q\"k", 1);  // keys are written unescaped
  struct Case {
    Value v;
    std::u16string json;
  };
  const Case cases[] = {
      {Value(MakeRef<Dictionary>()), u"{}"},
      {Value(MakeRef<Collection>()), u"[]"},
      {Value(d), u"{\"k\":,\"o\":,\"n\":null,\"q\"k\":1}"},
      {Value::Null(), u"null"},
      {Value(), u""},
      {Value::Nothing(), u""},
      {Value(MakeRef<OtherObject>()), u""},
      {Value(true), u"true"},
      {Value(false), u"false"},
      {Value(-42), u"-42"},
      {Value(1.5), u"1.5"},
      {Value(1e5), u"100000"},
      {Value(1e21), u"1e+21"},
      {Value(-0.0), u"0"},
      {Value::Int64(INT64_MAX), u"9223372036854775807"},
      {Value::Byte(255), u"255"},
      {Value::Int16(-32768), u"-32768"},
      {Value::Single(2.5f), u"2.5"},
      // JSON has no NaN or infinity; written as null, they read back.
      {Value(std::numeric_limits<double>::quiet_NaN()), u"null"},
      {Value(std::numeric_limits<double>::infinity()), u"null"},
      {Value(-std::numeric_limits<double>::infinity()), u"null"},
      {Value::Single(std::numeric_limits<float>::infinity()), u"null"},
      {Value::Single(-std::numeric_limits<float>::quiet_NaN()), u"null"},
      {Value::FromDate({2026, 12, 22, 2, 11, 22}), u"\"2026-12-22 02:11:22\""},
      {Value(u"\"\\/\t\u00E9\u4E2D"), u"\"\\\"\\\\\\/\\t\\u00E9\\u4E2D\""},
      {Value(Ref<ValueArray>()), u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToJsonText(c.v), c.json) << ToUtf8(c.json);
    EXPECT_EQ(ToJsonUtf8(c.v), ToUtf8(c.json));
  }
}

// The UTF-8 writers give the bytes of the UTF-16 one converted: texts escaped in runs
// of eight with the odd character at every place, keys (unescaped) converted, a lone
// surrogate in a key as U+FFFD; the sink's pieces add up to the same bytes.
TEST(ToJsonUtf8, GivesTheUtf16TextConverted) {
  auto d = MakeRef<Dictionary>();
  d->Add(u"中文 key", 1);
  d->Add(std::u16string(u"lone ") + char16_t(0xD800), 2);
  // Long non-ASCII keys go through the block conversion; a high surrogate before
  // U+E000 is no pair.
  std::u16string cjk;
  for (int i = 0; i < 300; ++i) cjk += char16_t(0x4E00 + i * 7);
  d->Add(cjk, cjk);
  d->Add(u"a" + cjk + std::u16string(u"\xE9\U0001F600"), 3);
  d->Add(std::u16string{char16_t(0xD83D), char16_t(0xE000)} + cjk, 4);
  Ref<Collection> texts = MakeRef<Collection>();
  for (char16_t odd :
       {u'"', u'\\', u'/', u'\n', u'\x1F', u'\x7F', u'\xE9', char16_t(0x8000), char16_t(0xFFFF)})
    for (size_t at = 0; at < 19; ++at) {
      std::u16string t(18, u'a');
      t.insert(at, 1, odd);
      texts->Add(t);
    }
  d->Add(u"texts", texts);
  const std::u16string wide = ToJsonText(Value(d));
  EXPECT_EQ(ToJsonUtf8(Value(d)), ToUtf8(wide));
  EXPECT_NE(ToUtf8(wide).find("\"lone \xef\xbf\xbd\""), std::string::npos);
  EXPECT_NE(ToUtf8(wide).find("\"\xef\xbf\xbd\xee\x80\x80\xe4\xb8\x80"), std::string::npos);

  // Past one piece, and a text longer than a piece on its own.
  Ref<Collection> big = MakeRef<Collection>();
  for (int i = 0; i < 30000; ++i) big->Add(u"item text " + std::u16string(1, char16_t(u'a' + i % 26)));
  big->Add(std::u16string(200000, u'\xE9'));
  auto longKeys = MakeRef<Dictionary>();
  longKeys->Add(std::u16string(30000, char16_t(0x4E2D)), 1);  // a key longer than a piece
  longKeys->Add(std::u16string(100, u'\xE9') + cjk, 2);
  big->Add(longKeys);
  const std::string whole = ToJsonUtf8(Value(big));
  EXPECT_EQ(whole, ToUtf8(ToJsonText(Value(big))));
  std::string pieces;
  int calls = 0;
  WriteJsonUtf8(Value(big), [&](std::string_view piece) {
    pieces += piece;
    ++calls;
  });
  EXPECT_EQ(pieces, whole);
  EXPECT_GT(calls, 2);
}

TEST(ToJsonText, WritesWhatWasParsed) {
  EXPECT_EQ(ToJsonText(ParseJson(u"{\"a\" : [1, 2.5, \"x\", true, false, null]}")),
            u"{\"a\":[1,2.5,\"x\",true,false,null]}");
  EXPECT_EQ(ToJsonText(ParseJson(u"[{'b':{c:[[],{}]}}, \"\\u0001\"]")),
            u"[{\"b\":{\"c\":[[],{}]}},\"\\u0001\"]");
}

int WriteError(const Value& v) {
  try {
    ToJsonText(v);
  } catch (const RuntimeError& e) {
    try {
      ToJsonUtf8(v);
    } catch (const RuntimeError& e8) {
      EXPECT_EQ(e8.Number(), e.Number());
      return e.Number();
    }
    ADD_FAILURE() << "ToJsonUtf8 raised nothing";
  }
  return 0;
}

// Strings read from UTF-8 that are long enough are kept as their bytes: the writers
// escape them from the bytes, AsText converts them once, and copies taken before that
// still give the same text.
TEST(ToJsonUtf8, WritesTextsKeptAsBytesAsTheirUtf16Form) {
  const std::string texts[] = {
      std::string(21, 'a'),  // the longest converted at once
      std::string(22, 'a'),  // the shortest kept
      "\xe6\x95\xb0\xe6\x8d\xae\xe4\xb8\x8b\xe8\xbd\xbd \xce\xb1\xce\xbb\xcf\x86\xce\xb1 <>/",
      "\xf0\x9f\x98\x80\xf0\x9f\x9a\x80 \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb tail",
      "bad \xc0\xaf \xed\xa0\x80 \xe6\x95 \xf0\x9f\x98 \xff cut at the end \xe6",
      "\x01\x1f\x7f controls and DEL, \xc2\x80\xc2\xa0\xdf\xbf two-byte ends",
      std::string(40, '\xe4') + "\xef\xbf\xbf\xef\xbf\xbd",  // lone leads, U+FFFF
  };
  for (const std::string& t : texts) {
    const std::string json = "[\"" + t + "\",{\"k\":\"" + t + "\"}]";
    const std::u16string wide = ToUtf16(json);
    const Value expected = ParseJson(wide);
    const Value v = ParseJsonUtf8(json);
    const std::u16string_view want = expected.AsCollection()->Item(1).AsText();
    const std::u16string written = ToJsonText(expected);
    EXPECT_EQ(ToJsonUtf8(v), ToUtf8(written)) << t;
    EXPECT_EQ(ToJsonText(v), written) << t;
    const Value copy = v.AsCollection()->Item(1);
    const Value& held = v.AsCollection()->Item(1);
    EXPECT_EQ(held.HoldsUtf8(), t.size() > 21) << t;
    const std::u16string_view text = held.AsText();
    EXPECT_EQ(text, want) << t;
    EXPECT_EQ(held.AsText().data(), text.data()) << "converted once";
    EXPECT_TRUE(copy.HoldsUtf8() || t.size() <= 21) << "a copy keeps the bytes";
    EXPECT_EQ(copy.AsText(), want) << t;
    EXPECT_EQ(TextForm(v.AsCollection()->Item(2).AsDictionary()->Item(u"k")), want) << t;
    EXPECT_EQ(ToJsonUtf8(v), ToUtf8(written)) << "after AsText: " << t;
  }
}

TEST(ToJsonText, RefusesContainersThatHoldThemselvesOrNestTooDeep) {
  auto c = MakeRef<Collection>();
  c->Add(1);
  c->Add(c);
  EXPECT_EQ(WriteError(c), err::OutOfStackSpace);
  c->RemoveAll();  // break the cycle so the collection can go

  auto d = MakeRef<Dictionary>();
  d->Add(u"self", d);
  EXPECT_EQ(WriteError(d), err::OutOfStackSpace);
  d->RemoveAll();

  auto build = [](int depth) {
    Value v(MakeRef<Collection>());
    for (int i = 1; i < depth; ++i) {
      auto outer = MakeRef<Collection>();
      outer->Add(std::move(v));
      v = outer;
    }
    return v;
  };
  EXPECT_EQ(ToJsonText(build(kMaxJsonDepth)).size(), size_t{2} * kMaxJsonDepth);
  EXPECT_EQ(WriteError(build(kMaxJsonDepth + 1)), err::OutOfStackSpace);
}

TEST(WriteArrayDimension, WritesRowsFirstSubscriptOutermost) {
  auto a = MakeRef<ValueArray>(std::initializer_list<ArrayBound>{{0, 1}, {0, 1}});
  a->Item({0, 0}, u"e00");
  a->Item({0, 1}, 1);
  a->Item({1, 0}, Value::Null());
  a->Item({1, 1}, true);
  EXPECT_EQ(ToJsonText(Value(a)), u"[[\"e00\",1],[null,true]]");
  const int32_t row[] = {1};
  EXPECT_EQ(WriteArrayDimension(*a, 2, row), u"[null,true]");

  auto flat = MakeRef<ValueArray>(std::initializer_list<ArrayBound>{{-1, 1}});
  flat->Item({0}, 2.5);
  EXPECT_EQ(ToJsonText(Value(flat)), u"[,2.5,]");
  EXPECT_EQ(ToJsonText(Value(MakeRef<ValueArray>())), u"");
  EXPECT_EQ(ToJsonText(Value(MakeRef<ValueArray>(std::initializer_list<ArrayBound>{{1, 0}}))), u"[]");
  EXPECT_EQ(ToJsonText(Value(MakeRef<ValueArray>(std::initializer_list<ArrayBound>{{0, 0}, {0, 0}, {0, 0}}))),
            u"[[[]]]");
}

// Every writer gives the UTF-16 writer's text, in bytes: whole, and in the pieces of
// the sink.
void ExpectSameFromEveryWriter(const Value& v, const char* what) {
  const std::string wanted = ToUtf8(ToJsonText(v));
  EXPECT_EQ(ToJsonUtf8(v), wanted) << what;
  std::string pieces;
  WriteJsonUtf8(v, [&](std::string_view piece) { pieces += piece; });
  EXPECT_EQ(pieces.size(), wanted.size()) << what;
  EXPECT_TRUE(pieces == wanted) << what;
}

// Elements that fail after more than a piece of their text (64 KiB) are taken back
// whole, also where the pieces would have gone out: alone, after a piece of good
// elements, inside the element of an outer array, one nested in another, and one that
// fails after an array inside it was written.
TEST(WriteArrayDimension, FailingElementsPastAPieceWriteNothingInEveryWriter) {
  Value tooDeep(MakeRef<Collection>());
  for (int i = 0; i < kMaxJsonDepth; ++i) {
    auto outer = MakeRef<Collection>();
    outer->Add(std::move(tooDeep));
    tooDeep = outer;
  }
  auto failing = MakeRef<Collection>();
  failing->Add(std::u16string(70000, u'x'));
  failing->Add(tooDeep);
  auto array = [](std::initializer_list<Value> items) {
    auto a =
        MakeRef<ValueArray>(std::initializer_list<ArrayBound>{{0, static_cast<int32_t>(items.size()) - 1}});
    int32_t i = 0;
    for (const Value& item : items) a->Item({i++}, item);
    return Value(a);
  };
  const Value alone = array({Value(failing)});
  EXPECT_EQ(ToJsonText(alone), u"[]");
  ExpectSameFromEveryWriter(alone, "alone");
  const Value after = array({Value(std::u16string(70000, u'a')), Value(failing), Value(3)});
  EXPECT_EQ(ToJsonText(after).size(), size_t{70000 + 7});
  ExpectSameFromEveryWriter(after, "after a piece");
  auto holder = MakeRef<Dictionary>();
  holder->Add(u"k", after);
  holder->Add(u"f", failing);
  ExpectSameFromEveryWriter(array({Value(1), Value(holder), Value(2)}), "in an outer element");
  ExpectSameFromEveryWriter(
      array({Value(std::u16string(70000, u'b')), array({Value(failing), Value(4)}), alone}), "nested");
  auto failsAfterAnArray = MakeRef<Collection>();
  failsAfterAnArray->Add(std::u16string(70000, u'c'));
  failsAfterAnArray->Add(array({Value(std::u16string(70000, u'd'))}));
  failsAfterAnArray->Add(tooDeep);
  ExpectSameFromEveryWriter(array({Value(failsAfterAnArray), Value(5)}), "failing after an inner array");
}

// A failing element contributes nothing; the array writer itself never fails.
TEST(WriteArrayDimension, AFailingElementWritesNothing) {
  auto self = MakeRef<Collection>();
  self->Add(self);
  auto a = MakeRef<ValueArray>(std::initializer_list<ArrayBound>{{0, 2}});
  a->Item({0}, 1);
  a->Item({1}, self);
  a->Item({2}, 3);
  EXPECT_EQ(ToJsonText(Value(a)), u"[1,,3]");
  self->RemoveAll();
}

TEST(Escapers, DifferWhereTheyShould) {
  EXPECT_EQ(EscapeJsonText(u"\x7F"), u"\\u007F");
  EXPECT_EQ(EscapeRecordText(u"\x7F"), u"\x7F");
  EXPECT_EQ(EscapeRecordText(u"{a'b/}"), u"\\u007Ba\\'b/\\u007D");
  EXPECT_EQ(EscapeJsonText(u"{a'b/}"), u"{a'b\\/}");
  EXPECT_EQ(EscapeJsonText(u"\b\f\n\r\t\x01 ~"), u"\\b\\f\\n\\r\\t\\u0001 ~");
  EXPECT_EQ(EscapeRecordText(u"\b\f\n\r\t\x01\"\\"), u"\\b\\f\\n\\r\\t\\u0001\\\"\\\\");
  EXPECT_EQ(EscapeJsonText(u"\xD800\xFFFF"), u"\\uD800\\uFFFF");
  EXPECT_EQ(EscapeRecordText(u"\x80"), u"\\u0080");
  EXPECT_EQ(EscapeJsonText(u""), u"");
}

}  // namespace
}  // namespace vessa
