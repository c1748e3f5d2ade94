// A Dialogs that records what the code under test asked for.
#pragma once

#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace vessa::test {

class RecordingDialogs : public Dialogs {
 public:
  struct Box {
    std::u16string Prompt;
    int Style;
    std::u16string Title;
  };
  std::vector<Box> Boxes;
  std::vector<bool> Hourglass;  ///< every SetHourglass call in order

  void MsgBox(std::u16string_view prompt, int style, std::u16string_view title) override {
    Boxes.push_back({std::u16string(prompt), style, std::u16string(title)});
  }
  std::u16string InputBox(std::u16string_view, std::u16string_view, std::u16string_view) override {
    return {};
  }
  void SetHourglass(bool busy) override { Hourglass.push_back(busy); }
};

}  // namespace vessa::test
