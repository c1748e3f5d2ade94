// Dialogs on a terminal: message boxes and input-box prompts go to standard error,
// answers come from standard input, one line each.
#pragma once

#include <cstdio>

#include "forms/Dialogs.h"

namespace vessa::cli {

class TerminalDialogs : public Dialogs {
 public:
  /// Reads answers from in and writes boxes and prompts to out (UTF-8 both ways).
  explicit TerminalDialogs(std::FILE* in = stdin, std::FILE* out = stderr) : m_in(in), m_out(out) {}

  /// Writes "title: prompt" (the prompt alone without a title) and a line break.
  void MsgBox(std::u16string_view prompt, int style, std::u16string_view title) override;
  /// Writes "title: prompt [default] " and reads one line. An empty line takes the
  /// default, as pressing OK at once would; the end of input is a cancel and gives the
  /// empty text.
  std::u16string InputBox(std::u16string_view prompt, std::u16string_view title,
                          std::u16string_view defaultText) override;
  void SetHourglass(bool) override {}

 private:
  void WriteHeading(std::u16string_view prompt, std::u16string_view title);

  std::FILE* m_in;
  std::FILE* m_out;
};

}  // namespace vessa::cli
