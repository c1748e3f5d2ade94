// cStringBuilder: the chunk-rule capacity, replacing, editing and the error 9 paths.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/ErrorNumber.h"
#include "text/RuntimeError.h"
#include "text/cStringBuilder.h"

namespace vessa {
namespace {

// The tests drive cStringBuilder through its public calls and compare its text, length and
// capacity, all counted in UTF-16 units. Appending and inserting raise the capacity to the needed
// length rounded up to whole chunks. Remove leaves the capacity alone and HeapMinimize gives back
// spare chunks, while Clear, TakeString and an empty TheString bring it to 0. Calls with bad
// arguments run inside ErrorNumber, whose result is compared with the expected error constant.
// Chars supplies filler text of a given length where only the size matters.
std::u16string Chars(size_t n, char16_t c = u'x') {
  return std::u16string(n, c);
}

using test::ErrorNumber;

TEST(StringBuilder, NewBuilderIsEmpty) {
  cStringBuilder sb;
  EXPECT_EQ(sb.Length(), 0);
  // No room is taken before the first text arrives, although the chunk size is already set.
  EXPECT_EQ(sb.Capacity(), 0);
  EXPECT_EQ(sb.ChunkSize(), 8192);
  EXPECT_EQ(sb.toString(), u"");
}

TEST(StringBuilder, CapacityGrowsInWholeChunksOnlyWhenTextDoesNotFit) {
  struct Case {
    std::vector<size_t> pieces;
    int32_t chunk;
    int32_t capacity;
  } cases[] = {
      {{1}, 8192, 8192},        {{8192}, 8192, 8192},
      {{8193}, 8192, 16384},    {{8191, 1}, 8192, 8192},  // exactly full: no growth
      {{8192, 1}, 8192, 16384}, {{30000}, 8192, 32768},   // one text, several chunks
      {{1}, 100, 100},          {{100, 1}, 100, 200},
      {{250}, 100, 300},        {{1, 1, 1}, 1, 3},
  };
  for (const Case& c : cases) {
    cStringBuilder sb;
    // The size is set while the builder is still empty, so each capacity that follows is a
    // multiple of it.
    sb.ChunkSize(c.chunk);
    size_t total = 0;
    for (size_t n : c.pieces) {
      sb.Append(Chars(n));
      total += n;
    }
    // The expected capacity is the total length rounded up to whole chunks: 250 characters at
    // chunk 100 give 300, and 8192 followed by 1 gives 16384.
    EXPECT_EQ(sb.Capacity(), c.capacity) << "chunk " << c.chunk << ", first piece " << c.pieces[0];
    EXPECT_EQ(sb.Length(), static_cast<int32_t>(total));
  }
}

TEST(StringBuilder, AppendVariantsAndNewLine) {
  cStringBuilder sb;
  sb.Append(u"ab");
  sb.Append(u'c');
  sb.AppendByVal(u"d");
  sb.AppendNL(u"x");
  EXPECT_EQ(sb.toString(), u"abcdx\r\n");
  // The line break counts as two characters: five letters plus CR and LF make 7.
  EXPECT_EQ(sb.Length(), 7);
}

TEST(StringBuilder, TheStringReplacesAndNeverShrinks) {
  cStringBuilder sb;
  sb.Append(Chars(3 * 8192));
  EXPECT_EQ(sb.Capacity(), 3 * 8192);
  sb.TheString(u"short");
  EXPECT_EQ(sb.toString(), u"short");
  EXPECT_EQ(sb.Capacity(), 3 * 8192);
  // One character more than four chunks needs a fifth, so here the replacement has to grow the
  // room.
  sb.TheString(Chars(4 * 8192 + 1));
  EXPECT_EQ(sb.Capacity(), 5 * 8192);
  // Empty text is a case of its own: it drops the room, where the shorter but non-empty text above
  // kept all three chunks.
  sb.TheString(u"");
  EXPECT_EQ(sb.Capacity(), 0);
  EXPECT_EQ(sb.Length(), 0);
}

TEST(StringBuilder, ClearKeepsChunkSize) {
  cStringBuilder sb;
  sb.ChunkSize(100);
  sb.Append(u"abc");
  sb.Clear();
  EXPECT_EQ(sb.Capacity(), 0);
  EXPECT_EQ(sb.Length(), 0);
  EXPECT_EQ(sb.ChunkSize(), 100);
  // Growth starts from 0 again and takes one chunk of the kept size, 100, not of the default 8192.
  sb.Append(u"a");
  EXPECT_EQ(sb.Capacity(), 100);
}

TEST(StringBuilder, BadChunkSizeIsRefusedAndKept) {
  for (int32_t bad : {0, -1, -16384}) {
    cStringBuilder sb;
    sb.ChunkSize(64);
    // The valid size 64 is set first so that a refused value which was stored all the same would
    // show in the next check.
    EXPECT_EQ(ErrorNumber([&] { sb.ChunkSize(bad); }), err::InvalidProcedureCall) << bad;
    EXPECT_EQ(sb.ChunkSize(), 64);
  }
}

TEST(StringBuilder, TakeStringMovesContentsOut) {
  cStringBuilder sb;
  sb.Append(u"abc");
  EXPECT_EQ(sb.TakeString(), u"abc");
  EXPECT_EQ(sb.Length(), 0);
  EXPECT_EQ(sb.Capacity(), 0);
}

// The index is the number of characters left in front of the new text, so 0 prepends and the
// current length appends; inserting bc at 1 into ad keeps one character ahead and gives abcd.
TEST(StringBuilderEditing, Insert) {
  struct Case {
    std::u16string start;
    int32_t index;
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"cd", 0, u"ab", u"abcd"}, {u"cd", 2, u"ef", u"cdef"}, {u"ad", 1, u"bc", u"abcd"},
      {u"", 0, u"x", u"x"},       {u"ab", 1, u"", u"ab"},
  };
  for (const Case& c : cases) {
    cStringBuilder sb;
    sb.Append(c.start);
    sb.Insert(c.index, c.text);
    EXPECT_EQ(sb.toString(), c.expected);
  }
  cStringBuilder sb;
  sb.Append(u"cd");
  sb.InsertByVal(1, u"-");
  EXPECT_EQ(sb.toString(), u"c-d");
}

TEST(StringBuilderEditing, InsertGrowsByAsManyChunksAsNeeded) {
  cStringBuilder sb;
  sb.ChunkSize(10);
  sb.Append(u"abc");
  // The new length 3 + 25 = 28 needs three chunks of 10. The tail bc moves from index 1 to index
  // 26, behind the 25 inserted characters.
  sb.Insert(1, Chars(25));
  EXPECT_EQ(sb.Length(), 28);
  EXPECT_EQ(sb.Capacity(), 30);
  EXPECT_EQ(sb.toString().substr(0, 2), u"ax");
  EXPECT_EQ(sb.toString().substr(26), u"bc");
}

// The index is 0-based and may equal the length when the count is 0, as in {4, 0}. Room is kept
// even when {0, 4} removes all the text.
TEST(StringBuilderEditing, Remove) {
  struct Case {
    int32_t index, count;
    std::u16string expected;
  } cases[] = {
      {1, 2, u"ad"}, {0, 4, u""}, {4, 0, u"abcd"}, {0, 0, u"abcd"}, {3, 1, u"abc"},
  };
  for (const Case& c : cases) {
    cStringBuilder sb;
    sb.Append(u"abcd");
    sb.Remove(c.index, c.count);
    EXPECT_EQ(sb.toString(), c.expected) << c.index << "," << c.count;
    EXPECT_EQ(sb.Capacity(), 8192);
  }
}

// With four characters held, index 3 and count 2 reach to 5 and are refused, and a start of 5 is
// refused even with count 0. In the last case 1 + INT32_MAX does not fit in int32_t, so a range
// check that adds the two in that type would overflow.
TEST(StringBuilderEditing, BadIndicesRaiseNineAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(cStringBuilder&)> op;
  } cases[] = {
      {"insert past end", [](cStringBuilder& sb) { sb.Insert(5, u"x"); }},
      {"insert negative", [](cStringBuilder& sb) { sb.Insert(-1, u"x"); }},
      {"remove past end", [](cStringBuilder& sb) { sb.Remove(3, 2); }},
      {"remove start past end", [](cStringBuilder& sb) { sb.Remove(5, 0); }},
      {"remove negative index", [](cStringBuilder& sb) { sb.Remove(-1, 1); }},
      {"remove negative count", [](cStringBuilder& sb) { sb.Remove(2, -1); }},
      {"remove overflowing range", [](cStringBuilder& sb) { sb.Remove(1, INT32_MAX); }},
  };
  for (const Case& c : cases) {
    cStringBuilder sb;
    sb.Append(u"abcd");
    EXPECT_EQ(ErrorNumber([&] { c.op(sb); }), err::SubscriptOutOfRange) << c.what;
    // Text and capacity are checked after the error as well, so an edit carried out partly before
    // raising would fail here.
    EXPECT_EQ(sb.toString(), u"abcd") << c.what;
    EXPECT_EQ(sb.Capacity(), 8192) << c.what;
  }
}

