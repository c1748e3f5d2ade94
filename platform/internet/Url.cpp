// SplitUrl over libcurl's URL parser.
#include "platform/internet/Url.h"

#include <curl/curl.h>

#include <memory>

namespace vessa {

// Lets libcurl parse the text, then copies each part out of the parsed handle, which is freed on
// return. When parsing fails, parts is left as it was.
UrlError SplitUrl(const std::string& text, UrlParts& parts) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return UrlError::OutOfMemory;
  const CURLUcode set = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (set == CURLUE_BAD_PORT_NUMBER) return UrlError::BadPort;
  if (set != CURLUE_OK) return UrlError::NotUrl;
  auto part = [&](CURLUPart which, unsigned flags) {
    std::optional<std::string> out;
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, flags) == CURLUE_OK && value) out = value;
    // The string is curl's own allocation, so it is copied above and freed here; null is fine for
    // an absent part.
    curl_free(value);
    return out;
  };
  parts.Scheme = part(CURLUPART_SCHEME, 0);
  parts.User = part(CURLUPART_USER, CURLU_URLDECODE);
  parts.Password = part(CURLUPART_PASSWORD, CURLU_URLDECODE);
  parts.Host = part(CURLUPART_HOST, 0);
  // Without a port in the text, "https" gives "443"; a scheme curl does not know gives nullopt.
  parts.Port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  parts.Path = part(CURLUPART_PATH, 0);
  parts.Query = part(CURLUPART_QUERY, 0);
  return UrlError::None;
}

}  // namespace vessa
