// Number to text in the layout JavaScript uses: shortest round-trip digits, "." as the
// decimal point whatever the locale.
#pragma once

#include <cstdint>

namespace vessa {

/// Room every Format* function below may need.
constexpr int kNumberTextMax = 32;

/// Writes d to out (at least kNumberTextMax chars) and returns the length: plain
/// decimal for magnitudes from 1e-6 up to but not including 1e21, otherwise the
/// "1e+21" / "1.5e-7" form; negative zero as "0"; "NaN", "Infinity", "-Infinity".
int FormatDouble(double d, char* out) noexcept;
/// The same for a single-precision number, with the shortest digits for a float.
int FormatSingle(float f, char* out) noexcept;
/// Plain decimal digits, "-" first when negative.
int FormatInteger(int64_t v, char* out) noexcept;

}  // namespace vessa
