// The SHA1s of growing files: read in order as far as the bytes are final, the digest
// once the last byte is in, the failures of a file that cannot be read to its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files/FileSha1.h"
#include "tests/support/TestFiles.h"

namespace vessa {
namespace {

namespace fs = std::filesystem;

class FileSha1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(::testing::TempDir()) / ("vessa-sha1-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // size bytes that differ from block to block, so a block read twice or skipped shows.
  static std::string Bytes(std::size_t size, std::size_t from = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((from + i) * 7 + (from + i) / 4093);
    return bytes;
  }
  static GrowingFileSha1s::State WaitFor(const GrowingFileSha1s& hashes, std::size_t id,
                                         std::uint64_t hashed) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    GrowingFileSha1s::State s = hashes.Of(id);
    while (!s.Done && s.Hashed < hashed && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      s = hashes.Of(id);
    }
    return s;
  }

  fs::path m_dir;
};

// The file grows while it is hashed, each offer ending inside a block, the last two blocks on: the
// digest is the whole file's.
TEST_F(FileSha1Test, AFileHashedAsItGrowsGivesTheWholeFilesDigest) {
  constexpr std::size_t kBlock = GrowingFileSha1s::kBlock;
  const std::size_t ends[] = {1000, kBlock + 7, 3 * kBlock + 12345};
  const fs::path path = m_dir / "growing.bin";
  GrowingFileSha1s hashes;
  std::size_t written = 0;
  for (std::size_t end : ends) {
    std::ofstream(path, std::ios::binary | std::ios::app) << Bytes(end - written, written);
    written = end;
    const bool last = end == ends[std::size(ends) - 1];
    hashes.Offer(3, path.string(), end, last);
    GrowingFileSha1s::State s = WaitFor(hashes, 3, end);
    EXPECT_EQ(s.Hashed, end);
    EXPECT_EQ(s.Error, "");
    EXPECT_EQ(s.Done, last);
  }
  GrowingFileSha1s::State s = WaitFor(hashes, 3, written + 1);
  EXPECT_EQ(s.Sha1, test::Sha1Of(path));
  // A digest taken stays as it is.
  hashes.Offer(3, path.string(), written + 10, true);
  EXPECT_EQ(hashes.Of(3).Sha1, s.Sha1);
}

TEST_F(FileSha1Test, AFileThatCannotBeReadToItsEndIsAnError) {
  const fs::path shortFile = m_dir / "short.bin";
  test::WriteFile(shortFile, Bytes(100));
  const fs::path empty = m_dir / "empty.bin";
  test::WriteFile(empty, "");
  struct Case {
    fs::path path;
    std::uint64_t length;
    const char* error;
    const char* sha1;
  } cases[] = {
      {shortFile, 101, "the file ends after 100 bytes", ""},
      {m_dir / "missing.bin", 1, "the file cannot be read: No such file or directory", ""},
      {m_dir, 1, "the file cannot be read: Invalid argument", ""},
      {empty, 0, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  GrowingFileSha1s hashes;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    hashes.Offer(i, cases[i].path.string(), cases[i].length, true);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    GrowingFileSha1s::State s = WaitFor(hashes, i, ~0ull);
    EXPECT_TRUE(s.Done);
    EXPECT_EQ(s.Error, cases[i].error);
    EXPECT_EQ(s.Sha1, cases[i].sha1);
  }
  // Another path for the id starts again from its start.
  hashes.Offer(0, empty.string(), 0, true);
  EXPECT_EQ(WaitFor(hashes, 0, ~0ull).Sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
}  // namespace vessa
