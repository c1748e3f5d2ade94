// The tagged value, Dictionary, Collection and ValueArray.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "json/Collection.h"
#include "json/Dictionary.h"
#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "json/Value.h"
#include "json/ValueArray.h"
#include "tests/support/ErrorNumber.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using test::ErrorNumber;

TEST(Value, KindsAndAccessors) {
  EXPECT_TRUE(Value().IsEmpty());
  EXPECT_TRUE(Value::Null().IsNull());
  EXPECT_EQ(Value(true).AsBool(), true);
  EXPECT_EQ(Value(-7).AsInt32(), -7);
  EXPECT_EQ(Value(2.5).AsDouble(), 2.5);
  EXPECT_EQ(Value(u"short").AsText(), u"short");
  EXPECT_EQ(Value(u"a text longer than seven").AsText(), u"a text longer than seven");
  EXPECT_EQ(Value(u"").AsText(), u"");
  EXPECT_TRUE(Value::Nothing().IsNothing());
  EXPECT_EQ(Value::Int64(-5'000'000'000).AsInt64(), -5'000'000'000);
  EXPECT_EQ(Value::Byte(200).GetKind(), Value::Kind::Byte);
  EXPECT_EQ(ErrorNumber([] { Value(1).AsText(); }), err::TypeMismatch);
  EXPECT_EQ(ErrorNumber([] { Value(u"1").AsInt32(); }), err::TypeMismatch);
}

TEST(Value, CopiesShareTextsAndObjectsAndOutliveTheOriginal) {
  Value copy;
  {
    Value original(u"a heap-held text of some length");
    copy = original;
    Value moved(std::move(original));
    EXPECT_TRUE(original.IsEmpty());
    EXPECT_EQ(moved.AsText(), copy.AsText());
  }
  EXPECT_EQ(copy.AsText(), u"a heap-held text of some length");

  Value holder;
  {
    auto d = MakeRef<Dictionary>();
    d->Add(u"k", 1);
    holder = d;
    EXPECT_EQ(d->RefCount(), 2u);
  }
  ASSERT_NE(holder.AsDictionary(), nullptr);
  EXPECT_EQ(holder.AsDictionary()->RefCount(), 1u);
  EXPECT_EQ(holder.AsDictionary()->Item(u"k").AsInt32(), 1);
  EXPECT_EQ(holder.AsCollection(), nullptr);
  const Value& same = holder;
  holder = same;  // self-assignment keeps the object alive
  EXPECT_EQ(holder.AsDictionary()->Count(), 1);

  // Given an element of the container it alone holds, a value keeps that element.
  auto inner = MakeRef<Collection>();
  inner->Add(Value(2));
  for (const Value& element : {Value(u"a long text held by the container"), Value(inner), Value(7)}) {
    Value fromArray, fromObject;
    {
      auto c = MakeRef<Collection>();
      c->Add(element);
      fromArray = c;
      auto d = MakeRef<Dictionary>();
      d->Add(u"k", element);
      fromObject = d;
    }
    fromArray = fromArray.AsCollection()->Item(1);
    fromObject = fromObject.AsDictionary()->Item(u"k");
    EXPECT_EQ(ToJsonUtf8(fromArray), ToJsonUtf8(element));
    EXPECT_EQ(ToJsonUtf8(fromObject), ToJsonUtf8(element));
  }
}

TEST(Value, EmptyConvertsToEmptyTextAndEqualsFalseAndZero) {
  EXPECT_EQ(TextForm(Value()), u"");
  EXPECT_EQ(ToNumber(Value()), 0);
  EXPECT_EQ(ToNumber(Value(false)), 0);
  EXPECT_EQ(ToNumber(Value(true)), -1);
  EXPECT_EQ(ErrorNumber([] { ToNumber(Value::Null()); }), 94);
  EXPECT_EQ(ErrorNumber([] { TextForm(Value::Null()); }), 94);
  EXPECT_EQ(ErrorNumber([] { TextForm(Value(MakeRef<Collection>())); }), err::TypeMismatch);
}

TEST(Value, TextFormOfScalars) {
  struct Case {
    Value v;
    std::u16string text;
  };
  const Case cases[] = {
      {Value(12), u"12"},
      {Value(-2147483647 - 1), u"-2147483648"},
      {Value::Int64(INT64_MIN), u"-9223372036854775808"},
      {Value(1.5), u"1.5"},
      {Value(1e5), u"100000"},
      {Value(1e21), u"1e+21"},
      {Value(123456789012345680000.0), u"123456789012345680000"},
      {Value(1e-6), u"0.000001"},
      {Value(1.5e-7), u"1.5e-7"},
      {Value(-0.0), u"0"},
      {Value(0.1 + 0.2), u"0.30000000000000004"},
      {Value(-1.25e300), u"-1.25e+300"},
      {Value(5e-324), u"5e-324"},
      {Value::Single(0.1f), u"0.1"},
      {Value(true), u"true"},
      {Value(u"t"), u"t"},
      {Value::FromDate({2026, 12, 22, 2, 11, 22}), u"2026-12-22 02:11:22"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextForm(c.v), c.text);
}

TEST(Dictionary, KeepsOrderComparesExactlyAndRejectsPresentKeys) {
  Dictionary d;
  EXPECT_EQ(d.TypeName(), u"Dictionary");
  d.Add(u"b", 1);
  d.Add(u"a", 2);
  d.Add(u"B", 3);
  EXPECT_EQ(ErrorNumber([&] { d.Add(u"a", 9); }), err::KeyAlreadyExists);
  EXPECT_EQ(d.Count(), 3);
  EXPECT_EQ(d.Keys(), (std::vector<std::u16string>{u"b", u"a", u"B"}));
  EXPECT_EQ(d.Item(u"a").AsInt32(), 2);
  EXPECT_TRUE(d.Item(u"A").IsEmpty());
  EXPECT_EQ(d.Count(), 3);  // reading a missing key adds nothing
  EXPECT_TRUE(d.Exists(u"B"));
  EXPECT_FALSE(d.Exists(u"c"));
  d.Item(u"a", u"x");
  d.Item(u"c", 4);
  EXPECT_EQ(d.Item(u"a").AsText(), u"x");
  EXPECT_EQ(d.KeyAt(3), u"c");
}

// Past the linear-scan size the hash index takes over; lookups, duplicates and
// removal must agree with the entries throughout its growth.
TEST(Dictionary, ManyKeysStayFindable) {
  Dictionary d;
  const int n = 2000;
  for (int i = 0; i < n; ++i)
    d.Add(u"key" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(i / 26, u'z'), i);
  ASSERT_EQ(d.Count(), n);
  for (int i = 0; i < n; ++i) {
    const std::u16string k = d.Keys()[i];
    ASSERT_EQ(d.Item(k).AsInt32(), i);
    ASSERT_EQ(ErrorNumber([&] { d.Add(k, 0); }), err::KeyAlreadyExists);
  }
  EXPECT_TRUE(d.Remove(d.Keys()[5]));
  EXPECT_EQ(d.Count(), n - 1);
  EXPECT_EQ(d.ItemAt(5).AsInt32(), 6);
  EXPECT_EQ(d.Item(d.KeyAt(1500)).AsInt32(), 1501);
  EXPECT_FALSE(d.Exists(u"missing"));
}

// 2^bits distinct keys with one and the same 32-bit FNV-1a hash, the unkeyed hash a
// flooding attack would aim at. Each of the bits stages is a pair of three-character
// blocks that lead from the same state to the same state, and a key picks one block of
// each pair. A block (a, b, c) ends in (y ^ c) * P with y = (((h ^ a) * P) ^ b) * P, so
// two (a, b) whose y agree above the low 16 bits collide once c makes up the
// difference. The characters are CJK ideographs, so the keys can stand unquoted in
// JSON text.
std::vector<std::u16string> FnvCollidingKeys(int bits) {
  constexpr uint32_t kPrime = 16777619u;
  constexpr uint32_t kFirst = 0x4E00, kLast = 0x9FFF;
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  uint32_t state = 2166136261u;
  for (int stage = 0; stage < bits; ++stage) {
    std::vector<uint32_t> byHigh(65536, 0);  // (a << 16 | b) of the first y seen, 0 for none
    bool found = false;
    for (uint32_t b = kFirst; b < kFirst + 4 && !found; ++b) {
      for (uint32_t a = kFirst; a <= kLast && !found; ++a) {
        const uint32_t y = (((state ^ a) * kPrime) ^ b) * kPrime;
        uint32_t& other = byHigh[y >> 16];
        if (!other) {
          other = a << 16 | b;
          continue;
        }
        const uint32_t a2 = other >> 16, b2 = other & 0xFFFF;
        const uint32_t y2 = (((state ^ a2) * kPrime) ^ b2) * kPrime;
        const uint32_t c = (y ^ y2 ^ kFirst) & 0xFFFF;  // y ^ c == y2 ^ kFirst
        if (c < kFirst || c > kLast) continue;
        pairs.emplace_back(std::u16string{char16_t(a2), char16_t(b2), char16_t(kFirst)},
                           std::u16string{char16_t(a), char16_t(b), char16_t(c)});
        state = (y2 ^ kFirst) * kPrime;
        found = true;
      }
    }
    if (!found) ADD_FAILURE() << "no collision at stage " << stage;
  }
  std::vector<std::u16string> keys;
  for (uint32_t n = 0; n < (uint32_t{1} << bits); ++n) {
    std::u16string key;
    for (size_t stage = 0; stage < pairs.size(); ++stage)
      key += (n >> stage) & 1 ? pairs[stage].second : pairs[stage].first;
    keys.push_back(std::move(key));
  }
  return keys;
}

// Under a fixed hash these keys share one index slot, so every lookup walks all
// earlier ones (65,536 keys: about 2 billion probes). The walk is counted rather than
// timed; a table at most half full with a hash that spreads walks a few dozen slots.
TEST(Dictionary, KeysCraftedToCollideDoNotPileUp) {
  const std::vector<std::u16string> keys = FnvCollidingKeys(16);
  uint32_t fnv = 2166136261u;
  for (char16_t c : keys[0]) fnv = (fnv ^ c) * 16777619u;
  for (const std::u16string* k : {&keys[1], &keys[12345], &keys.back()}) {
    uint32_t h = 2166136261u;
    for (char16_t c : *k) h = (h ^ c) * 16777619u;
    ASSERT_EQ(h, fnv);  // the fixture really collides
  }
  Dictionary d;
  for (size_t i = 0; i < keys.size(); ++i) d.Add(keys[i], static_cast<int32_t>(i));
  EXPECT_LT(d.LongestProbe(), 200u);

  // The same keys as a reply: the parser builds its objects through the same index.
  std::u16string text = u"{";
  for (size_t i = 0; i < keys.size(); ++i) text += (i ? u"," : u"") + keys[i] + u":1";
  text += u"}";
  const Value v = ParseJson(text);
  EXPECT_EQ(LastParseError(), u"");
  ASSERT_NE(v.AsDictionary(), nullptr);
  EXPECT_EQ(v.AsDictionary()->Count(), static_cast<int32_t>(keys.size()));
  EXPECT_LT(v.AsDictionary()->LongestProbe(), 200u);
}

// Removal marks entries and sweeps them out later: order, lookups, re-adding and
// positions must not notice, whatever the mix of removals and reads.
std::u16string Decimal(int i) {
  const std::string s = std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

TEST(Dictionary, RemovalKeepsOrderAndLookups) {
  for (int n : {5, 9, 100000, 200000}) {  // the last passes 65,535 marks before they outnumber the rest
    Dictionary d;
    for (int i = 0; i < n; ++i) d.Add(u"k" + std::u16string(1, char16_t(u'a' + i % 26)) + Decimal(i), i);
    const auto key = [](int i) { return u"k" + std::u16string(1, char16_t(u'a' + i % 26)) + Decimal(i); };
    std::vector<int> left;
    for (int i = 0; i < n; ++i) {
      if (i % 3 == 1 || (n > 10 && i < n / 2 && i % 2 == 0)) {
        ASSERT_TRUE(d.Remove(key(i))) << n << " " << i;
        ASSERT_FALSE(d.Remove(key(i)));
        ASSERT_FALSE(d.Exists(key(i)));
      } else {
        left.push_back(i);
      }
    }
    ASSERT_EQ(d.Count(), static_cast<int32_t>(left.size())) << n;
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_EQ(d.ItemAt(static_cast<int32_t>(i)).AsInt32(), left[i]) << n;
      ASSERT_EQ(d.Item(key(left[i])).AsInt32(), left[i]) << n;
    }
    // Removing and reading by position in turn; a removed key comes back at the end.
    d.Remove(key(left[0]));
    EXPECT_EQ(d.KeyAt(0), key(left[1]));
    d.Add(key(left[0]), -1);
    EXPECT_EQ(d.KeyAt(d.Count() - 1), key(left[0]));
    EXPECT_EQ(d.Item(key(left[0])).AsInt32(), -1);
    EXPECT_EQ(d.Keys().size(), left.size());
    EXPECT_EQ(d.Entries().size(), left.size());
  }
  // Emptying a dictionary by removal, then filling it again, keeps it usable.
  Dictionary d;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 50; ++i) d.Add(Decimal(i), i);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(d.Remove(Decimal(i)));
    EXPECT_EQ(d.Count(), 0);
  }
}

