// Fuzzes the link finder: every piece it returns stands in the input where it says, its
// pick code stands inside it, and no input takes it longer than a bound.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/Utf.h"
#include "workflow/LinkFinder.h"

namespace {

// Far above what a linear scan of libFuzzer's inputs needs, even under the sanitizers.
constexpr auto kBound = std::chrono::milliseconds(250);

void Check(std::u16string_view text, std::u16string_view prefix1, std::u16string_view prefix2) {
  const auto started = std::chrono::steady_clock::now();
  for (const vessa::FoundLink& link : vessa::FindLinks(text, prefix1, prefix2)) {
    if (link.Begin > text.size() || text.substr(link.Begin, link.Text.size()) != link.Text) std::abort();
    if (link.PickCode.empty() || link.Text.find(link.PickCode) == std::u16string::npos) std::abort();
    for (char16_t c : link.PickCode)
      if (!vessa::IsPickCodeChar(c)) std::abort();
  }
  if (std::chrono::steady_clock::now() - started > kBound) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = vessa::ToUtf16({reinterpret_cast<const char*>(data), size});
  Check(text, u"http://share1.example.com/file/", u"https://SHARE2.example.com/f/");
  // Short prefixes match often, which drives the overlap handling.
  Check(text, u"a/", u"aa/");
  return 0;
}
