// The WinINet-shaped HTTP layer over libcurl: a handle table, and per session a pool of
// curl easy handles that keep their connections alive from one request to the next.
#include "platform/internet/WinInet.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Compiler.h"

namespace vessa {

namespace {

// Serves WinINet-style calls with blocking curl transfers. A session, a connection and a request
// are opened in turn, each copying the options of the one before, and live in one locked table
// under numeric handles. HttpSendRequestA runs the whole transfer and stores status, headers and
// body in the request; HttpQueryInfoA and InternetReadFile then answer from that store. Errors go
// to a last-error value kept per thread, so it must be read on the thread whose call failed. A
// request's own state has no lock.
thread_local DWORD t_lastError = ERROR_SUCCESS;

BOOL Fail(DWORD error) {
  t_lastError = error;
  return 0;
}

HINTERNET FailHandle(DWORD error) {
  t_lastError = error;
  return 0;
}

// curl_global_init must finish before the first easy handle is made, and call_once holds back
// threads that arrive meanwhile.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Translates only what the curl code alone can tell. TransferError asks first about the limit, the
// cancel, the deadline and the proxy's port, since for those the code is ambiguous or means
// something else; a code without a case becomes the internal error.
DWORD MapCurlError(CURLcode rc) {
  switch (rc) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_PROXY_NOT_RESOLVED;
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_PROXY: return ERROR_INTERNET_PROXY_CANNOT_CONNECT;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// The easy handles of a session's closed requests, with their kept-alive connections.
// (A curl share of connections would do the same, but slower; a new easy handle costs a
// socket pair and more on every use.)
struct SessionState {
  std::mutex idleMutex;
  std::vector<CURL*> idle;
  std::string agent;
  DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  std::string noProxy;

  // Runs when the last handle that shares the session is gone, so no request can still give an
  // easy handle back.
  ~SessionState() {
    for (CURL* e : idle) curl_easy_cleanup(e);
  }

  // Takes the handle returned last, or makes a new one outside the lock; null means curl could not
  // make one.
  CURL* TakeEasy() {
    {
      std::lock_guard lock(idleMutex);
      if (!idle.empty()) {
        CURL* e = idle.back();
        idle.pop_back();
        return e;
      }
    }
    GlobalInit();
    return curl_easy_init();
  }

  void GiveBack(CURL* e) {
    // The reset drops the options, with their pointers into the closed request, but keeps the open
    // connections for reuse.
    curl_easy_reset(e);
    std::lock_guard lock(idleMutex);
    // With four handles already waiting, a fifth is destroyed and its connections close with it.
    if (idle.size() < 4) {
      idle.push_back(e);
      return;
    }
    curl_easy_cleanup(e);
  }
};

enum class Kind { Session, Connect, Request };

// Copied from session to connection to request as each is opened, so a change affects the handle
// it was set on and those opened from it later, not those already open.
struct Options {
  DWORD connectTimeout = 60000;
  DWORD sendTimeout = 60000;
  DWORD receiveTimeout = 60000;
  std::string user, password, proxyUser, proxyPassword;
  bool hasUser = false, hasPassword = false, hasProxyUser = false, hasProxyPassword = false;
  std::uint64_t replyLimit = 0;  // 0: none
  DWORD sendDeadline = 0;        // 0: none
  // Not owned: the flag must live for as long as a send may read it.
  const std::atomic<bool>* cancel = nullptr;
};

struct Response {
  long status = 0;
  std::string statusText;
  std::string rawHeaders;  // of the final response, CR LF separated
  std::string body;
  std::size_t readPos = 0;
  DWORD pendingError = ERROR_SUCCESS;  // the transfer broke off after the status arrived
  // The transfer's bounds and what ended it.
  std::uint64_t limit = 0;
  bool overLimit = false;
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
  int socketPort = 0;  // of the latest socket opened: the proxy's when there is one
};

// One type serves all three kinds, and kind tells which fields hold. The table and running calls
// share ownership, so a handle closed on another thread lives until the call using it returns.
struct Handle {
  Kind kind;
  std::shared_ptr<SessionState> session;
  Options options;
  // Connections (a request's port is the one it goes to, its default filled in).
  std::string host;
  INTERNET_PORT port = 0;
  // Requests.
  CURL* easy = nullptr;
  std::string url, verb;
  long httpVersion = CURL_HTTP_VERSION_1_1;
  std::vector<std::string> headers;  // "Name: value"
  bool sent = false;
  Response response;

  explicit Handle(Kind k) : kind(k) {}
  // The members are still whole while this body runs, so session is there to take the easy handle
  // back.
  ~Handle() {
    if (easy) session->GiveBack(easy);
  }
};

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<HINTERNET, std::shared_ptr<Handle>> map;
  HINTERNET next = 1;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives handles closed at exit
  return *table;
}

// Skips 0, which the opening calls return on failure, and any number still in use should the
// counter wrap round.
HINTERNET Insert(std::shared_ptr<Handle> h) {
  HandleTable& t = Table();
  std::lock_guard lock(t.mutex);
  while (t.next == 0 || t.map.count(t.next)) ++t.next;
  HINTERNET id = t.next++;
  t.map.emplace(id, std::move(h));
  return id;
}

// Returns shared ownership, taken under the lock, so the handle cannot vanish between the lookup
// and its use.
std::shared_ptr<Handle> Find(HINTERNET id) {
  HandleTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.map.find(id);
  return it == t.map.end() ? nullptr : it->second;
}

// The handle when it is open and of the given kind; else sets the last error.
std::shared_ptr<Handle> Expect(HINTERNET id, Kind kind) {
  auto h = Find(id);
  if (!h) {
    t_lastError = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (h->kind != kind) {
    t_lastError = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
    return nullptr;
  }
  return h;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view HeaderName(std::string_view line) {
  return line.substr(0, line.find(':'));
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Keeps at most the limit; past it the transfer ends (a short count aborts it).
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Response*>(user);
  size_t n = size * count;
  // With a limit of 10, 8 bytes held and 5 arriving, 2 are kept and the count 0 makes curl stop.
  // The body never exceeds the limit, so the subtraction cannot wrap.
  if (r->limit && r->body.size() + n > r->limit) {
    r->body.append(data, static_cast<size_t>(r->limit - r->body.size()));
    r->overLimit = true;
    return 0;
  }
  r->body.append(data, n);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Response*>(user);
  std::string_view line(data, size * count);
  if (r->limit && r->rawHeaders.size() + line.size() > r->limit) {
    r->overLimit = true;
    return 0;
  }
  if (line.starts_with("HTTP/")) {  // a new response (after a 100 or a proxy's answer)
    r->rawHeaders.clear();
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found" and then "Not Found". A line without a space
    // gives an empty rest, since min keeps npos out of substr, which would throw.
    std::string_view rest = line.substr(std::min(line.size(), line.find(' ')));
    rest = Trim(rest);
    auto sp = rest.find(' ');
    r->statusText = sp == std::string_view::npos ? std::string() : std::string(Trim(rest.substr(sp)));
  }
  r->rawHeaders.append(line);
  return size * count;
}

// A nonzero return makes curl end the transfer; the mark tells TransferError that it was a cancel.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* r = static_cast<Response*>(user);
  if (r->cancel && r->cancel->load(std::memory_order_relaxed)) {
    r->cancelled = true;
    return 1;
  }
  return 0;
}

// Opens the socket in curl's place to note the port being connected to. A reused connection opens
// none, so socketPort then stays 0. A failed socket call returns -1, which curl takes as no
// socket.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* a) {
  auto* r = static_cast<Response*>(user);
  if (a->family == AF_INET)
    r->socketPort = ntohs(reinterpret_cast<const sockaddr_in*>(&a->addr)->sin_port);
  else if (a->family == AF_INET6)
    r->socketPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&a->addr)->sin6_port);
  return ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
}

