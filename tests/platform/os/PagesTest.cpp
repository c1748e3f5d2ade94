// Anonymous pages (a buffer that grows, its front given back) and the running program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/Pages.h"
#include "platform/os/Process.h"

namespace vessa {
namespace {

bool AllBytesAre(const char* p, std::size_t n, char value) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != value) return false;
  return true;
}

TEST(Pages, GrowKeepsTheBytesAndDiscardGivesZeros) {
  const std::size_t page = PageSize();
  ASSERT_GT(page, 0u);
  ASSERT_EQ(page & (page - 1), 0u) << "a power of two";
  auto* p = static_cast<char*>(MapPages(2 * page));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllBytesAre(p, 2 * page, 0));
  std::memset(p, 'a', 2 * page);

  // Grown well past what fits in place: the bytes come along, the new ones are zeros.
  auto* q = static_cast<char*>(GrowPages(p, 2 * page, 64 * page));
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(AllBytesAre(q, 2 * page, 'a'));
  EXPECT_TRUE(AllBytesAre(q + 2 * page, 62 * page, 0));

  // The first page given back reads as zeros and the rest stays, still writable.
  std::memset(q + 2 * page, 'b', 62 * page);
  DiscardPages(q, page);
  EXPECT_TRUE(AllBytesAre(q, page, 0));
  EXPECT_TRUE(AllBytesAre(q + page, page, 'a'));
  EXPECT_TRUE(AllBytesAre(q + 2 * page, 62 * page, 'b'));
  q[0] = 'c';
  EXPECT_EQ(q[0], 'c');
  UnmapPages(q, 64 * page);
}

TEST(Process, TheRunningProgramAndAFileThatIsNoTerminal) {
  const std::string self = RunningProgramPath();
  EXPECT_NE(self.find("vessa_os_tests"), std::string::npos) << self;
  EXPECT_TRUE(IsRunnable(self));
  EXPECT_FALSE(IsRunnable(self + ".missing"));

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(IsTerminal(f));
  std::fclose(f);
}

}  // namespace
}  // namespace vessa
