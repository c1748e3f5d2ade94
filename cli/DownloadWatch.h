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
  Aria2Status Last;
  bool Reported = false;
};

/// Whether aria2 completed the download and verified its SHA1.
bool Verified(const Download& d);

/// Polls aria2 for the downloads at watched (those it holds) until each has ended, Ctrl+C
/// came, or aria2 gave no answer for 30 s; prints a result line (or JSON object) for each
/// as it ends and "unfinished" for the rest; downloads of someone else's aria2 left
/// unfinished are paused there. Whether every watched download was verified.
bool WatchDownloads(Aria2Engine& engine, std::vector<Download>& downloads,
                    const std::vector<std::size_t>& watched, bool json, const std::string& prefix);

}  // namespace vessa::cli