// A parsed object's members sit in its own block; the index its first lookup builds
// must follow them as they outgrow that block, and go with a removal sweep, RemoveAll
// and the object's end (ASan and LSan see a lost or twice freed index).
// Parsed objects of up to eight members hold them right after the object's first word;
// changes keep them in order and findable, and growing or removing moves them out.
TEST(Dictionary, ParsedSmallOnesChangeInPlaceAndGrowOut) {
  const struct {
    const char* name;
    std::function<void(Dictionary&, const Value& tree)> change;
    std::u16string after;
  } cases[] = {
      {"add", [](Dictionary& d, const Value&) { d.Add(u"n", 5); },
       u"{\"a\":1,\"long\":\"a text longer than seven\",\"arr\":[2],\"o\":{},\"n\":5}"},
      {"remove first", [](Dictionary& d, const Value&) { EXPECT_TRUE(d.Remove(u"a")); },
       u"{\"long\":\"a text longer than seven\",\"arr\":[2],\"o\":{}}"},
      {"remove last, a missing one",
       [](Dictionary& d, const Value&) { EXPECT_TRUE(d.Remove(u"o") && !d.Remove(u"x")); },
       u"{\"a\":1,\"long\":\"a text longer than seven\",\"arr\":[2]}"},
      {"replace", [](Dictionary& d, const Value&) { d.Item(u"long", 7); },
       u"{\"a\":1,\"long\":7,\"arr\":[2],\"o\":{}}"},
      {"remove all, add",
       [](Dictionary& d, const Value&) {
         d.RemoveAll();
         d.Add(u"x", true);
       },
       u"{\"x\":true}"},
      {"remove all, holding itself",
       [](Dictionary& d, const Value& tree) {
         d.Item(u"o", tree);
         d.RemoveAll();
       },
       u"{}"},
      {"reserve, remove, add",
       [](Dictionary& d, const Value&) {
         d.Reserve(10);
         d.Remove(u"long");
         d.Add(u"z", 0);
       },
       u"{\"a\":1,\"arr\":[2],\"o\":{},\"z\":0}"},
      {"add many",
       [](Dictionary& d, const Value&) {
         for (int i = 0; i < 20; ++i) d.Add(u"k" + Decimal(i), i);
         for (int i = 0; i < 20; i += 2) d.Remove(u"k" + Decimal(i));
       },
       u"{\"a\":1,\"long\":\"a text longer than seven\",\"arr\":[2],\"o\":{},\"k1\":1,\"k3\":3,\"k5\":5,"
       u"\"k7\":7,\"k9\":9,\"k11\":11,\"k13\":13,\"k15\":15,\"k17\":17,\"k19\":19}"},
  };
  const std::u16string text = u"{\"a\":1,\"long\":\"a text longer than seven\",\"arr\":[2],\"o\":{}}";
  for (const auto& c : cases) {
    for (bool utf8 : {false, true}) {
      const Value tree = utf8 ? ParseJsonUtf8(ToUtf8(text)) : ParseJson(text);
      Dictionary& d = *tree.AsDictionary();
      c.change(d, tree);
      EXPECT_EQ(ToJsonText(tree), c.after) << c.name;
      const Value expected = ParseJson(c.after);
      const Dictionary& e = *expected.AsDictionary();
      ASSERT_EQ(d.Count(), e.Count()) << c.name;
      for (int32_t i = 0; i < e.Count(); ++i)
        EXPECT_EQ(ToJsonText(d.Item(e.KeyAt(i))), ToJsonText(e.ItemAt(i))) << c.name << " " << i;
    }
  }
  // Eight members are packed, nine are not: both read and grow alike.
  for (int members : {8, 9}) {
    std::string object = "{";
    for (int i = 0; i < members; ++i)
      object += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    const Value tree = ParseJsonUtf8(object + "}");
    Dictionary& d = *tree.AsDictionary();
    d.Add(u"last", -1);
    ASSERT_EQ(d.Count(), members + 1);
    for (int i = 0; i < members; ++i) EXPECT_EQ(d.Item(u"m" + Decimal(i)).AsInt32(), i) << members;
    EXPECT_EQ(d.KeyAt(members), u"last");
  }
}

