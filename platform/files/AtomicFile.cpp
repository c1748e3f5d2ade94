// The atomic writer over POSIX calls.
#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vessa {

namespace {

FileWriteResult Failed(const std::string& path, const std::string& what, int error = 0) {
  FileWriteResult r;
  r.Error = path + ": " + what;
  if (error != 0) r.Error += std::string(": ") + std::strerror(error);
  return r;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside target, opened for writing with O_EXCL, so nothing of anyone else's
// is ever opened; the name starts with a dot to stay out of listings.
int CreateTemporary(const std::string& target, mode_t mode, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long tag = static_cast<unsigned long>(now.tv_nsec) ^ (counter++ * 2654435761u);
    name =
        folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(tag % 1000000u) + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

FileWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                                    const AtomicWriteOptions& options) {
  if (path.empty()) return Failed(path, "no file name");
  std::string target = path;
  struct stat st {};
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode) && options.FollowLink) {
    // Resolved once: the rename below goes to this name whatever the link does meanwhile.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return Failed(path, "cannot follow the symbolic link", errno);
    target = resolved;
    exists = stat(target.c_str(), &st) == 0;
    if (!exists) return Failed(path, "cannot follow the symbolic link", errno);
  }
  if (exists && !S_ISREG(st.st_mode) && !(S_ISLNK(st.st_mode) && !options.FollowLink))
    return Failed(path, "not a regular file, so it is not replaced");

  // The bytes are never readable by more than the final mode allows.
  const bool keepMode = exists && S_ISREG(st.st_mode) && !options.Mode;
  const mode_t finalMode = options.Mode ? *options.Mode : keepMode ? (st.st_mode & 07777) : 0666;
  std::string temp;
  const int fd = CreateTemporary(target, options.Mode || keepMode ? S_IRUSR | S_IWUSR : 0666, temp);
  if (fd < 0) return Failed(path, "cannot create a temporary file beside it", errno);
  bool ok = (!options.Mode && !keepMode) || fchmod(fd, finalMode) == 0;
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (!ok) {
    unlink(temp.c_str());
    return Failed(path, "cannot write", error);
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
    return Failed(path, "cannot replace the file", error);
  }
  // The rename is only on disk once the folder is; a folder that cannot be synced at all
  // (EINVAL) has nothing more to give.
  const int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Failed(path, "written, but its folder cannot be synced", errno);
  ok = fsync(dir) == 0 || errno == EINVAL;
  error = errno;
  close(dir);
  if (!ok) return Failed(path, "written, but its folder cannot be synced", error);
  FileWriteResult r;
  r.Ok = true;
  r.WrittenPath = target;
  return r;
}

}  // namespace vessa
