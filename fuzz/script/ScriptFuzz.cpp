// Fuzzes cJSONScript::Eval: any input must end in an output or a run-time error, with
// the nesting level back at 0 and the interpreter still usable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/TextCase.h"
#include "script/cJSONScript.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace {

class FuzzDialogs : public vessa::Dialogs {
 public:
  void MsgBox(std::u16string_view, int, std::u16string_view) override {}
  std::u16string InputBox(std::u16string_view prompt, std::u16string_view,
                          std::u16string_view defaultText) override {
    return (++m_calls & 1) ? std::u16string(defaultText) : std::u16string(prompt.substr(0, 8));
  }
  void SetHourglass(bool) override {}

 private:
  unsigned m_calls = 0;
};

// Each "set" can store a variable read several times over, so output may double with
// every one; a short script with few of them keeps a run within memory and time.
constexpr size_t kMaxInput = 512;
constexpr size_t kMaxSets = 4;

size_t CountSets(std::u16string_view text) {
  const std::u16string lower = vessa::LCase(text);
  size_t n = 0;
  for (size_t at = lower.find(u"set"); at != std::u16string::npos; at = lower.find(u"set", at + 1)) ++n;
  return n;
}

void EvalOnce(vessa::cJSONScript& script, std::u16string_view text) {
  try {
    script.Eval(text);
  } catch (const vessa::RuntimeError&) {
  }
  if (script.NestingLevel() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return -1;
  const std::u16string text = vessa::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  if (CountSets(text) > kMaxSets) return -1;
  FuzzDialogs dialogs;
  vessa::cJSONScript script(dialogs);
  EvalOnce(script, text);
  // Variables stay; a second run sees them.
  EvalOnce(script, text);
  return 0;
}
