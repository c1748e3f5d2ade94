// Bounded reads and file kinds over CreateFileW and ReadFile. Paths are UTF-8; the
// reasons are the C runtime's words for the matching errno, as on Linux.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/files/FileRead.h"
#include "platform/files/TooLarge.h"
#include "platform/os/WindowsText.h"

namespace vessa {

namespace {

using windows::ErrnoOf;
using windows::Wide;

// Does the bounded reads and kind checks on Win32 handles. Paths are opened by OpenForReading and
// the open handle is then sorted by KindOf, so the answer holds for the file that is read and not
// merely for its name. ErrnoOf turns Windows error codes into errno values, on which the messages,
// the ENOENT test for a missing file and the errno set by OpenFileForReading all rest.
std::string Reason(int error) {
  return std::strerror(error);
}

BoundedRead ReadFailure(std::string error) {
  BoundedRead r;
  r.Error = std::move(error);
  return r;
}

// Opens path for reading, folders too (so that they can be told apart); shared with
// writers, as a POSIX open would be.
HANDLE OpenForReading(const std::string& path) {
  const std::wstring wide = Wide(path);
  // An empty result from a path that is not empty is taken as a failed conversion. The error is
  // set by hand because callers go straight to GetLastError.
  if (wide.empty() && !path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // Backup semantics let CreateFileW open a folder at all; without the flag a folder would fail
  // here and never reach KindOf.
  return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct Closer {
  HANDLE h;
  ~Closer() { CloseHandle(h); }
};

enum class Kind { Regular, Folder, Other, Unknown };

// Writes size only for Regular. Unknown means that the query itself failed, with the reason left
// in GetLastError.
Kind KindOf(HANDLE h, std::uint64_t* size = nullptr) {
  if (GetFileType(h) != FILE_TYPE_DISK) return Kind::Other;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return Kind::Unknown;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Folder;
  // The size comes in two 32-bit halves, and the high one is widened before the shift so that no
  // bits are lost: high 1 and low 5 give 4294967301.
  if (size) *size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return Kind::Regular;
}

// Reads to the end; a pipe whose writer has gone has ended.
BoundedRead ReadToEnd(HANDLE h, std::size_t maxBytes) {
  std::string bytes;
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      return ReadFailure("cannot be read: " + Reason(ErrnoOf(error)));
    }
    if (n == 0) break;
    bytes.append(buffer, n);
    if (bytes.size() > maxBytes) return ReadFailure(TooLargeText(maxBytes));  // a file that grew while read
  }
  BoundedRead r;
  r.Bytes = std::move(bytes);
  return r;
}

}  // namespace

BoundedRead ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string_view kind) {
  const HANDLE h = OpenForReading(path);
  if (h == INVALID_HANDLE_VALUE) {
    const int error = ErrnoOf(GetLastError());
    BoundedRead r = ReadFailure("cannot be read: " + Reason(error));
    r.Missing = error == ENOENT;
    return r;
  }
  Closer closer{h};
  std::uint64_t size = 0;
  switch (KindOf(h, &size)) {
    case Kind::Regular: break;
    case Kind::Folder: return ReadFailure("is a directory, not a " + std::string(kind));
    case Kind::Other: return ReadFailure("is not a regular file (a FIFO, a device or a socket)");
    // The message is built before closer's destructor runs, so CloseHandle cannot replace the
    // error read here.
    case Kind::Unknown: return ReadFailure("cannot be read: " + Reason(ErrnoOf(GetLastError())));
  }
  if (size > maxBytes) return ReadFailure(TooLargeText(maxBytes));
  return ReadToEnd(h, maxBytes);
}

BoundedRead ReadBoundedStandardInput(std::size_t maxBytes) {
  return ReadToEnd(GetStdHandle(STD_INPUT_HANDLE), maxBytes);
}

FileHead ReadRegularFileHead(const std::string& path, std::size_t limit) {
  FileHead head;
  const HANDLE h = OpenForReading(path);
  if (h == INVALID_HANDLE_VALUE) {
    const int error = ErrnoOf(GetLastError());
    if (error != ENOENT) head.Error = error;
    return head;
  }
  Closer closer{h};
  if (KindOf(h) != Kind::Regular) return head;
  std::string& bytes = head.Bytes.emplace(limit, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    DWORD n = 0;
    // ReadFile counts in a 32-bit DWORD, so a large remainder is asked for in pieces of at most 1
    // GiB.
    if (!ReadFile(h, bytes.data() + done, left > 1u << 30 ? 1u << 30 : static_cast<DWORD>(left), &n,
                  nullptr)) {
      head.Error = ErrnoOf(GetLastError());
      break;
    }
    if (n == 0) break;
    done += n;
  }
  bytes.resize(done);
  return head;
}

bool IsRegularFile(const std::string& path, std::string& why) {
  const HANDLE h = OpenForReading(path);
  if (h == INVALID_HANDLE_VALUE) return why = Reason(ErrnoOf(GetLastError())), false;
  Closer closer{h};
  if (KindOf(h) != Kind::Regular) return why = "not a regular file", false;
  return true;
}

std::FILE* OpenFileForReading(const std::string& path) {
  const HANDLE h = OpenForReading(path);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return nullptr;
  }
  // Only a folder is turned away here; a pipe or a device goes on to become a stream.
  if (KindOf(h) == Kind::Folder) {
    CloseHandle(h);
    errno = EISDIR;
    return nullptr;
  }
  // On success the descriptor owns the handle, and after _fdopen the stream owns the descriptor.
  // Each failure path therefore releases only the current owner: CloseHandle before this step,
  // _close after it.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "rb");
  if (!f) _close(fd);
  return f;
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* f) {
  // The handle is borrowed from f and must not be closed here, as f goes on using it.
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  std::uint64_t size = 0;
  if (h == INVALID_HANDLE_VALUE || KindOf(h, &size) != Kind::Regular) return std::nullopt;
  return size;
}

}  // namespace vessa