// The layer's error for a transfer that ended with rc. A refused connection to another
// port than the server's was one to the proxy; a time-out at the send's deadline is the
// deadline's. (libcurl counts whole milliseconds on a clock of its own: by ours its
// deadline can come a little early, hence the tolerance.)
DWORD TransferError(CURLcode rc, const Response& r, INTERNET_PORT serverPort, DWORD deadlineMs,
                    std::chrono::steady_clock::duration elapsed) {
  // These two come before rc, because an end forced by a callback shows in rc only as a write or
  // callback error.
  if (r.overLimit) return ERROR_INTERNET_REPLY_TOO_LARGE;
  if (r.cancelled) return ERROR_INTERNET_OPERATION_CANCELLED;
  // A deadline of 2000 ms gets a tolerance of 2000 / 100 + 5 = 25 ms, so a time-out after 1975 ms
  // counts as the deadline's; an earlier one is mapped as an ordinary time-out.
  if (rc == CURLE_OPERATION_TIMEDOUT && deadlineMs &&
      elapsed + std::chrono::milliseconds(deadlineMs / 100 + 5) >= std::chrono::milliseconds(deadlineMs))
    return ERROR_INTERNET_SEND_DEADLINE;
  if (rc == CURLE_COULDNT_CONNECT && r.socketPort && r.socketPort != serverPort)
    return ERROR_INTERNET_PROXY_CANNOT_CONNECT;
  return MapCurlError(rc);
}

