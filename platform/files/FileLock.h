// One process of the user at a time: an exclusive advisory lock on a file, held while the
// lock lives. POSIX only (the windows that use it are built for Linux).
#pragma once

#include <memory>
#include <string>

namespace vessa {

class FileLock {
 public:
  /// Takes the lock on path without waiting; the file (mode 0600) and its missing
  /// folders (for the user alone) are made. nullptr when another holder has it, and then
  /// error is empty, or when the file cannot be opened or locked, with error saying why.
  /// A symbolic link at path is refused. The lock is not inherited by child processes.
  static std::unique_ptr<FileLock> TryTake(const std::string& path, std::string& error);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace vessa
