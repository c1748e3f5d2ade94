// A Dialogs that records every box and mouse-pointer change in order and answers input
// boxes from a queue.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "forms/Dialogs.h"
#include "text/Utf.h"

namespace vessa::test {

class RecordingDialogs : public Dialogs {
 public:
  /// One line per box: "msg(style|title|prompt)" or "input(title|prompt|default)".
  std::vector<std::string> Log;
  /// Answers for the next input boxes; an empty queue answers as a cancel (empty text).
  std::deque<std::u16string> Answers;
  std::vector<bool> Hourglass;  ///< every SetHourglass call in order

  void MsgBox(std::u16string_view prompt, int style, std::u16string_view title) override {
    Log.push_back("msg(" + std::to_string(style) + "|" + ToUtf8(title) + "|" + ToUtf8(prompt) + ")");
  }
  std::u16string InputBox(std::u16string_view prompt, std::u16string_view title,
                          std::u16string_view defaultText) override {
    Log.push_back("input(" + ToUtf8(title) + "|" + ToUtf8(prompt) + "|" + ToUtf8(defaultText) + ")");
    if (Answers.empty()) return {};
    std::u16string answer = std::move(Answers.front());
    Answers.pop_front();
    return answer;
  }
  void SetHourglass(bool busy) override { Hourglass.push_back(busy); }
};

}  // namespace vessa::test