// The proxy name of a WinINet proxy list: "host:port", or the "http=" entry of a list.
std::string ProxyFromList(std::string_view list) {
  std::string_view first;
  // From "ftp=a:1;http=b:2" this gives "b:2"; from "p:80 q:81" it gives "p:80". Entries for other
  // schemes are passed over, and if nothing fits the result is empty.
  while (!list.empty()) {
    auto end = list.find_first_of("; ");
    std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry.empty()) continue;
    if (entry.starts_with("http=")) return std::string(entry.substr(5));
    if (first.empty() && entry.find('=') == std::string_view::npos) first = entry;
  }
  return std::string(first);
}

std::string NoProxyFromList(std::string_view list) {
  std::string out;
  for (char c : list) out += (c == ';' || c == ' ') ? ',' : c;
  return out;
}

// Receive and send time-outs: curl aborts a transfer that stays below 1 byte/s for the
// given whole seconds.
long SpeedWindowSeconds(const Options& o) {
  // The longer of the two counts, as curl has one window for both directions.
  DWORD ms = std::max(o.receiveTimeout, o.sendTimeout);
  if (ms == 0) return 0;
  // Rounded up, so that a time-out below a second does not become 0, which turns the check off:
  // 1500 ms gives 2 s and 1 ms gives 1 s.
  return static_cast<long>((ms + 999) / 1000);
}

}  // namespace

// A later successful call can overwrite the value, closing a handle included, so read it first.
DWORD GetLastError() noexcept {
  return t_lastError;
}
void SetLastError(DWORD error) noexcept {
  t_lastError = error;
}

HINTERNET InternetOpenA(const char* lpszAgent, DWORD dwAccessType, const char* lpszProxy,
                        const char* lpszProxyBypass, DWORD /*dwFlags*/) {
  if (dwAccessType != INTERNET_OPEN_TYPE_PRECONFIG && dwAccessType != INTERNET_OPEN_TYPE_DIRECT &&
      dwAccessType != INTERNET_OPEN_TYPE_PROXY)
    return FailHandle(ERROR_INVALID_PARAMETER);
  if (dwAccessType == INTERNET_OPEN_TYPE_PROXY && (!lpszProxy || !*lpszProxy))
    return FailHandle(ERROR_INVALID_PARAMETER);
  // libcurl is set up on the first send, so that opening a session loads none of it.
  auto state = std::make_shared<SessionState>();
  state->agent = lpszAgent ? lpszAgent : "";
  state->accessType = dwAccessType;
  if (dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
    state->proxy = ProxyFromList(lpszProxy);
    if (lpszProxyBypass) state->noProxy = NoProxyFromList(lpszProxyBypass);
  }
  auto h = std::make_shared<Handle>(Kind::Session);
  h->session = std::move(state);
  t_lastError = ERROR_SUCCESS;
  return Insert(std::move(h));
}

