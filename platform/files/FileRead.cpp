// Bounded reads and file kinds over POSIX file I/O.
#include "platform/files/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/TooLarge.h"

namespace vessa {

namespace {

// Reads files and standard input under a byte limit and tells what a path names. The reading
// functions open first and then examine the descriptor, so the kind and size they check belong to
// the very file they read, whatever happens to the name meanwhile. Failures come back in the
// result, as a text or an error number.
BoundedRead ReadFailure(std::string error) {
  BoundedRead r;
  r.Error = std::move(error);
  return r;
}

// Checks the total after each block, so it holds at most one buffer more than maxBytes before
// giving up. Exactly maxBytes still passes: with a limit of 10, ten bytes are returned and eleven
// refused.
BoundedRead ReadToEnd(int fd, std::size_t maxBytes) {
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadFailure("cannot be read: " + std::string(std::strerror(errno)));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > maxBytes) return ReadFailure(TooLargeText(maxBytes));  // a file that grew while read
  }
  BoundedRead r;
  r.Bytes = std::move(bytes);
  return r;
}

}  // namespace

BoundedRead ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string_view kind) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Saved at once, because building the message may change errno.
    const int error = errno;
    BoundedRead r = ReadFailure("cannot be read: " + std::string(std::strerror(error)));
    r.Missing = error == ENOENT;
    return r;
  }
  // Closes fd on every return below, after the result has been built.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ReadFailure("cannot be read: " + std::string(std::strerror(errno)));
  if (S_ISDIR(info.st_mode)) return ReadFailure("is a directory, not a " + std::string(kind));
  if (!S_ISREG(info.st_mode)) return ReadFailure("is not a regular file (a FIFO, a device or a socket)");
  if (info.st_size > static_cast<off_t>(maxBytes)) return ReadFailure(TooLargeText(maxBytes));
  return ReadToEnd(fd, maxBytes);
}

BoundedRead ReadBoundedStandardInput(std::size_t maxBytes) {
  return ReadToEnd(STDIN_FILENO, maxBytes);
}

FileHead ReadRegularFileHead(const std::string& path, std::size_t limit) {
  FileHead head;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) head.Error = errno;
    return head;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Sized to limit up front so that read can write straight into it, then cut to what arrived:
    // with limit 512 and a 100-byte file, Bytes ends with 100.
    std::string& bytes = head.Bytes.emplace(limit, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // The bytes read before the error are kept beside its number.
      if (n < 0) head.Error = errno;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
  }
  close(fd);
  return head;
}

bool IsRegularFile(const std::string& path, std::string& why) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return why = std::strerror(errno), false;
  if (!S_ISREG(info.st_mode)) return why = "not a regular file", false;
  return true;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  // lstat does not follow a link, so one fails the folder test. The mask 077 covers group and
  // others: 0700 passes, 0750 does not.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

std::FILE* OpenFileForReading(const std::string& path) {
  return std::fopen(path.c_str(), "rb");
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* f) {
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace vessa
