// Test helper: a tmpfs of a few pages mounted on a fresh folder, for saves onto a full
// disk. Mounting needs root (or a user namespace); where it cannot be had, Why() says
// so and the test skips.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vessa::test {

class FullFileSystem {
 public:
  explicit FullFileSystem(const char* size = "16k") {
    std::string pattern =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vessa-full-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      m_why = "cannot make a folder to mount on: " + std::string(std::strerror(errno));
      return;
    }
    m_path = pattern;
    // A mount namespace of its own keeps the mount from outliving a crashed test; a
    // process that already runs threads cannot have one and mounts where it is.
    if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    const std::string data = std::string("size=") + size + ",mode=0755";
    if (mount("tmpfs", m_path.c_str(), "tmpfs", 0, data.c_str()) != 0) {
      m_why = "cannot mount a small tmpfs (needs root): " + std::string(std::strerror(errno));
      rmdir(m_path.c_str());
      return;
    }
    m_mounted = true;
  }
  ~FullFileSystem() {
    if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
    if (!m_path.empty()) rmdir(m_path.c_str());
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  /// Empty when the file system is there; otherwise why it is not.
  const std::string& Why() const { return m_why; }
  const std::string& Path() const { return m_path; }

  /// Fills what is left with one file ("filler"), so the next write of a block fails.
  bool Fill() const {
    const std::string filler = m_path + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    ssize_t n = 0;
    while ((n = write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    close(fd);
    return full;
  }

 private:
  std::string m_path;
  std::string m_why;
  bool m_mounted = false;
};

}  // namespace vessa::test
