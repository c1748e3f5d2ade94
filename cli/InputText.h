// Reading a command's input text from a file or standard input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vessa::cli {

/// Inputs larger than this are refused rather than read into memory.
constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

/// A whole input held in memory of its own (anonymous pages), whose front can be given
/// back to the system while the rest is still read.
class InputBuffer {
 public:
  InputBuffer() = default;
  InputBuffer(InputBuffer&& other) noexcept;
  InputBuffer& operator=(InputBuffer&&) = delete;
  ~InputBuffer();

  /// The input's bytes, without a leading byte-order mark.
  std::string_view Bytes() const noexcept { return {base_ + start_, size_ - start_}; }

  /// Gives back the whole pages before Bytes()[offset]; those bytes then read as zeros.
  void GiveBack(std::size_t offset) noexcept;

 private:
  friend std::optional<InputBuffer> ReadInputBuffer(const char* path, std::string& error);
  bool Reserve(std::size_t capacity) noexcept;

  char* base_ = nullptr;
  std::size_t capacity_ = 0, size_ = 0, start_ = 0, givenBack_ = 0;
};

/// The bytes of the file at path, or of standard input when path is null or "-", in an
/// InputBuffer. The file is read, not mapped, so that another process cutting it short
/// cannot fault the reader. On failure (also for more than kMaxInputBytes) nullopt, and
/// error says what could not be read and why.
std::optional<InputBuffer> ReadInputBuffer(const char* path, std::string& error);

/// The UTF-8 text of the same input; invalid bytes become U+FFFD.
std::optional<std::u16string> ReadInputText(const char* path, std::string& error);

}  // namespace vessa::cli
