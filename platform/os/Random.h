// Random bytes from the operating system's generator, for keys that outside input must
// not be able to guess.
#pragma once

#include <cstddef>

namespace vessa {

/// Fills `size` bytes at `out` from the system's cryptographic generator. False when the
/// generator did not give them all; the caller then falls back on its own.
bool FillSystemRandom(void* out, std::size_t size) noexcept;

}  // namespace vessa
