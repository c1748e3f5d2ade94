// Many downloads at once on aria2's JSON-RPC interface: hand-off of a list of tasks and
// status of a list of downloads, each in one system.multicall.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/aria2/Aria2Agent.h"

namespace vessa {

/// "sha-1=<40 lowercase hex digits>" for a SHA1 of 40 hexadecimal digits (any case), else
/// empty: aria2 then does not check the download.
std::u16string Aria2Sha1Checksum(std::u16string_view sha1);

/// What became of one task of a hand-off.
struct Aria2Added {
  bool Ok = false;
  std::string Gid;      ///< the download's GID when Ok
  std::string Message;  ///< aria2's reason when not
};

/// Hands every task to aria2 in one system.multicall of aria2.addUri (each call carries
/// the secret token). A task whose URL HandOffAllowed refuses is not sent; its entry says
/// so. On success the result holds one entry per task, in task order; when the exchange
/// itself fails, error says why and the result is empty.
std::vector<Aria2Added> Aria2AddAll(const Aria2Endpoint& endpoint, const std::vector<Aria2Task>& tasks,
                                    std::string& error, long timeoutMs = 10000);

/// One download as aria2.tellStatus gives it.
struct Aria2Status {
  enum class State { Unknown, Waiting, Active, Paused, Complete, Error, Removed };
  std::string Gid;
  State Status = State::Unknown;  ///< Unknown also when aria2 does not know the GID
  std::int64_t TotalLength = 0, CompletedLength = 0, DownloadSpeed = 0;  ///< bytes, bytes/s
  std::string ErrorCode;                                                 ///< aria2's error code, for Error
  std::string ErrorMessage;  ///< aria2's message for Error, or why the GID is unknown
};

/// The status of every GID in one system.multicall of aria2.tellStatus, in GID order; empty
/// with error set when the exchange fails.
std::vector<Aria2Status> Aria2StatusAll(const Aria2Endpoint& endpoint, const std::vector<std::string>& gids,
                                        std::string& error, long timeoutMs = 3000);

/// The status in words: "waiting", "active 42% 1.5 MB/s", "complete", "complete, SHA1
/// verified" (when a checksum was given, which aria2 checks before it calls a download
/// complete), "error: <aria2's message>" (or its error code when it gives no message),
/// "paused", "removed".
std::u16string DescribeDownload(const Aria2Status& status, bool checksumGiven);

}  // namespace vessa