// Find returns a 1-based position, or 0 for no match, and mode 1 ignores case. A start of 0 or
// below searches from the first character; one past the end finds nothing. With start 3 in abcabc,
// the bc at position 2 is passed over and the one at 5 is returned.
TEST(StringBuilderEditing, Find) {
  struct Case {
    std::u16string contents, text;
    int32_t start, mode, expected;
  } cases[] = {
      {u"abc", u"b", 0, 0, 2},
      {u"abc", u"B", 1, 1, 2},
      {u"abc", u"B", 1, 0, 0},
      {u"abcabc", u"bc", 3, 0, 5},
      {u"abc", u"c", 0, 0, 3},
      {u"abc", u"cd", 0, 0, 0},  // would run into the spare room
      {u"abc", u"a", 4, 0, 0},
      {u"abc", u"a", -5, 0, 1},
      {u"abc", u"", 0, 0, 0},
      {u"\u00c9t\u00c9", u"\u00e9", 2, 1, 3},
      // The start is 1-based: a match that begins exactly there is found.
      {u"abcabc", u"abc", 4, 0, 4},
      {u"xab", u"a", 2, 1, 2},
      // Case-insensitive: at the last letter of ranges folded by an offset.
      {u"xyZ", u"z", 0, 1, 3},
      {u"x\u00de", u"\u00fe", 0, 1, 2},  // Latin-1 (U+00D7 is no letter)
      {u"x\u03ab", u"\u03cb", 0, 1, 2},  // Greek (U+03A2 is unassigned)
      {u"x\u042f", u"\u044f", 0, 1, 2},  // Cyrillic
      {u"x\u040f", u"\u045f", 0, 1, 2},  // Cyrillic with marks, 80 apart
      {u"x\uff3a", u"\uff5a", 0, 1, 2},  // fullwidth Latin
      {u"x\u00d7", u"\u00f7", 0, 1, 0},  // multiplication and division signs differ
      // Every script, by Unicode's simple folding.
      {u"x\u0100", u"\u0101", 0, 1, 2},          // Latin Extended-A, pairs side by side
      {u"x\u0178", u"\u00ff", 0, 1, 2},          // y with diaeresis, its capital far off
      {u"x\u0531", u"\u0561", 0, 1, 2},          // Armenian
      {u"x\u10a0", u"\u2d00", 0, 1, 2},          // Georgian
      {u"x\u1e9e", u"\u00df", 0, 1, 2},          // capital sharp s
      {u"x\u212a", u"k", 0, 1, 2},               // Kelvin sign, folding to ASCII
      {u"x\u03c2", u"\u03a3", 0, 1, 2},          // final sigma
      {u"x\U00010400", u"\U00010428", 0, 1, 2},  // Deseret, a surrogate pair
      {u"x\U00010400", u"\U00010401", 0, 1, 0},
      {u"x\u4e2d", u"\u4e2e", 0, 1, 0},  // no case: only itself
  };
  for (const Case& c : cases) {
    cStringBuilder sb;
    sb.Append(c.contents);
    EXPECT_EQ(sb.Find(c.text, c.start, c.mode), c.expected) << "find at " << c.start << " mode " << c.mode;
  }
}

