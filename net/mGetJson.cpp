// Module mGetJson: GetPickCodeInfo step by step, and the session's opening and release.
#include "net/mGetJson.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "platform/internet/CodePage.h"
#include "text/Hex.h"

namespace vessa::mGetJson {

// Runs one HTTP GET per pick code and returns the reply body as text, keeping the failure and the
// facts of the answer beside it. The state of a line of queries lives in QueryHandles; the
// overloads without one copy the module-wide variables into a ModuleLine, run the same steps and
// write them back. A session must be open before a query. The query connects, opens the request,
// sends it, repeating after 401 or 407 with the credential, and reads the body. Its connection and
// request stay open until the next query or the close.
HINTERNET hSession = 0;
HINTERNET hConnect = 0;
HINTERNET hRequest = 0;

namespace {

// The module-wide line's opening error and latest failure.
DWORD g_openError = ERROR_SUCCESS;
// Written only when a ModuleLine ends, so during a query LastFailure and LastReplyFacts still give
// the previous query's values.
QueryFailure g_failure;
ReplyFacts g_reply;

// The module-wide handles seen as a line, for the shared steps; written back after.
struct ModuleLine {
  QueryHandles line;
  // Takes copies, so two ModuleLines must not overlap: the last one destroyed would overwrite what
  // the other wrote back.
  ModuleLine() {
    line.Session = hSession;
    line.Connect = hConnect;
    line.Request = hRequest;
    line.OpenError = g_openError;
    line.Failure = g_failure;
    line.Reply = g_reply;
  }
  ~ModuleLine() {
    hSession = line.Session;
    hConnect = line.Connect;
    hRequest = line.Request;
    g_openError = line.OpenError;
    g_failure = line.Failure;
    g_reply = line.Reply;
  }
};

class Hourglass {
 public:
  explicit Hourglass(Dialogs* dialogs) : m_dialogs(dialogs) {
    if (m_dialogs) m_dialogs->SetHourglass(true);
  }
  ~Hourglass() {
    if (m_dialogs) m_dialogs->SetHourglass(false);
  }
  Hourglass(const Hourglass&) = delete;
  Hourglass& operator=(const Hourglass&) = delete;

 private:
  Dialogs* m_dialogs;
};

// Records the failing step and, when asked for, its diagnostic ("Step 出错代码: N.").
void Fail(QueryHandles& h, const QueryConfig& config, std::string_view step, DWORD error) {
  // Only these three errors have a bound to name; the unit follows the error, bytes for the reply
  // size and milliseconds for the two times.
  std::uint64_t bound = error == ERROR_INTERNET_REPLY_TOO_LARGE ? config.MaxReplyBytes
                        : error == ERROR_INTERNET_SEND_DEADLINE ? config.DeadlineMs
                        : error == ERROR_INTERNET_TIMEOUT       ? config.TimeoutMs
                                                                : 0;
  h.Failure = {std::string(step), error, bound};
  if (!config.Diagnostic) return;
  std::u16string text(step.begin(), step.end());
  text += u" 出错代码: ";
  for (char c : std::to_string(error)) text += static_cast<char16_t>(c);
  text += u'.';
  config.Diagnostic(text);
}

// The answer's reason phrase and media type.
void ReadFacts(HINTERNET request, DWORD status, ReplyFacts& facts) {
  // Each answer starts afresh, so a refused answer's reason and media type don't linger in the
  // next one's facts.
  facts = {};
  facts.Status = status;
  char reason[256];
  DWORD length = sizeof reason;
  if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, reason, &length, nullptr))
    facts.Reason.assign(reason, length);
  length = 0;
  HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr);  // asks for the size
  std::string headers(std::min<DWORD>(length, 1u << 20), '\0');
  if (headers.empty() ||
      !HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, headers.data(), &length, nullptr))
    return;
  headers.resize(length);
  constexpr std::string_view kName = "content-type:";
  for (std::size_t at = 0; at < headers.size();) {
    std::size_t end = std::min(headers.find('\n', at), headers.size());
    std::string line = headers.substr(at, end - at);
    at = end + 1;
    for (char& c : line) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!line.starts_with(kName)) continue;
    const std::size_t semicolon = line.find(';');
    // For "content-type: text/html; charset=utf-8" the name takes 13 characters and the semicolon
    // is at 23, so 10 characters remain, " text/html". The trim below drops the blank, and also
    // the carriage return that splitting at the line feed leaves behind.
    line = line.substr(kName.size(), semicolon == std::string::npos ? semicolon : semicolon - kName.size());
    const std::size_t first = line.find_first_not_of(" \t\r"), last = line.find_last_not_of(" \t\r");
    if (first != std::string::npos) facts.ContentType = line.substr(first, last - first + 1);
    return;
  }
}

