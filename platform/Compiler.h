// Compiler quirks, in one place: each macro names the false warning it silences.
#pragma once

/// Around a statement that GCC 12's optimiser, in Release builds, reports as an
/// overlapping memcpy (-Wrestrict) inside std::string's insert: "text" + string and
/// insert(0, "text") copy a literal into the string's own buffer, which cannot overlap
/// it. Real -Wrestrict warnings stay on everywhere else; other compilers see nothing.
#if defined(__GNUC__) && !defined(__clang__)
#define VESSA_GCC_FALSE_RESTRICT_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define VESSA_GCC_FALSE_RESTRICT_END _Pragma("GCC diagnostic pop")
#else
#define VESSA_GCC_FALSE_RESTRICT_BEGIN
#define VESSA_GCC_FALSE_RESTRICT_END
#endif