TEST(StringBuilderEditing, HeapMinimize) {
  cStringBuilder sb;
  sb.Append(Chars(10));
  sb.TheString(Chars(3 * 8192));
  sb.TheString(Chars(10));
  ASSERT_EQ(sb.Capacity(), 3 * 8192);
  // Ten characters need one chunk, so two of the three go; the second call finds nothing more to
  // release and must leave the capacity as it is.
  sb.HeapMinimize();
  EXPECT_EQ(sb.Capacity(), 8192);
  EXPECT_EQ(sb.toString(), Chars(10));
  sb.HeapMinimize();
  EXPECT_EQ(sb.Capacity(), 8192);

  cStringBuilder empty;
  empty.Append(Chars(3 * 8192));
  // Remove empties the text but keeps the three chunks, which sets up a builder with length 0 and
  // room to release; an empty TheString would already have brought the capacity to 0.
  empty.Remove(0, 3 * 8192);
  empty.HeapMinimize();
  EXPECT_EQ(empty.Capacity(), 8192);  // the last chunk stays
  empty.Clear();
  EXPECT_EQ(empty.Capacity(), 0);
  EXPECT_EQ(empty.ChunkSize(), 8192);

  cStringBuilder exact;
  exact.ChunkSize(10);
  exact.Append(Chars(35));
  exact.Remove(0, 20);  // 15 held, 40 capacity: 25 spare
  exact.HeapMinimize();
  // Only whole chunks are released: of the 25 spare characters 20 go, leaving 40 - 20 = 20 for the
  // 15 held.
  EXPECT_EQ(exact.Capacity(), 20);
}

}  // namespace
}  // namespace vessa
