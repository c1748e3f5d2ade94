// The tagged value, Dictionary, Collection and ValueArray.
#include <gtest/gtest.h>

#include <functional>

#include "json/Collection.h"
#include "json/Dictionary.h"
#include "json/Value.h"
#include "json/ValueArray.h"
#include "tests/support/ErrorNumber.h"
#include "text/RuntimeError.h"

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