// Only records where requests will go; no connection is made until a send.
HINTERNET InternetConnectA(HINTERNET hInternet, const char* lpszServerName, INTERNET_PORT nServerPort,
                           const char* lpszUserName, const char* lpszPassword, DWORD dwService,
                           DWORD /*dwFlags*/, DWORD_PTR /*dwContext*/) {
  auto session = Expect(hInternet, Kind::Session);
  if (!session) return 0;
  if (!lpszServerName || !*lpszServerName) return FailHandle(ERROR_INVALID_PARAMETER);
  if (dwService != INTERNET_SERVICE_HTTP) return FailHandle(ERROR_INVALID_PARAMETER);
  auto h = std::make_shared<Handle>(Kind::Connect);
  // Shares the session's state, so the pool outlives the session handle if that is closed first.
  h->session = session->session;
  h->options = session->options;
  h->host = lpszServerName;
  h->port = nServerPort;
  // A null leaves the has flag as it was, while an empty string counts as set and is passed to
  // curl.
  if (lpszUserName) h->options.user = lpszUserName, h->options.hasUser = true;
  if (lpszPassword) h->options.password = lpszPassword, h->options.hasPassword = true;
  t_lastError = ERROR_SUCCESS;
  return Insert(std::move(h));
}

// Builds the whole URL here and borrows an easy handle from the session until the request handle
// is destroyed. Nothing goes out yet.
HINTERNET HttpOpenRequestA(HINTERNET hConnect, const char* lpszVerb, const char* lpszObjectName,
                           const char* lpszVersion, const char* /*lpszReferrer*/,
                           const char** /*lplpszAcceptTypes*/, DWORD dwFlags, DWORD_PTR /*dwContext*/) {
  auto connect = Expect(hConnect, Kind::Connect);
  if (!connect) return 0;
  std::string_view object = lpszObjectName && *lpszObjectName ? lpszObjectName : "/";
  // Control bytes and spaces would change the request line; the object must be encoded.
  for (char c : object)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return FailHandle(ERROR_INTERNET_INVALID_URL);
  auto h = std::make_shared<Handle>(Kind::Request);
  h->session = connect->session;
  h->options = connect->options;
  h->verb = lpszVerb && *lpszVerb ? lpszVerb : "GET";
  if (lpszVersion && std::string_view(lpszVersion) == "HTTP/1.0") h->httpVersion = CURL_HTTP_VERSION_1_0;
  bool secure = dwFlags & INTERNET_FLAG_SECURE;
  INTERNET_PORT defaultPort = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  INTERNET_PORT port = connect->port ? connect->port : defaultPort;
  h->port = port;
  std::string host = connect->host;
  // A bare IPv6 address needs brackets before a port can follow: host "::1" with port 8080 and
  // object "rpc" ends as "[::1]:8080/rpc" after the scheme.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  h->url = (secure ? "https://" : "http://") + host;
  VESSA_GCC_FALSE_RESTRICT_BEGIN
  if (port != defaultPort) h->url += ":" + std::to_string(port);
  VESSA_GCC_FALSE_RESTRICT_END
  if (object.front() != '/') h->url += '/';
  h->url += object;
  h->easy = h->session->TakeEasy();
  if (!h->easy) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  t_lastError = ERROR_SUCCESS;
  return Insert(std::move(h));
}

// Adds each nonempty line on its own. The modifiers matter only when a header of the same name is
// present; a new name is added under any of them. A bad line ends the call, but the lines before
// it stay added.
BOOL HttpAddRequestHeadersA(HINTERNET hRequest, const char* lpszHeaders, DWORD dwHeadersLength,
                            DWORD dwModifiers) {
  auto h = Expect(hRequest, Kind::Request);
  if (!h) return 0;
  if (!lpszHeaders) return Fail(ERROR_INVALID_PARAMETER);
  std::string_view all = dwHeadersLength == DWORD(-1) ? std::string_view(lpszHeaders)
                                                      : std::string_view(lpszHeaders, dwHeadersLength);
  bool any = false;
  while (!all.empty()) {
    auto end = all.find('\n');
    std::string_view line = Trim(all.substr(0, end));
    all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
    if (line.empty()) continue;
    // Trim has already removed the CR of a CR LF ending, so one found here lies inside the line
    // and would split the header.
    if (line.find(':') == std::string_view::npos || line.find('\r') != std::string_view::npos)
      return Fail(ERROR_INVALID_PARAMETER);
    std::string_view name = HeaderName(line);
    auto same = std::find_if(h->headers.begin(), h->headers.end(),
                             [&](const std::string& x) { return EqualsNoCase(HeaderName(x), name); });
    if (same != h->headers.end()) {
      if (dwModifiers & HTTP_ADDREQ_FLAG_REPLACE)
        *same = line;
      else if (dwModifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW)
        return Fail(ERROR_INVALID_PARAMETER);
      else
        h->headers.emplace_back(line);
    } else {
      h->headers.emplace_back(line);
    }
    any = true;
  }
  if (!any) return Fail(ERROR_INVALID_PARAMETER);
  t_lastError = ERROR_SUCCESS;
  return 1;
}

