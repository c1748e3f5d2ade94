// The words for a file over a read's bound, shared by the systems' readers.
#pragma once

#include <cstddef>
#include <string>

namespace vessa {

/// "is larger than N KiB", in whole MiB above 1 MiB.
inline std::string TooLargeText(std::size_t maxBytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (maxBytes > kMiB && maxBytes % kMiB == 0)
    return "is larger than " + std::to_string(maxBytes >> 20) + " MiB";
  return "is larger than " + std::to_string(maxBytes / 1024) + " KiB";
}

}  // namespace vessa
