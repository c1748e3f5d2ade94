// Fuzzes what the workflow reads from outside: a reply must always give an outcome
// (never raise), and a settings file must give settings or an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/Utf.h"
#include "workflow/Settings.h"
#include "workflow/Workflow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = vessa::ToUtf16({reinterpret_cast<const char*>(data), size});
  const vessa::ReplyInterpretation reply = vessa::InterpretReply(text);
  if (reply.Outcome == vessa::ReplyOutcome::Result && reply.Result.Text.size() != 5) std::abort();
  (void)vessa::MessageFor(reply);
  (void)vessa::NormalizePickCode(text, u"http://share1.example.com/file/", u"");
  (void)vessa::ReadPickCode(text, u"http://share1.example.com/file/", u"share2.example.com/f/");
  // An error always names the file first.
  const vessa::SettingsResult settings = vessa::ParseSettings(text, "fuzz.json");
  if (!settings.Ok && settings.Error.rfind("fuzz.json:", 0) != 0) std::abort();
  return 0;
}
