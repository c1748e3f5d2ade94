// SplitUrl over WinINet's InternetCrackUrlA, with the port checked and the user and
// password percent-decoded here, as the Linux parser does.
#include <windows.h>
// windows.h first: wininet.h needs its types.
#include <wininet.h>

#include "platform/internet/Url.h"

namespace vessa {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A port given in the authority must be 1 to 65535 digits' worth; none or an empty one
// means the scheme's default.
bool PortFits(std::string_view text) {
  const std::size_t start = text.find("://");
  if (start == std::string_view::npos) return true;
  std::string_view authority = text.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return true;  // not a URL: the parser says so
    authority.remove_prefix(close + 1);
  }
  const std::size_t colon = authority.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view port = authority.substr(colon + 1);
  if (port.empty()) return true;
  if (port.size() > 5) return false;
  unsigned value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

UrlError SplitUrl(const std::string& text, UrlParts& parts) {
  if (!PortFits(text)) return UrlError::BadPort;
  URL_COMPONENTSA c{};
  c.dwStructSize = sizeof c;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = c.dwUrlPathLength =
      c.dwExtraInfoLength = 1;  // parts pointing into text
  if (!InternetCrackUrlA(text.c_str(), static_cast<DWORD>(text.size()), 0, &c))
    return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? UrlError::OutOfMemory : UrlError::NotUrl;
  auto part = [](const char* p, DWORD n) {
    return p && n ? std::optional<std::string>(std::string(p, n)) : std::nullopt;
  };
  parts = {};
  parts.Scheme = part(c.lpszScheme, c.dwSchemeLength);
  // "host:port/path" is no URL: its "scheme" is not followed by "//".
  if (!parts.Scheme || text.compare(c.dwSchemeLength, 3, "://") != 0) return UrlError::NotUrl;
  if (auto user = part(c.lpszUserName, c.dwUserNameLength)) {
    parts.User = PercentDecoded(*user);
    // "user:@host" gives an empty password, which the cracker drops.
    const std::size_t end = static_cast<std::size_t>(c.lpszUserName - text.c_str()) + c.dwUserNameLength;
    if (text.compare(end, 2, ":@") == 0) parts.Password = std::string();
  }
  if (auto password = part(c.lpszPassword, c.dwPasswordLength)) parts.Password = PercentDecoded(*password);
  parts.Host = part(c.lpszHostName, c.dwHostNameLength);
  if (parts.Host && parts.Host->find(':') != std::string::npos && !parts.Host->starts_with('['))
    parts.Host = "[" + *parts.Host + "]";
  if (c.nPort) parts.Port = std::to_string(c.nPort);
  parts.Path = part(c.lpszUrlPath, c.dwUrlPathLength).value_or("/");
  if (auto extra = part(c.lpszExtraInfo, c.dwExtraInfoLength); extra && extra->starts_with('?'))
    parts.Query = extra->substr(1, extra->find('#') - 1);  // npos - 1 is still to the end
  return UrlError::None;
}

}  // namespace vessa
