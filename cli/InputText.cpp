// Reading a command's input text from a file or standard input.
#include "cli/InputText.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "text/Utf.h"

namespace vessa::cli {

std::optional<std::string> ReadInputBytes(const char* path, std::string& error) {
  const bool fromStdin = !path || !std::strcmp(path, "-");
  std::string name = "standard input";
  if (!fromStdin) ((name = '\'') += path) += '\'';
  std::FILE* f = fromStdin ? stdin : std::fopen(path, "rb");
  if (!f) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= kMaxInputBytes)
    bytes.reserve(static_cast<size_t>(st.st_size));  // no regrowth, so no second copy at the peak
  char buffer[65536];
  size_t n;
  bool tooLarge = false;
  while (!tooLarge && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    tooLarge = bytes.size() + n > kMaxInputBytes;
    if (!tooLarge) bytes.append(buffer, n);
  }
  const bool failed = std::ferror(f);
  const int saved = errno;
  if (!fromStdin) std::fclose(f);
  if (tooLarge) {
    error = name + " is larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB";
    return std::nullopt;
  }
  if (failed) {
    error = "cannot read " + name + ": " + std::strerror(saved);
    return std::nullopt;
  }
  if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  return bytes;
}

std::optional<std::u16string> ReadInputText(const char* path, std::string& error) {
  const std::optional<std::string> bytes = ReadInputBytes(path, error);
  if (!bytes) return std::nullopt;
  return ToUtf16(*bytes);
}

}  // namespace vessa::cli
