// Reading a command's input text from a file or standard input.
#include "cli/InputText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "text/Utf.h"

namespace vessa::cli {

std::optional<std::u16string> ReadInputText(const char* path, std::string& error) {
  const bool fromStdin = !path || !std::strcmp(path, "-");
  std::string name = "standard input";
  if (!fromStdin) ((name = '\'') += path) += '\'';
  std::FILE* f = fromStdin ? stdin : std::fopen(path, "rb");
  if (!f) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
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
  std::string_view utf8(bytes);
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  return ToUtf16(utf8);
}

}  // namespace vessa::cli
