// TerminalDialogs: boxes as lines on standard error, answers read from standard input.
#include "cli/TerminalDialogs.h"

#include <unistd.h>

#include <string>

#include "text/Utf.h"

namespace vessa::cli {

void TerminalDialogs::WriteHeading(std::u16string_view prompt, std::u16string_view title) {
  std::string line;
  if (!title.empty()) line = ToUtf8(title) + ": ";
  // Boxes break lines with CR LF; a terminal wants LF, and none at the end.
  for (char c : ToUtf8(prompt))
    if (c != '\r') line.push_back(c);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::fwrite(line.data(), 1, line.size(), m_out);
}

void TerminalDialogs::MsgBox(std::u16string_view prompt, int /*style*/, std::u16string_view title) {
  WriteHeading(prompt, title);
  std::fputc('\n', m_out);
  std::fflush(m_out);
}

std::u16string TerminalDialogs::InputBox(std::u16string_view prompt, std::u16string_view title,
                                         std::u16string_view defaultText) {
  WriteHeading(prompt, title);
  if (!defaultText.empty()) std::fprintf(m_out, " [%s]", ToUtf8(defaultText).c_str());
  std::fputc(' ', m_out);
  std::fflush(m_out);

  std::string line;
  int c;
  while ((c = std::fgetc(m_in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // Typed answers end the prompt's line themselves; piped or missing ones do not.
  if (c == EOF || !isatty(fileno(m_in))) std::fputc('\n', m_out);
  if (c == EOF && line.empty()) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::u16string(defaultText);
  return ToUtf16(line);
}

}  // namespace vessa::cli
