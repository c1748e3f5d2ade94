// Module mGetJson: GetPickCodeInfo step by step, and the session's opening and release.
#include "net/mGetJson.h"

#include <charconv>

#include "platform/CodePage.h"

namespace vessa::mGetJson {

HINTERNET hSession = 0;
HINTERNET hConnect = 0;
HINTERNET hRequest = 0;

namespace {

// The last error of the failed session opening, for the missing-session diagnostic.
DWORD g_openError = ERROR_SUCCESS;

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

void Diagnose(const QueryConfig& config, std::u16string_view prefix, DWORD error) {
  if (!config.Diagnostic) return;
  std::u16string text(prefix);
  for (char c : std::to_string(error)) text += static_cast<char16_t>(c);
  text += u'.';
  config.Diagnostic(text);
}

void SetCredential(DWORD userOption, DWORD passwordOption, const std::string& credential) {
  // The value with its terminating zero; the length counts it.
  DWORD length = static_cast<DWORD>(credential.size() + 1);
  InternetSetOptionA(hRequest, userOption, credential.c_str(), length);
  InternetSetOptionA(hRequest, passwordOption, credential.c_str(), length);
}

}  // namespace

bool OpenSession() {
  if (hSession) return true;
  std::string agent(kAgent);
  hSession = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  g_openError = hSession ? ERROR_SUCCESS : GetLastError();
  return hSession != 0;
}

void CloseHandles() {
  InternetCloseHandle(hRequest);
  InternetCloseHandle(hSession);
  InternetCloseHandle(hConnect);
  hRequest = hSession = hConnect = 0;
}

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
  if (!port.data()) return hp;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  hp.Port = (ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535)
                ? static_cast<INTERNET_PORT>(value)
                : 0;
  return hp;
}

std::string RequestObject(std::string_view pickCodeBytes, std::string_view checksumBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string object = "/?ct=upload_api&ac=get_pick_code_info&pickcode=";
  for (char c : pickCodeBytes) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      object += c;
    } else {
      object += '%';
      object += kHex[b >> 4];
      object += kHex[b & 15];
    }
  }
  object += "&checksum=";
  object += checksumBytes;
  object += "&version=";
  object += kApiVersion;
  return object;
}

std::u16string GetPickCodeInfo(std::u16string_view pickCode, const QueryConfig& config, Dialogs* dialogs) {
  Hourglass hourglass(dialogs);
  if (!hSession) {
    Diagnose(config, u"InternetOpen 出错代码: ", g_openError);
    return {};
  }
  if (hRequest) InternetCloseHandle(hRequest);
  if (hConnect) InternetCloseHandle(hConnect);
  hRequest = hConnect = 0;

  const std::string& cp = config.CodePage;
  HostPort server = SplitHostPort(ToCodePage(config.ApiHost, cp));
  if (server.Port == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a port of 0 would quietly mean 80
  } else {
    hConnect = InternetConnectA(hSession, server.Host.c_str(), server.Port, nullptr, nullptr,
                                INTERNET_SERVICE_HTTP, 0, 0);
  }
  if (!hConnect) {
    Diagnose(config, u"InternetConnect 出错代码: ", GetLastError());
    return {};
  }

  std::string object = RequestObject(ToCodePage(pickCode, cp), ToCodePage(config.Checksum, cp));
  hRequest = HttpOpenRequestA(hConnect, "GET", object.c_str(), "HTTP/1.1", nullptr, nullptr,
                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION, 0);
  if (!hRequest) {
    Diagnose(config, u"HttpOpenRequest 出错代码: ", GetLastError());
    return {};
  }

  constexpr DWORD kAddOrReplace = HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD;
  HttpAddRequestHeadersA(hRequest, "Accept: */*\r\n", 13, kAddOrReplace);
  HttpAddRequestHeadersA(hRequest, "Connection: Keep-Alive\r\n", 24, kAddOrReplace);

  DWORD timeout = config.TimeoutMs;
  for (DWORD option :
       {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
    InternetSetOptionA(hRequest, option, &timeout, sizeof timeout);

  std::string credential = ToCodePage(config.Credential, cp);
  for (int resent = 0;; ++resent) {
    if (!HttpSendRequestA(hRequest, nullptr, 0, nullptr, 0)) {
      DWORD error = GetLastError();
      Diagnose(config, u"HttpSendRequest 出错代码: ", error);
      if (error == ERROR_INTERNET_INVALID_CA && dialogs) dialogs->MsgBox(kVerifyFailed, vbOKOnly);
      return {};
    }
    DWORD status = 0, length = sizeof status, index = 0;
    if (!HttpQueryInfoA(hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, &index))
      status = 0;
    if ((status != 401 && status != 407) || resent == kResendBound) break;
    if (status == 407)
      SetCredential(INTERNET_OPTION_PROXY_USERNAME, INTERNET_OPTION_PROXY_PASSWORD, credential);
    else
      SetCredential(INTERNET_OPTION_USERNAME, INTERNET_OPTION_PASSWORD, credential);
  }

  std::string body;
  char buffer[kReadChunk];
  DWORD read = 0;
  while (InternetReadFile(hRequest, buffer, kReadChunk, &read) && read) body.append(buffer, read);
  return FromCodePage(body, cp);
}

}  // namespace vessa::mGetJson
