// The advisory file lock: flock(2) on a descriptor of the process's own.
#include "platform/files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files/UserFolders.h"

namespace vessa {

// Turns a path into a held lock: the folder is made, the file opened and flock tried once, and the
// returned object then owns the descriptor until its destructor closes it.
std::unique_ptr<FileLock> FileLock::TryTake(const std::string& path, std::string& error) {
  error.clear();
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (!folder.empty() && !MakeUserFolders(folder, error)) return nullptr;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) error = path + ": cannot be locked: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(fd));
}

// Closing the descriptor gives up the flock. The file stays, since removing it could let two
// processes lock different files under one name.
FileLock::~FileLock() {
  ::close(m_fd);
}

}  // namespace vessa