// Stores the credential on the request for the next HttpSendRequestA in the query's loop; nothing
// is sent here.
void SetCredential(HINTERNET request, DWORD userOption, DWORD passwordOption, const std::string& credential) {
  // The value with its terminating zero; the length counts it.
  DWORD length = static_cast<DWORD>(credential.size() + 1);
  InternetSetOptionA(request, userOption, credential.c_str(), length);
  InternetSetOptionA(request, passwordOption, credential.c_str(), length);
}

}  // namespace

bool OpenSession(QueryHandles& h) {
  if (h.Session) return true;
  std::string agent(kAgent);
  h.Session = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  h.OpenError = h.Session ? ERROR_SUCCESS : GetLastError();
  return h.Session != 0;
}

bool OpenSession() {
  ModuleLine m;
  return OpenSession(m.line);
}

void CloseHandles(QueryHandles& h) {
  InternetCloseHandle(h.Request);
  InternetCloseHandle(h.Session);
  InternetCloseHandle(h.Connect);
  // Zero marks a handle as closed: OpenSession can then open a new session, and the next query
  // doesn't close these again.
  h.Request = h.Session = h.Connect = 0;
}

void CloseHandles() {
  ModuleLine m;
  CloseHandles(m.line);
}

const QueryFailure& LastFailure() {
  return g_failure;
}

const ReplyFacts& LastReplyFacts() {
  return g_reply;
}

// "[::1]:8080" gives host "::1" and port 8080, and "[::1]x" gives port 0. Without brackets a
// single colon splits off the port; with two or more, as in "::1", the whole text is the host and
// the port stays at the default.
HostPort SplitHostPort(std::string_view apiHost) {
  HostPort hp;
  std::string_view host = apiHost, port;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close != std::string_view::npos) {
      std::string_view rest = host.substr(close + 1);
      host = host.substr(1, close - 1);
      if (rest.starts_with(':'))
        port = rest.substr(1);
      else if (!rest.empty())
        port = rest;  // not a port: fails below
    }
  } else if (auto colon = host.find(':');
             colon != std::string_view::npos && host.find(':', colon + 1) == host.npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  hp.Host = std::string(host);
  // Tells no port from an empty one: without a colon the view has a null pointer and the default
  // stays, while "host:" gives an empty view that isn't null, fails the parse and ends as port 0.
  if (!port.data()) return hp;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The parse must also reach the last character, or "80x" would pass as 80.
  hp.Port = (ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535)
                ? static_cast<INTERNET_PORT>(value)
                : 0;
  return hp;
}

std::string RequestObject(std::string_view pickCodeBytes, std::string_view checksumBytes) {
  std::string object = "/?ct=upload_api&ac=get_pick_code_info&pickcode=";
  for (char c : pickCodeBytes) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      object += c;
    } else {
      object += '%';
      AppendHex<2>(object, b, HexCase::Upper);
    }
  }
  object += "&checksum=";
  object += checksumBytes;
  object += "&version=";
  object += kApiVersion;
  return object;
}

std::u16string GetPickCodeInfo(std::u16string_view pickCode, const QueryConfig& config, Dialogs* dialogs) {
  ModuleLine m;
  return GetPickCodeInfo(pickCode, config, dialogs, m.line);
}

