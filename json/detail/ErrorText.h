// The parser's error text: the failures its readers raise, and the messages it records,
// one text per thread.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "json/JSON.h"
#include "text/RuntimeError.h"

namespace vessa::json_detail {

// The module's error text, one per thread, so that texts may be parsed on several
// threads at once; within a thread it is module-wide.
inline thread_local std::u16string g_error;
// Where each message of g_error lies and the position it was recorded at.
inline thread_local std::vector<ParseMessage> g_messages;

// Messages that quote the rest of the text can add up to the square of its length;
// past this size (in code units) the error text takes no further messages.
constexpr size_t kErrorTextMax = size_t{1} << 24;

// A failure raised by a reader, caught by the innermost object or array reader.
enum class Failure : uint8_t { None, TypeMismatch, Overflow, DuplicateKey, TooDeep };

inline std::u16string_view Describe(Failure f) noexcept {
  switch (f) {
    case Failure::TypeMismatch: return u"Type mismatch";
    case Failure::Overflow: return u"Overflow";
    case Failure::DuplicateKey: return u"Key already exists";
    case Failure::TooDeep: return u"Nesting too deep";
    case Failure::None: break;
  }
  return {};
}

// The run-time error number a failure raises from the readers of JSONReaders.h.
inline int FailureNumber(Failure f) noexcept {
  switch (f) {
    case Failure::TypeMismatch: return err::TypeMismatch;
    case Failure::Overflow: return err::Overflow;
    case Failure::DuplicateKey: return err::KeyAlreadyExists;
    default: return err::OutOfStackSpace;
  }
}

// Room the error text has for the text of one more message, CR LF not counted.
inline size_t ErrorRoom() noexcept {
  return g_error.size() + 2 > kErrorTextMax ? 0 : kErrorTextMax - g_error.size() - 2;
}

// Appends one message recorded at the 1-based position; cut to fit (still ending with
// CR LF) once the text is full.
inline void Record(std::initializer_list<std::u16string_view> parts, size_t position) {
  size_t total = 2;
  for (std::u16string_view part : parts) total += part.size();
  if (g_error.size() + 2 > kErrorTextMax) return;
  const size_t start = g_error.size();
  if (g_error.size() + total <= kErrorTextMax) {
    for (std::u16string_view part : parts) g_error.append(part);
  } else {
    size_t room = kErrorTextMax - g_error.size() - 2;
    for (std::u16string_view part : parts) {
      const size_t n = part.size() < room ? part.size() : room;
      g_error.append(part.substr(0, n));
      room -= n;
    }
  }
  g_messages.push_back(
      {static_cast<uint32_t>(start), static_cast<uint32_t>(g_error.size() - start), position});
  g_error.append(u"\r\n");
}

// A 0-based index written 1-based, as the messages give positions.
struct PositionText {
  explicit PositionText(size_t index) {
    char buf[24] = {};
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(index) + 1);
    n = static_cast<int>(r.ptr - buf);
    for (int i = 0; i < n; ++i) text[i] = buf[i];
  }
  std::u16string_view View() const { return {text, static_cast<size_t>(n)}; }
  char16_t text[24];
  int n;
};

}  // namespace vessa::json_detail
