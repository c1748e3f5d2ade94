// Replacing a file so that a failed save keeps the old one byte for byte: the bytes go
// to a temporary file beside the target, checked write by write, synced, then renamed
// over it, and the folder is synced.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace vessa {

/// Read and write for the owner alone (0600), the mode of files that hold secrets.
inline constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;

struct AtomicWriteOptions {
  /// The mode of the file written; none: an existing file's own mode, for a new file
  /// 0666 less the umask.
  std::optional<mode_t> Mode;
  /// A symbolic link at the path: true writes to the file it names (resolved once, the
  /// link stays); false replaces the link itself.
  bool FollowLink = true;
};

/// What a write came to: Ok, or what failed and where ("PATH: what: why").
struct FileWriteResult {
  bool Ok = false;
  std::string Error;
  std::string WrittenPath;  ///< the file replaced: path, or what its link named
};

/// Writes bytes to path as described above. Anything at path that is not a regular file
/// (a folder, a device, a FIFO, a socket) is refused and left alone; on every failure
/// the earlier file is left as it was and no temporary file is left behind.
FileWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                                    const AtomicWriteOptions& options = {});

}  // namespace vessa
