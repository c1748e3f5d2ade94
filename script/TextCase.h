// Letter case of UTF-16 texts, as the script language compares its words and values.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// Each code unit mapped to its lower-case letter by the system's Unicode case tables
/// (platform/os/LetterCase.h; ASCII alone where they are missing). Code units
/// without a simple mapping inside the Basic Multilingual Plane, surrogates among them,
/// stay as they are, so the length never changes.
std::u16string LCase(std::u16string_view text);
/// The same towards upper case.
std::u16string UCase(std::u16string_view text);

}  // namespace vessa