TEST(Dictionary, ParsedObjectKeepsItsIndexWhileChanged) {
  std::string text = "{";
  for (int i = 0; i < 12; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  for (int lookups : {0, 1}) {
    Value v = ParseJsonUtf8(text + "}");
    Dictionary& d = *v.AsDictionary();
    if (lookups) {
      ASSERT_EQ(d.Item(u"k11").AsInt32(), 11);  // builds the index in place
    }
    for (int i = 12; i < 40; ++i) d.Add(u"k" + Decimal(i), i);
    for (int i = 0; i < 40; i += 2) ASSERT_TRUE(d.Remove(u"k" + Decimal(i)));
    ASSERT_EQ(d.KeyAt(0), u"k1");  // sweeps the marks
    for (int i = 0; i < 40; ++i) ASSERT_EQ(d.Item(u"k" + Decimal(i)).IsEmpty(), i % 2 == 0) << i;
    EXPECT_GT(d.LongestProbe(), 0u);
    d.RemoveAll();
    EXPECT_EQ(d.LongestProbe(), 0u);
    for (int i = 0; i < 20; ++i) d.Add(u"k" + Decimal(i), i);
    EXPECT_EQ(d.Item(u"k19").AsInt32(), 19);
  }
}

// A chain a million containers deep, built through the API, is freed in a loop: the
// recursion it would otherwise take is far beyond any thread's stack.
TEST(Containers, DeepChainsAreReleasedWithoutRecursion) {
  for (bool dictionaries : {false, true}) {
    Value top = MakeRef<Collection>();
    Value inner = top;
    for (int i = 0; i < 1'000'000; ++i) {
      Value next;
      if (dictionaries && i % 2) {
        Ref<Dictionary> d = MakeRef<Dictionary>();
        next = d;
      } else {
        next = MakeRef<Collection>();
      }
      if (Collection* c = inner.AsCollection())
        c->Add(next);
      else
        inner.AsDictionary()->Add(u"next", next);
      inner = next;
    }
    inner = Value();
    top = Value();  // must return
  }
  // A shared inner container outlives the chain that is released.
  Value shared = MakeRef<Collection>();
  {
    Value outer = MakeRef<Collection>();
    outer.AsCollection()->Add(shared);
  }
  shared.AsCollection()->Add(1);
  EXPECT_EQ(shared.AsCollection()->Count(), 1);
}

// The parser leaves empty arrays and objects unmade; whatever reaches one makes it in
// its place, so changes through it stay in the tree and copies share it.
TEST(Containers, EmptyOnesAreMadeInPlaceAndShared) {
  for (bool utf8 : {false, true}) {
    const std::u16string text = u"{\"a\":[],\"o\":{},\"l\":[[],{}]}";
    const Value tree = utf8 ? ParseJsonUtf8(ToUtf8(text)) : ParseJson(text);
    Dictionary* top = tree.AsDictionary();
    ASSERT_NE(top, nullptr);
    const Value& a = top->Item(u"a");
    const Value& o = top->Item(u"o");
    EXPECT_EQ(a.GetKind(), Value::Kind::Object);
    EXPECT_TRUE(a.IsObject() && !a.IsNothing() && !a.IsText());
    EXPECT_EQ(a.ViewDictionary(), nullptr);
    EXPECT_EQ(o.ViewCollection(), nullptr);
    ASSERT_NE(a.ViewCollection(), nullptr);
    EXPECT_EQ(a.ViewCollection()->Count(), 0);
    EXPECT_EQ(o.ViewDictionary()->Count(), 0);
    EXPECT_EQ(a.AsDictionary(), nullptr);
    EXPECT_EQ(o.AsCollection(), nullptr);
    EXPECT_EQ(ToJsonText(tree), text);

    // A copy taken before anything made the container refers to the same one.
    Value copy = a;
    Value assigned;
    assigned = o;
    const Value& inner = top->Item(u"l").AsCollection()->Item(1);
    Value element = inner;
    copy.AsCollection()->Add(1);
    assigned.AsDictionary()->Add(u"k", 2);
    element.AsCollection()->Add(3);
    top->Item(u"l").AsCollection()->Item(2).AsDictionary()->Add(u"m", 4);
    EXPECT_EQ(copy.AsCollection(), a.AsCollection());
    EXPECT_EQ(a.AsObject()->TypeName(), u"Collection");
    EXPECT_EQ(o.AsObject()->TypeName(), u"Dictionary");
    EXPECT_EQ(ToJsonText(tree), u"{\"a\":[1],\"o\":{\"k\":2},\"l\":[[3],{\"m\":4}]}");
    EXPECT_EQ(a.AsCollection()->RefCount(), 2u);
  }
  // The top and the readers give made containers.
  EXPECT_EQ(ParseJson(u"[]").AsCollection()->Count(), 0);
  EXPECT_EQ(ParseJsonUtf8("{}").AsDictionary()->Count(), 0);
  int32_t position = 1;
  EXPECT_EQ(jsonreaders::ReadArray(u" []", position)->Count(), 0);
  // One made by the caller is shared by the copies taken of it.
  Value made = Value::UnmadeDictionary();
  Collection list;
  list.Add(made);
  made.AsDictionary()->Add(u"k", 1);
  EXPECT_EQ(list.Item(1).AsDictionary()->Count(), 1);
}

TEST(Collection, IsOneBasedAndRejectsBadIndexes) {
  Collection c;
  EXPECT_EQ(c.TypeName(), u"Collection");
  c.Add(1);
  c.Add(u"two");
  c.Add(Value::Null());
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Item(1).AsInt32(), 1);
  EXPECT_EQ(c.Item(2).AsText(), u"two");
  for (int bad : {0, -1, 4, INT32_MIN})
    EXPECT_EQ(ErrorNumber([&] { c.Item(bad); }), err::SubscriptOutOfRange) << bad;
  int seen = 0;
  for (const Value& v : c) seen += v.IsNull();
  EXPECT_EQ(seen, 1);
  c.Remove(1);
  EXPECT_EQ(c.Item(1).AsText(), u"two");
}

