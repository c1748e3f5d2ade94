// Terminal-safe text and checked output.
#include "cli/TerminalText.h"

#include <cerrno>
#include <cstring>

#include "text/Hex.h"
#include "text/Utf.h"

namespace vessa::cli {

std::string VisibleText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      AppendHex<2>(out, c, HexCase::Lower);
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      const auto low = static_cast<unsigned char>(utf8[++i]);
      out += "\\u00";
      AppendHex<2>(out, low, HexCase::Lower);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string VisibleText(std::u16string_view text) {
  return VisibleText(ToUtf8(text));
}

bool WriteAll(std::FILE* out, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

bool FlushStandardOutput(std::string_view program) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int saved = errno;
  std::fprintf(stderr, "%.*s: cannot write standard output: %s\n", static_cast<int>(program.size()),
               program.data(), saved ? std::strerror(saved) : "write error");
  return false;
}

}  // namespace vessa::cli
