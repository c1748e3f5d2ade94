// The parser's internal readers, one per JSON form, as ParseJson uses them. For tests
// and tools: each takes the text and a 1-based position that it moves past what it read,
// and records messages in the module's error text like ParseJson does (without
// emptying it first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json/Value.h"

namespace vessa::jsonreaders {

// A position below 1 raises run-time error 5, as reading at it cannot start.
void SkipBlanks(std::u16string_view text, int32_t& position);
Value ReadValue(std::u16string_view text, int32_t& position);
Ref<Dictionary> ReadObject(std::u16string_view text, int32_t& position);
Ref<Collection> ReadArray(std::u16string_view text, int32_t& position);
std::u16string ReadKey(std::u16string_view text, int32_t& position);
std::u16string ReadString(std::u16string_view text, int32_t& position);
/// Raises run-time error 13 for a token that is not a number and 6 for one out of
/// range; the empty value when the text ends inside the number.
Value ReadNumber(std::u16string_view text, int32_t& position);
Value ReadBoolean(std::u16string_view text, int32_t& position);
Value ReadNull(std::u16string_view text, int32_t& position);

/// How far the readers over bytes have read, for a caller that gives the input back as
/// it goes. Between two elements of an array or members of an object, once the position
/// is `step` or more bytes past the last one told, a reader calls `consumed` with it (1-based, in
/// bytes): from then on neither that reader nor a later one given the same progress
/// reads a byte before it, so the caller may overwrite or release those bytes. Later
/// readers must start at or after that position.
struct ReadProgress {
  std::size_t step = std::size_t{1} << 20;
  std::function<void(int32_t position)> consumed;
  /// Set when `consumed` counts the bytes itself: it then sets `counted` to the index it
  /// is told (the position less one) and `units` to the UTF-16 length of the bytes before
  /// it, and the readers do not count them a second time.
  bool consumedCounts = false;
  // Kept by the readers: the 0-based index last told, and the UTF-16 length of the
  // first `counted` bytes, from which the messages' positions are counted on.
  std::size_t told = 0, counted = 0, units = 0;
};

// The same readers over UTF-8 bytes, as ParseJsonUtf8 reads them: the position counts
// bytes, the messages' positions and quoted text are in UTF-16 code units from the
// start of the bytes, as the readers above give them for the converted text.
void SkipBlanks(std::string_view bytes, int32_t& position);
Ref<Dictionary> ReadObject(std::string_view bytes, int32_t& position, ReadProgress* progress = nullptr);
Ref<Collection> ReadArray(std::string_view bytes, int32_t& position, ReadProgress* progress = nullptr);
/// ReadArray that hands each element of the array to `each`, with the position after
/// the element, as it is read instead of keeping it, so that a large array need not be
/// held whole.
void ReadArray(std::string_view bytes, int32_t& position, const std::function<void(Value&&, int32_t)>& each,
               ReadProgress* progress = nullptr);

}  // namespace vessa::jsonreaders
