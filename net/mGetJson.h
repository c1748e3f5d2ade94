// Module mGetJson: the service query client. One HTTP GET per pick code to the upload
// API through the WinINet-shaped layer, returning the reply body as text.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/forms/Dialogs.h"
#include "platform/internet/WinInet.h"

namespace vessa::mGetJson {

/// The session's user agent.
inline constexpr std::string_view kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.3)";
/// Value of the request's "version" parameter.
inline constexpr std::string_view kApiVersion = "1164";
/// Connect, send and receive time-out in milliseconds.
inline constexpr DWORD kTimeoutMs = 60000;
/// Largest single read of the body.
inline constexpr DWORD kReadChunk = 2048;
/// How many times a request is sent again after 401 or 407 before that answer is taken.
inline constexpr int kResendBound = 3;
/// The largest reply body a query keeps by default; a longer reply fails the query.
inline constexpr std::uint64_t kMaxReplyBytes = 4u << 20;
/// The whole query's default deadline in milliseconds, over every step and send.
inline constexpr DWORD kDeadlineMs = 120000;

// The query's own failure numbers, beside the layer's.
constexpr DWORD ERROR_QUERY_SERVER_REFUSED_CREDENTIAL = 12905;  ///< 401 still after the bound (body returned)
constexpr DWORD ERROR_QUERY_PROXY_REFUSED_CREDENTIAL = 12906;   ///< 407 still after the bound (body returned)
/// The message of a send that failed on an untrusted certificate issuer.
inline constexpr std::u16string_view kVerifyFailed = u"验证出错！";

// The module-wide handles: the session for the run, the latest query's connection and
// request until the next query or the close. Zero means none.
extern HINTERNET hSession;
extern HINTERNET hConnect;
extern HINTERNET hRequest;

/// What a query needs from the settings.
struct QueryConfig {
  std::u16string ApiHost;     ///< "host" or "host:port" (port 80 when absent)
  std::u16string Checksum;    ///< value of the "checksum" parameter
  std::u16string Credential;  ///< offered as user name and password on 401 / 407
  std::string CodePage;       ///< the ANSI code page of the HTTP calls (iconv name)
  DWORD TimeoutMs = kTimeoutMs;
  /// The most bytes of reply body kept; a longer reply fails the query
  /// (ERROR_INTERNET_REPLY_TOO_LARGE) and nothing past the bound is read. 0: no bound.
  std::uint64_t MaxReplyBytes = kMaxReplyBytes;
  /// The whole query's deadline (ERROR_INTERNET_SEND_DEADLINE), on top of TimeoutMs. 0: none.
  DWORD DeadlineMs = kDeadlineMs;
  /// When given and set (from any thread), the query under way ends promptly as failed
  /// (ERROR_INTERNET_OPERATION_CANCELLED), within about a second.
  const std::atomic<bool>* Cancel = nullptr;
  /// Receives the diagnostic text of a failing step (for example
  /// "HttpSendRequest 出错代码: 12029."); none when empty. Never given a secret.
  std::function<void(std::u16string_view)> Diagnostic;
  /// When set, given the request ("GET http://HOST/…") and each answer's status line
  /// ("HTTP 200 OK"), as a verbose run shows them. Never given a secret.
  std::function<void(std::u16string_view)> Trace;
};

/// Why the latest query gave no reply body: the failing step ("InternetOpen",
/// "InternetConnect", "HttpOpenRequest", "HttpSendRequest", "InternetReadFile") and the
/// layer's error number. Step empty when the query got a reply. One case records a
/// failure beside a body: a 401 or 407 still answered after the bound on sending again
/// returns that answer's body, as the query always has, with Step "HttpSendRequest" and
/// ERROR_QUERY_SERVER_REFUSED_CREDENTIAL or ERROR_QUERY_PROXY_REFUSED_CREDENTIAL.
struct QueryFailure {
  std::string Step;
  DWORD Error = ERROR_SUCCESS;
  std::uint64_t Bound = 0;  ///< the reply bound (bytes) or the deadline (ms) that was passed

  bool Failed() const { return !Step.empty(); }
};

/// What came back beside the body of the latest query's answer. Status 0 when no answer
/// came.
struct ReplyFacts {
  DWORD Status = 0;
  std::string Reason;       ///< the status line's reason ("Internal Server Error")
  std::string ContentType;  ///< the media type, lower case, without parameters ("text/html")
  std::uint64_t Bytes = 0;  ///< body bytes received
  bool CutOff = false;      ///< the body broke off before its end (the bytes are what came)
};

/// The handles of one line of queries: its session, and the latest query's connection
/// and request until the next query or the close. The module-wide handles below are the
/// window's line; each parallel job owns one of these.
struct QueryHandles {
  HINTERNET Session = 0;
  HINTERNET Connect = 0;
  HINTERNET Request = 0;
  DWORD OpenError = ERROR_SUCCESS;  ///< why the session did not open
  QueryFailure Failure;             ///< of the latest query
  ReplyFacts Reply;                 ///< of the latest query
};

/// Opens the session of the run into hSession (the system's configured proxy, that is
/// http_proxy / no_proxy). False when it fails; hSession stays 0.
bool OpenSession();
/// The same for a line of its own.
bool OpenSession(QueryHandles& handles);

/// Closes hRequest, hSession and hConnect in that order, ignoring failures; all become 0.
void CloseHandles();
void CloseHandles(QueryHandles& handles);

/// The failure of the latest query on the module-wide handles.
const QueryFailure& LastFailure();
/// What came back beside the body in the latest query on the module-wide handles.
const ReplyFacts& LastReplyFacts();

/// Why a query failed, in words for people, with the error number after them: for
/// example "connection refused or host unreachable (HttpSendRequest, error 12029)" or
/// "reply larger than 4194304 bytes (InternetReadFile, error 12901)" (net/FailureCause.h
/// has the table of words).
std::string DescribeFailure(const QueryFailure& failure);

/// Host and port of an API host setting ("host", "host:port", "[v6]:port"); port 80
/// when absent; port 0 when the port is not a number from 1 to 65535.
struct HostPort {
  std::string Host;
  INTERNET_PORT Port = INTERNET_DEFAULT_HTTP_PORT;
};
HostPort SplitHostPort(std::string_view apiHost);

/// The request object for a pick code: "/?ct=upload_api&ac=get_pick_code_info&pickcode="
/// + the pick code's bytes percent-encoded (all but ASCII letters and digits) +
/// "&checksum=" + checksum + "&version=1164".
std::string RequestObject(std::string_view pickCodeBytes, std::string_view checksumBytes);

/// Asks the API about the pick code and returns the reply body as text (whatever the
/// status); empty text when there is no session or the connect, open or send step
/// fails. Shows the hourglass through dialogs (may be null) while it runs, and the
/// message kVerifyFailed when the send fails on the server's certificate. Raises nothing.
/// On the module-wide handles.
std::u16string GetPickCodeInfo(std::u16string_view pickCode, const QueryConfig& config, Dialogs* dialogs);
/// On a line of its own; handles.Failure says why when the text is empty for a failure.
/// Lines may run on different threads at once; dialogs must then be safe to share.
std::u16string GetPickCodeInfo(std::u16string_view pickCode, const QueryConfig& config, Dialogs* dialogs,
                               QueryHandles& handles);

}  // namespace vessa::mGetJson
