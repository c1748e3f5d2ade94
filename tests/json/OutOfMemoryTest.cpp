// Running out of memory in the parser, the writers, the string builder and the UTF
// conversions raises run-time error 7, never std::bad_alloc, and leaks nothing.
// This binary's operator new can be told to fail at its n-th call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"
#include "text/cStringBuilder.h"

namespace {
// Calls of operator new left before one fails; negative for never.
thread_local long t_failIn = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (t_failIn >= 0 && t_failIn-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// GCC 12 for MinGW takes the free() below for a mismatch with the new-expressions it
// inlines, though this binary's operator new takes its blocks from malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace vessa {
namespace {

// Runs f with the n-th allocation failing, for n = 0, 1, ... until f runs through: each
// run must either succeed or raise error 7. Returns how many runs failed.
int FailEachAllocation(const std::function<void()>& f) {
  int failures = 0;
  for (long n = 0;; ++n) {
    t_failIn = n;
    bool done = true;
    try {
      f();
    } catch (const RuntimeError& e) {
      done = false;
      EXPECT_EQ(e.Number(), err::OutOfMemory) << "allocation " << n;
    } catch (const std::exception& e) {
      t_failIn = -1;
      ADD_FAILURE() << "allocation " << n << ": " << e.what();
      return failures;
    }
    const bool spent = t_failIn < 0;
    t_failIn = -1;
    if (done && !spent) return failures;  // ran through without reaching allocation n
    failures += !done;
    if (n > 100000) {
      ADD_FAILURE() << "no end";
      return failures;
    }
  }
}

TEST(OutOfMemory, ParserAndWritersRaiseError7) {
  const std::u16string text =
      u"{\"a long key name\": [1, 2.5, \"a text longer than seven\", \"esc\\u00e9\\n\", true, null],"
      u" \"b\": {\"c\": [[], {}]}, 'd': tru, \"a long key name\": 1e999}";
  EXPECT_GT(FailEachAllocation([&] { ParseJson(text); }), 0);
  const Value tree = ParseJson(text);
  ASSERT_NE(tree.AsDictionary(), nullptr);
  EXPECT_GT(FailEachAllocation([&] { ToJsonText(tree); }), 0);
  EXPECT_GT(FailEachAllocation([&] { ToJsonUtf8(tree); }), 0);
  EXPECT_GT(FailEachAllocation([&] { WriteJsonUtf8(tree, [](std::string_view) {}); }), 0);
  const std::string bytes = ToUtf8(text);
  EXPECT_GT(FailEachAllocation([&] { ParseJsonUtf8(bytes); }), 0);
  // Empty containers made when first needed, after the parse.
  EXPECT_GT(FailEachAllocation([] {
              const Value list = ParseJson(u"[[], {}]");
              Value copy = list.AsCollection()->Item(1);
              list.AsCollection()->Item(2).AsObject();
            }),
            0);
  EXPECT_GT(FailEachAllocation([&] { EscapeJsonText(u"a text \u00e9 with \"escapes\""); }), 0);
  EXPECT_GT(FailEachAllocation([&] { EscapeRecordText(u"{a text \u00e9 with 'escapes'}"); }), 0);
  ValueArray a{{0, 1}, {0, 1}};
  a.Item({0, 1}, u"a text longer than seven");
  EXPECT_GT(FailEachAllocation([&] { WriteArrayDimension(a, 1, {}); }), 0);
  int32_t position = 1;
  EXPECT_GT(FailEachAllocation([&] {
              position = 1;
              jsonreaders::ReadString(u"\"a text longer than seven\\n\"", position);
            }),
            0);
}

TEST(OutOfMemory, StringBuilderRaisesError7AndKeepsItsContents) {
  cStringBuilder b;
  b.Append(u"start");
  const int32_t capacity = b.Capacity();
  const std::u16string big(9000, u'x');  // past the first chunk
  const std::u16string bigger(20000, u'y');
  EXPECT_GT(FailEachAllocation([&] {
              cStringBuilder copy;
              copy.Append(u"start");
              copy.Append(big);
              copy.Insert(2, big);
              copy.TheString(bigger);
              copy.AppendNL(u"line");
              copy.toString();
            }),
            0);
  t_failIn = 0;
  try {
    b.Append(big);
    ADD_FAILURE() << "the append had room";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::OutOfMemory);
  }
  t_failIn = -1;
  EXPECT_EQ(b.toString(), u"start");
  EXPECT_EQ(b.Capacity(), capacity);
}

TEST(OutOfMemory, ConversionsRaiseError7) {
  EXPECT_GT(FailEachAllocation([] { ToUtf16("a text \xc3\xa9 of some length, past the inline room"); }), 0);
  EXPECT_GT(FailEachAllocation([] { ToUtf8(u"a text \u00e9 of some length, past the inline room"); }), 0);
}

}  // namespace
}  // namespace vessa
