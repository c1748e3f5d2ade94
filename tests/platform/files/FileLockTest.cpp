// The file lock: one holder at a time, not kept by a child program, made with its
// folders for the user alone, and never through a symbolic link.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/FileLock.h"

extern char** environ;

namespace vessa {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("vessa-file-lock-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir;
};

TEST_F(FileLockTest, OneHolderAtATimeAndAChildProgramKeepsNone) {
  const std::string path = (m_dir / "state" / "x.lock").string();
  std::string error;
  auto first = FileLock::TryTake(path, error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(fs::status(m_dir / "state").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FileLock::TryTake(path, error), nullptr);
  EXPECT_EQ(error, "") << "a lock held elsewhere is no failure";

  // A program started while the lock is held (aria2, say) outlives the holder.
  const char* argv[] = {"sleep", "30", nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  first.reset();
  auto again = FileLock::TryTake(path, error);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_NE(again, nullptr) << "the child kept the lock: " << error;
}

TEST_F(FileLockTest, ASymbolicLinkAtThePathIsRefused) {
  fs::create_directories(m_dir);
  fs::create_symlink(m_dir / "target", m_dir / "x.lock");
  std::string error;
  EXPECT_EQ(FileLock::TryTake((m_dir / "x.lock").string(), error), nullptr);
  EXPECT_NE(error.find("x.lock"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(m_dir / "target"));
}

}  // namespace
}  // namespace vessa