// Changes only this handle's own options, and a request takes them up at its next send. A numeric
// value's length must match its size exactly, and memcpy is used because the buffer need not be
// aligned.
BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, const void* lpBuffer, DWORD dwBufferLength) {
  auto h = Find(hInternet);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
  Options& o = h->options;
  switch (dwOption) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_RECEIVE_TIMEOUT: {
      if (dwBufferLength != sizeof(DWORD)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
      DWORD value;
      std::memcpy(&value, lpBuffer, sizeof value);
      (dwOption == INTERNET_OPTION_CONNECT_TIMEOUT ? o.connectTimeout
       : dwOption == INTERNET_OPTION_SEND_TIMEOUT  ? o.sendTimeout
                                                   : o.receiveTimeout) = value;
      break;
    }
    case INTERNET_OPTION_REPLY_LIMIT: {
      if (dwBufferLength == sizeof(std::uint32_t)) {
        std::uint32_t value;
        std::memcpy(&value, lpBuffer, sizeof value);
        o.replyLimit = value;
      } else if (dwBufferLength == sizeof(std::uint64_t)) {
        std::memcpy(&o.replyLimit, lpBuffer, sizeof o.replyLimit);
      } else {
        return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
      }
      break;
    }
    case INTERNET_OPTION_SEND_DEADLINE: {
      if (dwBufferLength != sizeof(DWORD)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
      std::memcpy(&o.sendDeadline, lpBuffer, sizeof o.sendDeadline);
      break;
    }
    case INTERNET_OPTION_CANCEL_FLAG: {
      // lpBuffer points to the flag's address, not to the flag; passing the address of a null
      // pointer takes the cancel away.
      if (dwBufferLength != sizeof(const std::atomic<bool>*)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
      std::memcpy(&o.cancel, lpBuffer, sizeof o.cancel);
      break;
    }
    case INTERNET_OPTION_USERNAME:
    case INTERNET_OPTION_PASSWORD:
    case INTERNET_OPTION_PROXY_USERNAME:
    case INTERNET_OPTION_PROXY_PASSWORD: {
      if (h->kind == Kind::Session) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      // The length counts the terminating zero when there is one within it.
      const char* p = static_cast<const char*>(lpBuffer);
      // Over "name" and its zero, a length of 5 and a length of 4 both give the same 4 characters.
      std::string value(p, std::find(p, p + dwBufferLength, '\0'));
      switch (dwOption) {
        case INTERNET_OPTION_USERNAME: o.user = std::move(value), o.hasUser = true; break;
        case INTERNET_OPTION_PASSWORD: o.password = std::move(value), o.hasPassword = true; break;
        case INTERNET_OPTION_PROXY_USERNAME: o.proxyUser = std::move(value), o.hasProxyUser = true; break;
        default: o.proxyPassword = std::move(value), o.hasProxyPassword = true; break;
      }
      break;
    }
    default: return Fail(ERROR_INTERNET_INVALID_OPTION);
  }
  t_lastError = ERROR_SUCCESS;
  return 1;
}

// Blocks until the transfer ends. It returns 1 when a status arrived, even for a 404 or a body
// that broke off; that error waits in pendingError for InternetReadFile. It fails when no status
// came or the transfer was cancelled.
BOOL HttpSendRequestA(HINTERNET hRequest, const char* lpszHeaders, DWORD dwHeadersLength,
                      const void* lpOptional, DWORD dwOptionalLength) {
  auto h = Expect(hRequest, Kind::Request);
  if (!h) return 0;
  // Extra header lines for this send only.
  std::vector<std::string> headers = h->headers;
  if (lpszHeaders && dwHeadersLength) {
    std::string_view extra = dwHeadersLength == DWORD(-1) ? std::string_view(lpszHeaders)
                                                          : std::string_view(lpszHeaders, dwHeadersLength);
    while (!extra.empty()) {
      auto end = extra.find('\n');
      std::string_view line = Trim(extra.substr(0, end));
      extra = end == std::string_view::npos ? std::string_view() : extra.substr(end + 1);
      if (!line.empty()) headers.emplace_back(line);
    }
  }
  curl_slist* list = nullptr;
  for (const std::string& line : headers) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    // A failed append returns null and leaves the old list as it was, so the old list is freed
    // here.
    if (!grown) {
      curl_slist_free_all(list);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    list = grown;
  }

  CURL* e = h->easy;
  const SessionState& s = *h->session;
  const Options& o = h->options;
  // Every option a send uses is set below; a pooled handle was reset when it went idle,
  // and a re-send starts from nothing too, so no option of the earlier send lingers.
  if (h->sent) curl_easy_reset(e);
  curl_easy_setopt(e, CURLOPT_URL, h->url.c_str());
  // Keeps curl from folding dot segments: "/a/../b" goes out as given, not as "/b".
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, h->httpVersion);
  curl_easy_setopt(e, CURLOPT_USERAGENT, s.agent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  if (h->verb == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (h->verb == "HEAD") {
    // With a custom verb alone curl would wait for a body that a HEAD reply never has.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, h->verb.c_str());
  }
  if (lpOptional && dwOptionalLength) {
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes; without it curl
    // would stop at the first zero byte.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(dwOptionalLength));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, lpOptional);
    // Post fields turn the request into a POST, so the wanted verb is put back.
    if (h->verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, h->verb.c_str());
  }
  if (s.accessType == INTERNET_OPEN_TYPE_DIRECT) {
    // An empty name turns off proxies named in the environment too; with the preconfigured type
    // nothing is set and curl consults the environment.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  } else if (s.accessType == INTERNET_OPEN_TYPE_PROXY) {
    curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str());
    if (!s.noProxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, s.noProxy.c_str());
  }
  if (o.hasUser) curl_easy_setopt(e, CURLOPT_USERNAME, o.user.c_str());
  if (o.hasPassword) curl_easy_setopt(e, CURLOPT_PASSWORD, o.password.c_str());
  if (o.hasProxyUser) curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, o.proxyUser.c_str());
  if (o.hasProxyPassword) curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, o.proxyPassword.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout));
  if (long window = SpeedWindowSeconds(o)) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, window);
  }
  if (o.sendDeadline) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(o.sendDeadline));
  // Drops the previous reply and its read position before the callbacks get a pointer to the new
  // one.
  h->response = Response{};
  Response& r = h->response;
  r.limit = o.replyLimit;
  r.cancel = o.cancel;
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &r);
  if (o.cancel) {
    // libcurl calls this at least once a second while it waits, so a cancel takes effect
    // within about a second even on a silent server.
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &r);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  }

  // Keeps this value when the cancel was raised before the start, so the path below reports it
  // without a connection being tried.
  CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
  auto started = std::chrono::steady_clock::now();
  if (o.cancel && o.cancel->load(std::memory_order_relaxed))
    r.cancelled = true;
  else
    rc = curl_easy_perform(e);
  auto elapsed = std::chrono::steady_clock::now() - started;
  // curl keeps only a pointer to the list, so it is taken off the handle before the list is freed.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(list);
  long status = 0;
  // A cancel leaves status at 0 even if headers came, so the send itself fails and not a later
  // read.
  if (!r.cancelled) curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  r.status = status;
  h->sent = true;
  DWORD error = rc == CURLE_OK ? ERROR_SUCCESS : TransferError(rc, r, h->port, o.sendDeadline, elapsed);
  // Without a status there is no reply to query, so the error is reported now. It was worked out
  // above because clearing the response wipes the marks TransferError needs.
  if (status == 0) {
    h->response = Response{};
    return Fail(rc == CURLE_OK ? ERROR_HTTP_INVALID_SERVER_RESPONSE : error);
  }
  r.pendingError = error;
  t_lastError = ERROR_SUCCESS;
  return 1;
}

