// HttpPost over this folder's WinINet layer: its send deadline, reply limit and cancel
// flag hold the post's promises; a cancel sets the flag of each post under way.
#include <atomic>
#include <cstring>

#include "platform/internet/HttpCancelScope.h"
#include "platform/internet/HttpPost.h"
#include "platform/internet/Url.h"
#include "platform/internet/WinInet.h"

namespace vessa {

// Sends one POST through the WinINet calls and sorts what happened into an outcome. HttpPost
// splits the URL, registers a flag for this post with the request's HttpCancel, opens session,
// connection and request in that order, sets the bounds, sends, and reads the reply to its end.
// Cancel raises the flags of the registered posts under the same mutex that HttpCancelScope takes,
// and m_cancelled stays set, so a later post ends before it opens a session.
void HttpCancel::Cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  for (void* flag : m_waiting) static_cast<std::atomic<bool>*>(flag)->store(true);
}

bool HttpCancel::Cancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}

namespace {

// Closes its handle on every way out of HttpPost; locals die in reverse order, so the request
// closes before its connection and the session last.
struct Handle {
  HINTERNET h;
  ~Handle() {
    if (h) InternetCloseHandle(h);
  }
};

std::string Failure(const char* what, DWORD error) {
  return std::string(what) + " (WinINet error " + std::to_string(error) + ")";
}

// The reply to a send or read that failed with error: cancelled, over the limit, timed
// out, or failed for what the words say.
HttpPostReply Failed(HttpPostReply reply, const char* what, DWORD error) {
  using Outcome = HttpPostReply::Outcome;
  // The default case leaves Result at Failed, the value HttpPostReply starts with, and is the one
  // that fills Error.
  switch (error) {
    case ERROR_INTERNET_OPERATION_CANCELLED: reply.Result = Outcome::Cancelled; break;
    case ERROR_INTERNET_REPLY_TOO_LARGE: reply.Result = Outcome::OverLimit; break;
    case ERROR_INTERNET_SEND_DEADLINE:
    case ERROR_INTERNET_TIMEOUT: reply.Result = Outcome::TimedOut; break;
    default: reply.Error = Failure(what, error);
  }
  return reply;
}

}  // namespace

HttpPostReply HttpPost(const HttpPostRequest& request) {
  using Outcome = HttpPostReply::Outcome;
  HttpPostReply reply;
  UrlParts url;
  if (SplitUrl(request.Url, url) != UrlError::None || !url.Host || !url.Port ||
      (url.Scheme != "http" && url.Scheme != "https")) {
    reply.Error = "not an http or https URL";
    return reply;
  }
  std::string host = *url.Host;
  // "[::1]" is passed on as "::1".
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  // Path "/rpc" with query "a=1" gives "/rpc?a=1"; UrlParts keeps the query without its question
  // mark.
  std::string object = url.Path.value_or("/");
  if (url.Query) object += "?" + *url.Query;

  std::atomic<bool> cancelFlag{false};
  // Declared after the flag and before the handles: on return the request closes first, then the
  // scope unregisters, and only then does the flag die, so neither Cancel nor the request is left
  // with a dangling pointer.
  HttpCancelScope scope(request.Cancel, &cancelFlag);
  if (!scope.Open()) {
    reply.Result = Outcome::Cancelled;
    return reply;
  }
  Handle session{InternetOpenA("vessa", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)};
  if (!session.h) {
    reply.Error = Failure("cannot start an HTTP transfer", GetLastError());
    return reply;
  }
  Handle connection{InternetConnectA(session.h, host.c_str(),
                                     static_cast<INTERNET_PORT>(std::stoul(*url.Port)), nullptr, nullptr,
                                     INTERNET_SERVICE_HTTP, 0, 0)};
  const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                      INTERNET_FLAG_NO_UI | (url.Scheme == "https" ? INTERNET_FLAG_SECURE : 0);
  Handle post{connection.h ? HttpOpenRequestA(connection.h, "POST", object.c_str(), nullptr, nullptr, nullptr,
                                              flags, 0)
                           : nullptr};
  if (!post.h) {
    reply.Error = Failure("cannot start an HTTP transfer", GetLastError());
    return reply;
  }
  const DWORD timeout = request.TimeoutMs > 0 ? static_cast<DWORD>(request.TimeoutMs) : 0;
  const std::uint64_t limit = request.ReplyLimit;
  const std::atomic<bool>* flag = &cancelFlag;
  // The deadline holds the whole post, body too; WinINet's own time-outs stay longer, so
  // that they never end it first with other words.
  if (timeout) InternetSetOptionA(post.h, INTERNET_OPTION_SEND_DEADLINE, &timeout, sizeof timeout);
  if (limit) InternetSetOptionA(post.h, INTERNET_OPTION_REPLY_LIMIT, &limit, sizeof limit);
  // The option's value is the flag's address, so the pointer itself is what gets passed by
  // address.
  InternetSetOptionA(post.h, INTERNET_OPTION_CANCEL_FLAG, &flag, sizeof flag);

  const std::string headers = "Content-Type: " + std::string(request.ContentType) + "\r\n";
  if (!HttpSendRequestA(post.h, headers.c_str(), static_cast<DWORD>(headers.size()), request.Body.data(),
                        static_cast<DWORD>(request.Body.size()))) {
    // Read at once, since the calls that close the handles on return can change the last error.
    const DWORD error = GetLastError();
    // Any other error counts as sent, because the request may have reached the peer.
    reply.Sent = error != ERROR_INTERNET_CANNOT_CONNECT && error != ERROR_INTERNET_NAME_NOT_RESOLVED;
    return Failed(std::move(reply), "the HTTP request failed", error);
  }
  reply.Sent = true;
  DWORD status = 0, size = sizeof status;
  if (HttpQueryInfoA(post.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    reply.Status = static_cast<long>(status);
  std::string body;
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(post.h, buffer, sizeof buffer, &n)) {
      return Failed(std::move(reply), "reading the HTTP reply failed", GetLastError());
    }
    if (n == 0) break;
    body.append(buffer, n);
  }
  if (request.ReplyLimit && body.size() > request.ReplyLimit) {
    reply.Result = Outcome::OverLimit;
    return reply;
  }
  reply.Result = Outcome::Done;
  reply.Body = std::move(body);
  return reply;
}

}  // namespace vessa
