// Differential fuzz target: the fast parser, from UTF-16 text and from UTF-8 bytes,
// must give the slow reference reader's tree and error text for every input. An input
// that starts with 0xFE is read as raw UTF-16 code units (unpaired surrogates
// included) and checked from UTF-16 only. Each input is also read behind enough blanks
// that its tree is made in an arena, and the tree from UTF-8 is written out as the one
// from UTF-16 is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "json/JSON.h"
#include "json/TreeArena.h"
#include "tests/json/ReferenceReader.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace {

void Check(bool same, const char* what) {
  if (same) return;
  std::fprintf(stderr, "differs from the reference: %s\n", what);
  std::abort();
}

}  // namespace

// What a writer gives, or the number of the error it raised.
template <class F>
auto Written(F&& write) -> std::pair<decltype(write()), int> {
  try {
    return {write(), 0};
  } catch (const vessa::RuntimeError& e) {
    return {{}, e.Number()};
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;  // the reference is slow on purpose
  std::u16string text;
  const bool raw = size > 0 && data[0] == 0xFE;
  if (raw) {
    text.resize((size - 1) / 2);
    std::memcpy(text.data(), data + 1, text.size() * 2);
  } else {
    text = vessa::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  vessa::reference::Reader ref(text);
  const vessa::Value expected = ref.Parse();
  const vessa::Value fast = vessa::ParseJson(text);
  Check(vessa::reference::SameTree(fast, expected), "tree from UTF-16");
  Check(vessa::LastParseError() == ref.Error(), "error text from UTF-16");
  if (raw) return 0;
  const vessa::Value fromBytes =
      vessa::ParseJsonUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  // Written before anything asks for their UTF-16 form, texts kept as bytes give the
  // bytes of the tree read from UTF-16.
  Check(Written([&] { return vessa::ToJsonText(fromBytes); }) ==
            Written([&] { return vessa::ToJsonText(fast); }),
        "UTF-16 text of the tree from UTF-8");
  Check(Written([&] { return vessa::ToJsonUtf8(fromBytes); }) ==
            Written([&] { return vessa::ToUtf8(vessa::ToJsonText(fast)); }),
        "UTF-8 text of the tree from UTF-8");
  Check(vessa::reference::SameTree(fromBytes, expected), "tree from UTF-8");
  Check(vessa::LastParseError() == ref.Error(), "error text from UTF-8");
  // Led by enough blanks, the same text is read into an arena: the same tree (the
  // error text's positions move by the blanks).
  std::string padded(vessa::TreeArena::kMinInput, ' ');
  padded.append(reinterpret_cast<const char*>(data), size);
  Check(vessa::reference::SameTree(vessa::ParseJsonUtf8(padded), expected), "tree from an arena");
  return 0;
}
