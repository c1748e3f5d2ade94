// Downloads handed to aria2, watched until each has ended: a progress line per file on a
// terminal, a result line per file, for `get` and `resolve --send --wait`.
#pragma once

#include <string>
#include <vector>

#include "adapters/aria2/Aria2Downloads.h"
#include "adapters/aria2/ManagedAria2.h"

namespace vessa::cli {

// One file handed to aria2 and what became of it.
struct Download {
  std::u16string Name;  ///< the file name of the reply
  std::string Sha1;     ///< as the reply gave it
  std::string Gid;
  bool Checked = false;  ///< a checksum went with it
  /// No checksum went with it: the watch checks Sha1 itself as the file lands (a file of
  /// the command's own aria2, on this machine).
  bool HashHere = false;
  Aria2Status Last;
  bool Reported = false;
  std::string Hashed;     ///< the file's SHA1 as the watch found it (HashHere)
  std::string HashError;  ///< why the watch could not read the file to its end
};

/// Whether aria2 completed the download and its SHA1 was verified: by aria2, or by the
/// watch for HashHere.
bool Verified(const Download& d);

/// Polls aria2 for the downloads at watched (those it holds) until each has ended, Ctrl+C
/// came, or aria2 gave no answer for 30 s; prints a result line (or JSON object) for each
/// as it ends and "unfinished" for the rest; downloads of someone else's aria2 left
/// unfinished are paused there. The files of HashHere downloads are hashed on a thread of
/// their own as their pieces complete, from the start of the file. Whether every watched
/// download was verified.
bool WatchDownloads(Aria2Engine& engine, std::vector<Download>& downloads,
                    const std::vector<std::size_t>& watched, bool json, const std::string& prefix);

}  // namespace vessa::cli