// A parsed array keeps its values inside its own allocation; growing it must move them
// out intact, texts and objects included.
TEST(Collection, GrowsOutOfItsInlineRoom) {
  Ref<Collection> c = Collection::WithCapacity(2);
  c->Add(u"a text longer than the inline room");
  c->Add(MakeRef<Dictionary>());
  for (int i = 0; i < 100; ++i) c->Add(i);
  EXPECT_EQ(c->Count(), 102);
  EXPECT_EQ(c->Item(1).AsText(), u"a text longer than the inline room");
  EXPECT_NE(c->Item(2).AsDictionary(), nullptr);
  EXPECT_EQ(c->Item(102).AsInt32(), 99);
  c->Remove(2);
  EXPECT_EQ(c->Item(2).AsInt32(), 0);
  c->RemoveAll();
  EXPECT_EQ(c->Count(), 0);
  c->Add(u"again");
  EXPECT_EQ(c->Item(1).AsText(), u"again");
}

// The parser packs an array's values right after the collection's first word; every
// change works on them as on any collection's, and growing moves them out.
TEST(Collection, ParsedOnesChangeInPlaceAndGrowOut) {
  const std::u16string text = u"[1,\"a text longer than seven\",[2],{}]";
  const struct {
    const char* name;
    std::function<void(Collection&)> change;
    std::u16string after;
  } cases[] = {
      {"add", [](Collection& c) { c.Add(5); }, u"[1,\"a text longer than seven\",[2],{},5]"},
      {"remove first", [](Collection& c) { c.Remove(1); }, u"[\"a text longer than seven\",[2],{}]"},
      {"remove last", [](Collection& c) { c.Remove(4); }, u"[1,\"a text longer than seven\",[2]]"},
      {"replace", [](Collection& c) { c.Item(2, 7); }, u"[1,7,[2],{}]"},
      {"remove all, add",
       [](Collection& c) {
         c.RemoveAll();
         c.Add(u"x");
       },
       u"[\"x\"]"},
      {"reserve, remove, add",
       [](Collection& c) {
         c.Reserve(10);
         c.Remove(2);
         c.Add(true);
       },
       u"[1,[2],{},true]"},
      {"add many",
       [](Collection& c) {
         for (int i = 0; i < 3; ++i) c.Remove(1);
         for (int i = 0; i < 20; ++i) c.Add(i % 10);
       },
       u"[{},0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9]"},
  };
  for (const auto& c : cases) {
    for (bool utf8 : {false, true}) {
      const Value tree = utf8 ? ParseJsonUtf8(ToUtf8(text)) : ParseJson(text);
      Collection* list = tree.AsCollection();
      ASSERT_NE(list, nullptr);
      c.change(*list);
      EXPECT_EQ(ToJsonText(tree), c.after) << c.name;
      EXPECT_EQ(list->Count(), static_cast<int32_t>(ParseJson(c.after).AsCollection()->Count())) << c.name;
    }
  }
  // Past what the count in the object's spare half word holds.
  std::u16string wide = u"[0";
  for (int i = 1; i < 70'000; ++i) wide += u",1";
  wide += u"]";
  const Value big = ParseJson(wide);
  big.AsCollection()->Add(2);
  EXPECT_EQ(big.AsCollection()->Count(), 70'001);
  EXPECT_EQ(big.AsCollection()->Item(70'001).AsInt32(), 2);
}

TEST(ValueArray, BoundsAndSubscripts) {
  ValueArray a{{0, 1}, {-1, 1}};
  EXPECT_EQ(a.Dimensions(), 2);
  EXPECT_EQ(a.Size(), 6);
  EXPECT_EQ(a.LBound(2), -1);
  a.Item({1, -1}, u"x");
  EXPECT_EQ(a.Item({1, -1}).AsText(), u"x");
  EXPECT_TRUE(a.Item({0, 0}).IsEmpty());
  EXPECT_EQ(ErrorNumber([&] { a.Item({2, 0}); }), err::SubscriptOutOfRange);
  EXPECT_EQ(ErrorNumber([&] { a.Item({0}); }), err::SubscriptOutOfRange);
  EXPECT_EQ(ErrorNumber([&] { a.UBound(3); }), err::SubscriptOutOfRange);
  EXPECT_EQ(ValueArray().Dimensions(), 0);
  EXPECT_EQ((ValueArray{{1, 0}}).Size(), 0);
}

}  // namespace
}  // namespace vessa
