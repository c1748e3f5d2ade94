// Terminal-safe text and checked output.
#include "cli/TerminalText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/Process.h"
#include "text/BidiControls.h"
#include "text/Hex.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

// The bidirectional control whose three UTF-8 bytes start at i (all are E2 80 xx or
// E2 81 xx), or 0.
char16_t BidiControlAt(std::string_view utf8, std::size_t i) {
  // A sequence cut short by the end of the text gives 0, so the caller copies its bytes unchanged.
  if (i + 2 >= utf8.size() || static_cast<unsigned char>(utf8[i]) != 0xE2) return 0;
  const auto b1 = static_cast<unsigned char>(utf8[i + 1]), b2 = static_cast<unsigned char>(utf8[i + 2]);
  if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
  // The lead byte E2 supplies 0x2000 and the other two bytes six bits each: E2 80 AE gives 0x2000
  // | 0 | 0x2E = U+202E.
  const auto c = static_cast<char16_t>(0x2000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
  return IsBidiControl(c) ? c : 0;
}

}  // namespace

std::string VisibleText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Line breaks and tabs are escaped too, so a caller that wants to keep its breaks splits the
    // text first, as WriteHeading does.
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      AppendHex<2>(out, c, HexCase::Lower);
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      const auto low = static_cast<unsigned char>(utf8[++i]);
      out += "\\u00";
      AppendHex<2>(out, low, HexCase::Lower);
    } else if (char16_t bidi = BidiControlAt(utf8, i)) {
      out += ToUtf8(ShowBidiControls(std::u16string(1, bidi)));
      // The loop's own increment steps over the third byte.
      i += 2;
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
  errno = 0;
  // Success may only mean the bytes are buffered; a later failure shows up in FlushStandardOutput.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()) return true;
  if (FailedOnClosedPipe(out, errno)) EndOnClosedPipe();
  return false;
}

void EndOnClosedPipe() {
  EndAsByClosedPipe();
}

bool FlushStandardOutput(std::string_view program) {
  errno = 0;
  // The error flag also catches an earlier failed write when nothing is left to flush; errno is
  // then 0 and the message says "write error".
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int saved = errno;
  if (FailedOnClosedPipe(stdout, saved)) EndOnClosedPipe();
  std::fprintf(stderr, "%.*s: cannot write standard output: %s\n", static_cast<int>(program.size()),
               program.data(), saved ? std::strerror(saved) : "write error");
  return false;
}

}  // namespace vessa::cli
