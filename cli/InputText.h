// Reading a command's input text from a file or standard input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vessa::cli {

/// Inputs larger than this are refused rather than read into memory.
constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

/// The UTF-8 text of the file at path, or of standard input when path is null or "-",
/// without a leading byte-order mark; invalid bytes become U+FFFD. On failure (also for
/// more than kMaxInputBytes) nullopt, and error says what could not be read and why.
std::optional<std::u16string> ReadInputText(const char* path, std::string& error);

/// The same input as its bytes, without a leading byte-order mark and unconverted.
std::optional<std::string> ReadInputBytes(const char* path, std::string& error);

}  // namespace vessa::cli
