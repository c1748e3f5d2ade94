// Splitting an absolute URL into its parts.
#pragma once

#include <optional>
#include <string>

namespace vessa {

/// The parts of a URL; a part the URL does not have is nullopt.
struct UrlParts {
  std::optional<std::string> Scheme;
  std::optional<std::string> User, Password;  ///< percent-decoded
  std::optional<std::string> Host;            ///< an IPv6 address in its brackets
  std::optional<std::string> Port;            ///< the scheme's default when none is given
  std::optional<std::string> Path, Query;
};

enum class UrlError { None, OutOfMemory, BadPort, NotUrl };

/// Splits text, an absolute URL of any scheme, into parts.
UrlError SplitUrl(const std::string& text, UrlParts& parts);

}  // namespace vessa
