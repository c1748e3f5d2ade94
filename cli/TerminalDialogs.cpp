// TerminalDialogs: boxes as lines on standard error, answers read from standard input.
#include "cli/TerminalDialogs.h"

#include <string>

#include "cli/InputText.h"
#include "cli/TerminalText.h"
#include "platform/os/Process.h"
#include "text/Utf.h"

namespace vessa::cli {

void TerminalDialogs::WriteHeading(std::u16string_view prompt, std::u16string_view title) {
  std::string line;
  if (!title.empty()) line = VisibleText(title) + ": ";
  // Boxes break lines with CR LF; a terminal wants LF, and none at the end. Any other
  // control character of the text is shown escaped.
  std::u16string_view text = prompt;
  while (text.ends_with(u'\n') || text.ends_with(u'\r')) text.remove_suffix(1);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = text.find_first_of(u"\r\n", i);
    if (end == std::u16string_view::npos) end = text.size();
    line += VisibleText(text.substr(i, end - i));
    if (end == text.size()) break;
    if (text.substr(end).starts_with(u"\r\n")) ++end;  // CR LF as one break
    if (text[end] == u'\n')
      line += '\n';
    else
      line += "\\x0d";  // a CR of its own
    i = end + 1;
  }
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
  if (!defaultText.empty()) std::fprintf(m_out, " [%s]", VisibleText(defaultText).c_str());
  std::fputc(' ', m_out);
  std::fflush(m_out);

  std::string line;
  int c = 0;
  // An answer is one line of at most kMaxInputBytes, like any input.
  while (line.size() < kMaxInputBytes && (c = std::fgetc(m_in)) != EOF && c != '\n')
    line.push_back(static_cast<char>(c));
  // Typed answers end the prompt's line themselves; piped or missing ones do not.
  if (c == EOF || !IsTerminal(m_in)) std::fputc('\n', m_out);
  if (c == EOF && line.empty()) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::u16string(defaultText);
  return ToUtf16(line);
}

}  // namespace vessa::cli
