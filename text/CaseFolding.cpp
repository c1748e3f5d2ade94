// Simple case folding from the table tools/gen-case-folding makes of CaseFolding.txt.
#include "text/CaseFolding.h"

#include <algorithm>
#include <cstdint>

#include "text/RuntimeError.h"

namespace vessa {

namespace {
#include "text/CaseFoldingTable.inc"
}  // namespace

// Folds UTF-16 text one unit at a time: FoldedAt sends single units to a two-stage delta table and
// low surrogates that end a pair to a binary search.
char16_t FoldBmpCase(char16_t c) noexcept {
  return static_cast<char16_t>(c + kFoldDelta[kFoldBlock[c >> 8]][c & 0xFF]);
}

char16_t FoldPairCase(char16_t high, char16_t low) noexcept {
  const uint32_t pair = static_cast<uint32_t>(high) << 16 | low;
  // The search needs kFoldPairs sorted by pair, high surrogate in the upper half: D801 DC00 is
  // sought as 0xD801DC00.
  const auto* it = std::lower_bound(std::begin(kFoldPairs), std::end(kFoldPairs), pair,
                                    [](const auto& entry, uint32_t p) { return entry.pair < p; });
  return it != std::end(kFoldPairs) && it->pair == pair ? it->low : low;
}

std::u16string FoldCase(std::u16string_view text) {
  return RaiseOutOfMemory([&] {
    std::u16string out(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = FoldedAt(text, i);
    return out;
  });
}

}  // namespace vessa
