// One HTTP POST with a deadline, a bound on the reply and a cancel that wakes it: what a
// local JSON-RPC peer (the download manager) is spoken to with.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vessa {

/// Ends the posts that carry it from any thread: the one under way stops at once (it
/// does not wait for its time-out), later ones end without connecting.
class HttpCancel {
 public:
  void Cancel();
  bool Cancelled() const;

 private:
  friend class HttpCancelScope;
  mutable std::mutex m_mutex;
  bool m_cancelled = false;
  std::vector<void*> m_waiting;  ///< the transfers under way, to be woken
};

struct HttpPostRequest {
  std::string Url;
  std::string_view ContentType;
  std::string_view Body;
  long TimeoutMs = 0;
  std::size_t ReplyLimit = 0;    ///< a longer reply ends the transfer (OverLimit)
  HttpCancel* Cancel = nullptr;  ///< none: the post cannot be cancelled
};

struct HttpPostReply {
  enum class Outcome { Done, Cancelled, OverLimit, TimedOut, Failed };
  Outcome Result = Outcome::Failed;
  long Status = 0;  ///< the HTTP status, 0 when none came
  /// Whether the request went out: false only when it surely did not reach the peer
  /// (no connection).
  bool Sent = false;
  std::string Body;   ///< the reply's body when Done
  std::string Error;  ///< why it Failed
};

/// Posts Body to Url, no proxy in between (the peer is local or named outright).
HttpPostReply HttpPost(const HttpPostRequest& request);

}  // namespace vessa