// Answers from the stored reply. When the buffer is too small, the needed size is written back and
// the call can be repeated: status 404 as text needs 4 with its zero, while a successful call
// reports 3.
BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, void* lpBuffer, DWORD* lpdwBufferLength,
                    DWORD* lpdwIndex) {
  auto h = Expect(hRequest, Kind::Request);
  if (!h) return 0;
  if (!lpdwBufferLength) return Fail(ERROR_INVALID_PARAMETER);
  if (!h->sent || h->response.status == 0) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  const Response& r = h->response;
  bool number = dwInfoLevel & HTTP_QUERY_FLAG_NUMBER;
  std::string text;
  // The low 16 bits name the item and the flags lie above them.
  switch (dwInfoLevel & 0xFFFF) {
    case HTTP_QUERY_STATUS_CODE: text = std::to_string(r.status); break;
    case HTTP_QUERY_STATUS_TEXT: text = r.statusText; break;
    case HTTP_QUERY_RAW_HEADERS_CRLF: text = r.rawHeaders; break;
    case HTTP_QUERY_CONTENT_LENGTH: {
      std::string_view all = r.rawHeaders;
      bool found = false;
      while (!all.empty() && !found) {
        auto end = all.find('\n');
        std::string_view line = all.substr(0, end);
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
        if (line.find(':') != std::string_view::npos && EqualsNoCase(HeaderName(line), "Content-Length")) {
          text = Trim(line.substr(line.find(':') + 1));
          found = true;
        }
      }
      if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
      break;
    }
    default: return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
  }
  if (lpdwIndex) *lpdwIndex = 0;
  if (number) {
    if (*lpdwBufferLength < sizeof(DWORD) || !lpBuffer) {
      *lpdwBufferLength = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD value = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
    std::memcpy(lpBuffer, &value, sizeof value);
    *lpdwBufferLength = sizeof(DWORD);
  } else {
    if (!lpBuffer || *lpdwBufferLength < text.size() + 1) {
      *lpdwBufferLength = static_cast<DWORD>(text.size() + 1);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    *lpdwBufferLength = static_cast<DWORD>(text.size());
  }
  t_lastError = ERROR_SUCCESS;
  return 1;
}

// A body of 20000 bytes read through a 16384-byte buffer gives 16384, then 3616, then 0 with
// success, which marks the end.
BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead,
                      DWORD* lpdwNumberOfBytesRead) {
  auto h = Expect(hFile, Kind::Request);
  if (!h) return 0;
  if (!lpdwNumberOfBytesRead || (!lpBuffer && dwNumberOfBytesToRead)) return Fail(ERROR_INVALID_PARAMETER);
  *lpdwNumberOfBytesRead = 0;
  if (!h->sent) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  Response& r = h->response;
  std::size_t left = r.body.size() - r.readPos;
  // The bytes that did arrive are handed out first, and only then does a broken transfer report
  // its error, on each further read; a caller that reads until 0 cannot take a cut reply for a
  // whole one.
  if (left == 0 && r.pendingError != ERROR_SUCCESS && dwNumberOfBytesToRead) return Fail(r.pendingError);
  std::size_t n = std::min<std::size_t>(left, dwNumberOfBytesToRead);
  if (n) std::memcpy(lpBuffer, r.body.data() + r.readPos, n);
  r.readPos += n;
  *lpdwNumberOfBytesRead = static_cast<DWORD>(n);
  t_lastError = ERROR_SUCCESS;
  return 1;
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
  std::shared_ptr<Handle> h;
  {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.map.find(hInternet);
    if (it == t.map.end()) return Fail(ERROR_INVALID_HANDLE);
    // Only this entry goes: connections and requests opened from it keep their own copies and stay
    // usable.
    h = std::move(it->second);
    t.map.erase(it);
  }
  h.reset();  // outside the table's lock: a request's cleanup takes the session's
  t_lastError = ERROR_SUCCESS;
  return 1;
}

// Counts sessions, connections and requests alike, at the moment the lock is held.
std::size_t InternetOpenHandleCount() noexcept {
  HandleTable& t = Table();
  std::lock_guard lock(t.mutex);
  return t.map.size();
}

}  // namespace vessa
