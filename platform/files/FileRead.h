// Reading users' files with a bound: whole files and standard input, the head of a file,
// and what kind of file a path names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vessa {

/// A whole file read with a bound: its bytes, or why not.
struct BoundedRead {
  std::optional<std::string> Bytes;  ///< the file's bytes; nullopt on failure
  std::string Error;                 ///< "is a directory, not a KIND", "cannot be read: reason", ...
  bool Missing = false;              ///< the failure is a file that does not exist
};

/// Reads a regular file of at most maxBytes; kind names what it should be in the
/// message for a directory. It is opened non-blocking, so a FIFO or a device is refused
/// rather than waited on or read without end.
BoundedRead ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string_view kind);

/// Reads standard input to its end (a pipe too, waiting for its writer), at most
/// maxBytes; it stays open.
BoundedRead ReadBoundedStandardInput(std::size_t maxBytes);

/// The first bytes of a file, and the system's error number of a failure (0: none).
struct FileHead {
  std::optional<std::string> Bytes;  ///< nullopt when there is no regular file to read
  int Error = 0;
};

/// At most limit bytes of the file at path when it is a regular file (through a link,
/// its target's). A missing file is no failure. Opened without blocking, so a FIFO put
/// in its place meanwhile is not waited on.
FileHead ReadRegularFileHead(const std::string& path, std::size_t limit);

/// Whether path names a regular file (through a link, its target); otherwise why says
/// why not: the system's reason it cannot be looked at, or "not a regular file".
bool IsRegularFile(const std::string& path, std::string& why);

/// Whether path is a folder itself (not a link to one) of this user that nobody else
/// may enter, read or write: a place for files that hold secrets.
bool IsPrivateFolder(const std::string& path);

/// Opens the file at path (UTF-8) to read its bytes, as std::fopen(path, "rb") does; null
/// with errno set when it cannot. On Windows a folder fails with EISDIR.
std::FILE* OpenFileForReading(const std::string& path);

/// The size of the open file f when it is a regular file; nullopt for a pipe, a device,
/// a terminal.
std::optional<std::uint64_t> RegularFileSize(std::FILE* f);

}  // namespace vessa
