// The dialogs the core calls (message box, input box, application mouse pointer).
// The window implements them with Qt, the CLI on the terminal, tests with a recorder.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// Message box styles: OK alone, with the exclamation icon, with the information icon.
enum MsgBoxStyle : int {
  vbOKOnly = 0,
  vbExclamation = 48,
  vbInformation = 64,
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  /// A modal message box with an OK button; an empty title shows the application's title.
  virtual void MsgBox(std::u16string_view prompt, int style = vbOKOnly, std::u16string_view title = {}) = 0;
  /// A modal input box; returns the text entered, empty when cancelled.
  virtual std::u16string InputBox(std::u16string_view prompt, std::u16string_view title = {},
                                  std::u16string_view defaultText = {}) = 0;
  /// The application's mouse pointer: the hourglass while busy, else the default.
  virtual void SetHourglass(bool busy) = 0;
};

}  // namespace vessa
