// Many downloads at once on aria2's JSON-RPC interface: hand-off of a list of tasks and
// status of a list of downloads, in system.multicalls that fit aria2's default limits.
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

/// How much one system.multicall carries. The defaults keep a request well under aria2's
/// default --rpc-max-request-size (2 MB) and a reply under kAria2ReplyLimit.
struct Aria2Chunks {
  std::size_t RequestBytes = 1u << 20;  ///< the text of a request's calls
  std::size_t AddCalls = 2000;          ///< aria2.addUri calls (a GID of reply each)
  std::size_t StatusCalls = 1000;       ///< aria2.tellStatus calls (under 600 bytes of reply each)
  std::size_t OptionCalls = 100;        ///< aria2.getOption calls (a few KB of reply each)
};

/// What became of one task of a hand-off.
struct Aria2Added {
  enum class Fate {
    Added,    ///< aria2 holds it under Gid
    Refused,  ///< refused, by aria2 or for its URL; Message says why
    NotSent,  ///< its exchange was not made (an earlier one failed, or no connection)
    Unknown,  ///< its exchange failed after the request went out: aria2 may hold it
  };
  Fate What = Fate::NotSent;
  std::string Gid;      ///< the download's GID when Added
  std::string Message;  ///< the reason when not
  bool Ok() const { return What == Fate::Added; }
};

/// Hands every task to aria2 in system.multicalls of aria2.addUri, as many as Aria2Chunks
/// lets one carry (each call carries the secret token). A task whose URL HandOffAllowed
/// refuses, or too long for a request, is not sent. The result holds one entry per task,
/// in task order. When an exchange fails, error says why, its tasks are Unknown (or
/// NotSent when the request never went out) and the later ones are NotSent.
std::vector<Aria2Added> Aria2AddAll(const Aria2Endpoint& endpoint, const std::vector<Aria2Task>& tasks,
                                    std::string& error, long timeoutMs = 10000,
                                    const Aria2Chunks& chunks = {});

/// One download as aria2.tellStatus gives it.
struct Aria2Status {
  enum class State { Unknown, Waiting, Active, Paused, Complete, Error, Removed };
  std::string Gid;
  State Status = State::Unknown;  ///< Unknown also when aria2 does not know the GID
  std::int64_t TotalLength = 0, CompletedLength = 0, DownloadSpeed = 0;  ///< bytes, bytes/s
  std::string ErrorCode;                                                 ///< aria2's error code, for Error
  std::string ErrorMessage;  ///< aria2's message for Error, or why the GID is unknown
  bool Lost = false;         ///< its exchange failed: what aria2 holds is not known
  std::string Path;          ///< the path of its (first) file, as aria2 names it
  /// Complete, and checked against a SHA-1 by aria2 itself: the download's own options
  /// hold a sha-1 checksum and no dry run. Asked only where the caller asks.
  bool Sha1Verified = false;
};

/// The status of every GID in system.multicalls of aria2.tellStatus, in GID order, one
/// entry per GID. For a GID whose checkSha1 entry is true and that is complete, the
/// download's options (aria2.getOption) say whether aria2 verified it. A reply past
/// kAria2ReplyLimit is asked again in halves; when an exchange fails, error says why and
/// its entries are Lost.
std::vector<Aria2Status> Aria2StatusAll(const Aria2Endpoint& endpoint, const std::vector<std::string>& gids,
                                        std::string& error, long timeoutMs = 3000,
                                        const std::vector<bool>& checkSha1 = {},
                                        const Aria2Chunks& chunks = {});

/// The bytes from the start of a file that lie in pieces aria2 holds complete, in
/// unbroken order: aria2's bitfield (hex, the high bit of its first digit for piece 0),
/// its pieceLength and numPieces, at most totalLength. A piece past a missing one does not
/// count; a bitfield that is not hex counts up to its first other character.
std::int64_t Aria2CompletePrefix(std::u16string_view bitfield, std::int64_t pieceLength,
                                 std::int64_t numPieces, std::int64_t totalLength);

/// How far a download's file is final, for a reader of the file (Aria2FinalBytesAll).
struct Aria2FinalBytes {
  std::string Path;         ///< the file's path as aria2 gives it, unshortened; empty when too long
  std::int64_t Final = -1;  ///< Aria2CompletePrefix of its pieces; -1 when not known
};

/// Aria2CompletePrefix and the file's path for every GID, in system.multicalls of
/// aria2.tellStatus, one entry per GID; when an exchange fails, error says why.
std::vector<Aria2FinalBytes> Aria2FinalBytesAll(const Aria2Endpoint& endpoint,
                                                const std::vector<std::string>& gids, std::string& error,
                                                long timeoutMs = 3000, const Aria2Chunks& chunks = {});

/// The text of a download whose state is not known after a failed exchange (Chinese, as
/// the program's message texts; the English translation says "unknown — check aria2").
inline constexpr std::u16string_view kAria2StateUnknown = u"未知——请查看 aria2";

/// The status in words: "waiting", "active 42% 1.5 MB/s", "complete", "complete, SHA1
/// verified" (when a checksum was given and aria2 verified it; "complete, SHA1 not
/// checked by aria2" when it did not, as in a dry run), "error: <aria2's message>" (or its
/// error code when it gives no message), "paused", "removed", kAria2StateUnknown when Lost.
std::u16string DescribeDownload(const Aria2Status& status, bool checksumGiven);

/// Whether the download needs no more asking: complete, failed, removed, or a GID aria2
/// answered it does not know (no longer held). A Lost one is asked again.
bool DownloadEnded(const Aria2Status& status);

}  // namespace vessa
