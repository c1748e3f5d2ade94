// Reading a command's input text from a file or standard input.
#pragma once

#include <optional>
#include <string>

namespace vessa::cli {

/// The UTF-8 text of the file at path, or of standard input when path is null or "-",
/// without a leading byte-order mark; invalid bytes become U+FFFD. On failure nullopt
/// and error says what could not be read and why.
std::optional<std::u16string> ReadInputText(const char* path, std::string& error);

}  // namespace vessa::cli
