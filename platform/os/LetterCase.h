// Simple letter-case mapping of single UTF-16 code units by the system's Unicode tables.
#pragma once

namespace vessa {

/// The lower-case (or, with lower false, upper-case) form of a code unit of the Basic
/// Multilingual Plane that is not a surrogate, when it has a one-unit mapping; the unit
/// itself otherwise, and also when the system has no Unicode tables.
char16_t MapLetterCase(char16_t unit, bool lower) noexcept;

}  // namespace vessa