std::u16string GetPickCodeInfo(std::u16string_view pickCode, const QueryConfig& config, Dialogs* dialogs,
                               QueryHandles& h) {
  Hourglass hourglass(dialogs);
  const auto started = std::chrono::steady_clock::now();
  // Cleared first, so that an earlier query's failure or facts can't be taken for this one's.
  h.Failure = {};
  h.Reply = {};
  if (!h.Session) {
    Fail(h, config, "InternetOpen", h.OpenError);
    return {};
  }
  if (h.Request) InternetCloseHandle(h.Request);
  if (h.Connect) InternetCloseHandle(h.Connect);
  h.Request = h.Connect = 0;

  const std::string& cp = config.CodePage;
  HostPort server = SplitHostPort(ToCodePage(config.ApiHost, cp));
  // This branch leaves h.Connect at 0 and sets the last error, so the test below reports a bad
  // port just like a failed connect.
  if (server.Port == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a port of 0 would quietly mean 80
  } else {
    h.Connect = InternetConnectA(h.Session, server.Host.c_str(), server.Port, nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0, 0);
  }
  if (!h.Connect) {
    Fail(h, config, "InternetConnect", GetLastError());
    return {};
  }

  std::string object = RequestObject(ToCodePage(pickCode, cp), ToCodePage(config.Checksum, cp));
  h.Request = HttpOpenRequestA(h.Connect, "GET", object.c_str(), "HTTP/1.1", nullptr, nullptr,
                               INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION, 0);
  if (!h.Request) {
    Fail(h, config, "HttpOpenRequest", GetLastError());
    return {};
  }
  // The request line carries no secret: the credential is only ever offered to a 401 or 407.
  if (config.Trace) config.Trace(u"GET http://" + config.ApiHost + FromCodePage(object, cp));

  constexpr DWORD kAddOrReplace = HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD;
  // 13 and 24 are the lengths of the header texts, line ends included, and must change with them.
  HttpAddRequestHeadersA(h.Request, "Accept: */*\r\n", 13, kAddOrReplace);
  HttpAddRequestHeadersA(h.Request, "Connection: Keep-Alive\r\n", 24, kAddOrReplace);

  DWORD timeout = config.TimeoutMs;
  for (DWORD option :
       {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
    InternetSetOptionA(h.Request, option, &timeout, sizeof timeout);
  if (config.MaxReplyBytes)
    InternetSetOptionA(h.Request, INTERNET_OPTION_REPLY_LIMIT, &config.MaxReplyBytes,
                       sizeof config.MaxReplyBytes);
  // What is handed over is the pointer, not the flag's value, so the atomic must outlive the
  // query.
  if (config.Cancel)
    InternetSetOptionA(h.Request, INTERNET_OPTION_CANCEL_FLAG, &config.Cancel, sizeof config.Cancel);

  std::string credential = ToCodePage(config.Credential, cp);
  // At most four sends with kResendBound at 3: resent 0, 1 and 2 each set the credential and go
  // round, 3 gives up. Proxy and server refusals share this count.
  for (int resent = 0;; ++resent) {
    if (config.DeadlineMs) {
      // Each send gets what is left of the whole query's time.
      auto spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      // Tested before the subtraction, which would otherwise wrap around. With a deadline of
      // 120000 and 45000 spent, the next send gets 75000.
      if (spent.count() >= config.DeadlineMs) {
        Fail(h, config, "HttpSendRequest", ERROR_INTERNET_SEND_DEADLINE);
        return {};
      }
      DWORD left = config.DeadlineMs - static_cast<DWORD>(spent.count());
      InternetSetOptionA(h.Request, INTERNET_OPTION_SEND_DEADLINE, &left, sizeof left);
    }
    if (!HttpSendRequestA(h.Request, nullptr, 0, nullptr, 0)) {
      // Read before Fail, whose Diagnostic callback may change the last error.
      DWORD error = GetLastError();
      Fail(h, config, "HttpSendRequest", error);
      if (error == ERROR_INTERNET_INVALID_CA && dialogs) dialogs->MsgBox(kVerifyFailed, vbOKOnly);
      return {};
    }
    DWORD status = 0, length = sizeof status, index = 0;
    // An unreadable status counts as 0, which ends the loop, and the body is still read.
    if (!HttpQueryInfoA(h.Request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, &index))
      status = 0;
    ReadFacts(h.Request, status, h.Reply);
    if (config.Trace) config.Trace(FromCodePage("HTTP " + std::to_string(status) + " " + h.Reply.Reason, cp));
    if (status != 401 && status != 407) break;
    if (resent == kResendBound) {
      Fail(h, config, "HttpSendRequest",
           status == 407 ? ERROR_QUERY_PROXY_REFUSED_CREDENTIAL : ERROR_QUERY_SERVER_REFUSED_CREDENTIAL);
      break;  // that answer's body is still the result
    }
    if (status == 407)
      SetCredential(h.Request, INTERNET_OPTION_PROXY_USERNAME, INTERNET_OPTION_PROXY_PASSWORD, credential);
    else
      SetCredential(h.Request, INTERNET_OPTION_USERNAME, INTERNET_OPTION_PASSWORD, credential);
  }

  // Collected as bytes and converted whole, because a multi-byte character may be split between
  // two reads.
  std::string body;
  char buffer[kReadChunk];
  DWORD read = 0;
  while (InternetReadFile(h.Request, buffer, kReadChunk, &read)) {
    // A successful read of 0 bytes is the end of the body; a failed read leaves the loop instead.
    if (!read) {
      h.Reply.Bytes = body.size();
      return FromCodePage(body, cp);
    }
    body.append(buffer, read);
  }
  h.Reply.Bytes = body.size();
  // A body cut off by the server keeps what arrived; one the query's own bounds ended is
  // a failure, and nothing of it is kept.
  DWORD error = GetLastError();
  if (error == ERROR_INTERNET_REPLY_TOO_LARGE || error == ERROR_INTERNET_SEND_DEADLINE ||
      error == ERROR_INTERNET_OPERATION_CANCELLED) {
    Fail(h, config, "InternetReadFile", error);
    return {};
  }
  // Any other read error, a time-out included, keeps the text and records no failure here, so
  // CutOffCause has to tell of it.
  h.Reply.CutOff = true;
  return FromCodePage(body, cp);
}

}  // namespace vessa::mGetJson
