// Trees of large texts live in arena regions: pieces kept after the rest of the tree
// is gone, and containers changed after the parse, must stay whole (ASan and LSan see
// a region freed too early or never).
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "json/JSON.h"
#include "json/TreeArena.h"
#include "tests/json/TreeDump.h"
#include "text/Utf.h"

namespace vessa {
namespace {

// An array of n objects, each with a long text, a short one, a number and an array:
// well past the size at which the parser takes an arena.
std::string Records(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) {
    if (i) text += ',';
    text += "{\"name\":\"record number " + std::to_string(i) +
            " with a long name\",\"id\":" + std::to_string(i) + ",\"tag\":\"t" + std::to_string(i % 10) +
            "\",\"pair\":[" + std::to_string(i) + ".5,\"" + std::string(40, 'x') + "\"]}";
  }
  return text + "]";
}

TEST(TreeArena, PiecesOutliveTheTree) {
  const std::string text = Records(2000);
  ASSERT_GT(text.size(), TreeArena::kMinInput * 4);
  for (bool utf8 : {true, false}) {
    Value root = utf8 ? ParseJsonUtf8(text) : ParseJson(ToUtf16(text));
    ASSERT_EQ(root.AsCollection()->Count(), 2000);
    // A text, an object and an array from far apart in the tree.
    Value name = root.AsCollection()->Item(7).AsDictionary()->Item(u"name");
    Value record = root.AsCollection()->Item(1500);
    Value pair = root.AsCollection()->Item(1999).AsDictionary()->Item(u"pair");
    root = Value();
    EXPECT_EQ(name.AsText(), u"record number 6 with a long name");
    Dictionary& d = *record.AsDictionary();
    EXPECT_EQ(d.Item(u"id").AsInt32(), 1499);
    // Changed after the parse: the members outgrow the room they were parsed into.
    for (int i = 0; i < 40; ++i) d.Add(u"extra key number " + ToUtf16(std::to_string(i)), Value(i));
    EXPECT_TRUE(d.Remove(u"tag"));
    EXPECT_EQ(d.Count(), 4 + 40 - 1);
    EXPECT_EQ(d.Item(u"name").AsText(), u"record number 1499 with a long name");
    Collection& c = *pair.AsCollection();
    c.Add(Value(u"added after the parse"));
    c.Remove(1);
    EXPECT_EQ(testing::Dump(pair), "[\"" + std::string(40, 'x') + "\",\"added after the parse\"]");
    record = Value();
    EXPECT_EQ(c.Count(), 2);
  }
}

TEST(TreeArena, TakesNoMoreThanAPage) {
  TreeArena arena;
  EXPECT_EQ(arena.Allocate(TreeArena::kPage), nullptr);  // the caller uses the heap
  void* a = arena.Allocate(24);
  void* b = arena.Allocate(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<size_t>(static_cast<char*>(b) - static_cast<char*>(a)), 24u);  // rounded up
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % TreeArena::kAlign, 0u);
  // What does not fit in a rest worth keeping goes to the heap, and the rest is filled.
  void* large = arena.Allocate(3000);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(arena.Allocate(2000), nullptr);
  EXPECT_EQ(arena.Allocate(500), static_cast<char*>(large) + 3000);
  TreeArena::Free(a);
  TreeArena::Free(b);
  TreeArena::Free(large);
  TreeArena::Free(static_cast<char*>(large) + 3000);
  // Objects outlive the arena that made them.
  void* c;
  {
    TreeArena other;
    c = other.Allocate(4000);
  }
  ASSERT_NE(c, nullptr);
  std::memset(c, 0, 4000);
  TreeArena::Free(c);
}

// Objects of 8 bytes fill each page to its end, the region's last (shorter) page too: under
// ASan an object past the region's end is an overflow; everywhere, one laid over another
// loses its bytes.
TEST(TreeArena, FillsRegionsToTheirEnd) {
  std::vector<std::pair<unsigned char*, size_t>> made;
  {
    TreeArena arena;
    for (size_t i = 0; i < 10000; ++i) {  // two regions and more
      auto* p = static_cast<unsigned char*>(arena.Allocate(8));
      ASSERT_NE(p, nullptr);
      std::memset(p, static_cast<int>(i % 251), 8);
      made.emplace_back(p, 8);
    }
  }
  for (size_t i = 0; i < made.size(); ++i) {
    const auto [p, bytes] = made[i];
    for (size_t k = 0; k < bytes; ++k) ASSERT_EQ(p[k], i % 251) << "object " << i;
    TreeArena::Free(p);
  }
}

}  // namespace
}  // namespace vessa
