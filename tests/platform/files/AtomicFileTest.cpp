// The atomic writer: modes, a full disk, what is not a regular file, symbolic links, and
// the order of the syncs and the rename.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "tests/support/FullFileSystem.h"
#include "tests/support/TestFiles.h"

// The writer's fsync and rename calls, seen in order while g_calls is set: the test
// binary's own definitions come before the C library's.
namespace {
std::vector<std::string>* g_calls = nullptr;
}

extern "C" int fsync(int fd) {
  if (g_calls) {
    struct stat st {};
    fstat(fd, &st);
    g_calls->push_back(S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file");
  }
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  if (g_calls) g_calls->push_back("rename");
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

namespace vessa {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

unsigned Mode(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(::testing::TempDir()) / ("vessa-atomic-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir;
};

TEST_F(AtomicFileTest, ModesOfNewAndReplacedFiles) {
  const mode_t before = umask(027);
  struct Case {
    const char* name;
    int existing;  // the mode of the earlier file, -1 for none
    std::optional<mode_t> mode;
    unsigned expected;
  } cases[] = {
      {"new, less the umask", -1, std::nullopt, 0640},
      {"replaced, keeps its mode", 0604, std::nullopt, 0604},
      {"new, given", -1, 0600, 0600},
      {"replaced, given", 0644, 0600, 0600},
  };
  for (const Case& c : cases) {
    const fs::path path = m_dir / "f";
    fs::remove(path);
    if (c.existing >= 0) {
      WriteFile(path, "old");
      chmod(path.c_str(), static_cast<mode_t>(c.existing));
    }
    FileWriteResult r = WriteFileAtomically(path, "new\n", {c.mode});
    ASSERT_TRUE(r.Ok) << c.name << ": " << r.Error;
    EXPECT_EQ(r.WrittenPath, path.string()) << c.name;
    EXPECT_EQ(ReadFile(path), "new\n") << c.name;
    EXPECT_EQ(Mode(path), c.expected) << c.name;
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"f"}) << c.name;
  }
  umask(before);
  // An empty text is a file of no bytes, not a failure.
  EXPECT_TRUE(WriteFileAtomically(m_dir / "f", "").Ok);
  EXPECT_EQ(fs::file_size(m_dir / "f"), 0u);
}

TEST_F(AtomicFileTest, AFullDiskFailsAndKeepsTheOldFile) {
  test::FullFileSystem full;
  if (!full.Why().empty()) GTEST_SKIP() << full.Why();
  const std::string path = full.Path() + "/list.txt";
  const std::string old = "the old list\n";
  WriteFile(path, old);
  ASSERT_TRUE(full.Fill());
  for (std::size_t size : {std::size_t{10}, std::size_t{100000}}) {
    FileWriteResult r = WriteFileAtomically(path, std::string(size, 'x'));
    EXPECT_FALSE(r.Ok) << size;
    EXPECT_EQ(r.Error, path + ": cannot write: No space left on device") << size;
    EXPECT_EQ(ReadFile(path), old) << size;
    EXPECT_EQ(Names(full.Path()), (std::vector<std::string>{"filler", "list.txt"})) << size;
  }
}

TEST_F(AtomicFileTest, RefusesWhatIsNotARegularFile) {
  const fs::path fifo = m_dir / "fifo", folder = m_dir / "folder", device = m_dir / "null",
                 socket = m_dir / "socket";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_symlink(fifo, m_dir / "link-to-fifo");

  std::vector<fs::path> paths = {fifo, folder, socket, m_dir / "link-to-fifo"};
  if (haveDevice) paths.push_back(device);
  for (const fs::path& path : paths) {
    const fs::file_type type = fs::symlink_status(path).type();
    for (bool follow : {true, false}) {
      if (!follow && fs::is_symlink(path)) continue;  // the link itself is replaced then
      FileWriteResult r = WriteFileAtomically(path, "x", {std::nullopt, follow});
      EXPECT_FALSE(r.Ok) << path;
      EXPECT_EQ(r.Error, path.string() + ": not a regular file, so it is not replaced");
      EXPECT_EQ(fs::symlink_status(path).type(), type) << path;
    }
  }
  close(s);
  std::vector<std::string> expected = {"fifo", "folder", "link-to-fifo", "socket"};
  if (haveDevice) expected.insert(expected.begin() + 3, "null");
  EXPECT_EQ(Names(m_dir), expected) << "a temporary file was left";
}

TEST_F(AtomicFileTest, ASymbolicLinkIsWrittenThroughOrReplaced) {
  fs::create_directory(m_dir / "real");
  const fs::path target = m_dir / "real" / "settings.json", link = m_dir / "settings.json";
  WriteFile(target, "old");
  chmod(target.c_str(), 0644);
  fs::create_symlink("real/settings.json", link);

  FileWriteResult r = WriteFileAtomically(link, "through", {0600});
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.WrittenPath, fs::canonical(target).string());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "through");
  EXPECT_EQ(Mode(target), 0600u);
  EXPECT_EQ(Names(m_dir / "real"), std::vector<std::string>{"settings.json"});

  r = WriteFileAtomically(link, "replaced", {0600, false});
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(link), "replaced");
  EXPECT_EQ(ReadFile(target), "through");

  // A link to nothing is refused: what it names may be meant to be made elsewhere.
  fs::create_symlink("nowhere/x", m_dir / "dangling");
  r = WriteFileAtomically(m_dir / "dangling", "x");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error,
            (m_dir / "dangling").string() + ": cannot follow the symbolic link: No such file or directory");
  EXPECT_FALSE(fs::exists(m_dir / "nowhere"));
}

TEST_F(AtomicFileTest, SyncsTheFileBeforeTheRenameAndTheFolderAfter) {
  std::vector<std::string> calls;
  g_calls = &calls;
  FileWriteResult r = WriteFileAtomically(m_dir / "f", "bytes");
  g_calls = nullptr;
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(calls, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
}

TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenInFailsWithoutATrace) {
  const std::string path = (m_dir / "missing" / "f").string();
  FileWriteResult r = WriteFileAtomically(path, "x");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, path + ": cannot create a temporary file beside it: No such file or directory");
  EXPECT_FALSE(fs::exists(m_dir / "missing"));
}

}  // namespace
}  // namespace vessa
