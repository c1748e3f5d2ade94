// Decimal to double for the parser: digits taken eight to a word, and mantissa * 10^q
// rounded by exact integer arithmetic where that can tell, from_chars for the rest.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vessa::json_detail {

// The number eight digits in the bytes of a word make, the first the most significant.
constexpr uint64_t EightDigitValue(uint64_t eight) noexcept {
  eight = ((eight & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  eight = ((eight & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return ((eight & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}
static_assert(EightDigitValue(0x3837363534333231ull) == 12345678);

// Non-zero in each byte of the word that is not "0".."9", exact up to the first one.
constexpr uint64_t NonDigits(uint64_t word) noexcept {
  return ((word & 0xF0F0F0F0F0F0F0F0ull) | (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
         0x3333333333333333ull;
}

// The number the first k (1 <= k <= 8) digits of the word make: the others are
// shifted out and "0"s come in ahead of the digits.
constexpr uint64_t LeadingDigitValue(uint64_t word, size_t k) noexcept {
  if (k < 8) {
    const size_t shift = 8 * (8 - k);
    word = (word << shift) | (0x3030303030303030ull >> (64 - shift));
  }
  return EightDigitValue(word);
}

static_assert(NonDigits(0x3837363534333231ull) == 0);
static_assert(__builtin_ctzll(NonDigits(0x38373635342F3231ull)) / 8 == 2 &&
              __builtin_ctzll(NonDigits(0x3837363534333A31ull)) / 8 == 1);
static_assert(LeadingDigitValue(0x2C37363534333231ull, 7) == 1234567 &&
              LeadingDigitValue(0x3837363534333231ull, 8) == 12345678);

// The double nearest to sig * 2^e2 (sig with its top bit set; sticky when bits below
// sig are not all zero), ties to even. Only for results in the normal range.
inline double RoundToDouble(uint64_t sig, int e2, bool sticky) noexcept {
  uint64_t m = sig >> 11;
  const uint64_t rest = sig & 0x7FF;
  // Up or not is a coin toss for most inputs: taken without a branch.
  m += static_cast<uint64_t>(rest > 0x400) | (static_cast<uint64_t>(rest == 0x400) & (sticky | (m & 1)));
  if (m == uint64_t{1} << 53) [[unlikely]] {
    m >>= 1;
    ++e2;
  }
  const uint64_t bits = (static_cast<uint64_t>(e2 + 63 + 1023) << 52) | (m & ((uint64_t{1} << 52) - 1));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline constexpr auto kPow5 = [] {
  std::array<uint64_t, 28> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 5;
  return t;
}();
inline constexpr auto kPow10 = [] {
  std::array<uint64_t, 20> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();
// For 10^m shifted left until its top bit is set (by `shift` places): the low 64 bits
// of floor((2^128 - 1) / that), whose bit 64 is always set.
struct Reciprocal {
  uint64_t low;
  int shift;
};
inline constexpr auto kReciprocals = [] {
  std::array<Reciprocal, 20> t{};
  uint64_t pow10 = 1;
  for (size_t m = 0; m < t.size(); ++m, pow10 *= 10) {
    int shift = 0;
    while (!((pow10 << shift) >> 63)) ++shift;
    const uint64_t dn = pow10 << shift;
    const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
    t[m] = {static_cast<uint64_t>(all / dn), shift};
  }
  return t;
}();

// mantissa * 10^q as the nearest double, with integer arithmetic, for mantissa < 10^18
// and -19 <= q <= 27 (5^27 and 10^19 fit 64 bits); false when it cannot tell.
[[gnu::always_inline]] inline bool DecimalToDouble(uint64_t mantissa, int32_t q, double& out) noexcept {
  if (q < -19 || q > 27) return false;
  if (mantissa == 0) {
    out = 0;
    return true;
  }
  if (q >= 0) {
    const uint64_t pow5 = kPow5[q];
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * pow5;  // below 2^123
    const uint64_t hi = static_cast<uint64_t>(product >> 64), lo = static_cast<uint64_t>(product);
    if (hi == 0) {
      const int lz = __builtin_clzll(lo);
      out = RoundToDouble(lo << lz, q - lz, false);
    } else {
      const int lz = __builtin_clzll(hi);
      const uint64_t sig = lz == 0 ? hi : (hi << lz) | (lo >> (64 - lz));
      out = RoundToDouble(sig, q + 64 - lz, (lo << lz) != 0);
    }
    return true;
  }
  // wn / dn by a multiplication with the 65-bit reciprocal floor((2^128 - 1) / dn):
  // the quotient estimate is at most one unit low, which only matters when the bits
  // below double precision are next to the halfway point; from_chars decides those.
  const Reciprocal& r = kReciprocals[-q];
  const int lw = __builtin_clzll(mantissa);
  const uint64_t wn = mantissa << lw;
  const unsigned __int128 quotient =
      static_cast<unsigned __int128>(wn) +
      ((static_cast<unsigned __int128>(wn) * r.low) >> 64);  // ~ wn * 2^64 / dn
  // Bit 64 of the quotient, set for about half the inputs, shifts it without a branch.
  const int top = static_cast<int>(quotient >> 64);
  const uint64_t sig = static_cast<uint64_t>(quotient >> top);
  const int e2 = r.shift - lw - 64 + top;
  const uint64_t rest = sig & 0x7FF;
  if (rest >= 0x3FF && rest <= 0x401) return false;
  out = RoundToDouble(sig, e2, false);
  return true;
}

// For a number token (narrowed, exponent as "e") that from_chars found out of range:
// too large rather than too small.
inline bool TooLarge(std::string_view t) noexcept {
  int64_t lead = 0;  // decimal exponent of the first non-zero digit, plus one
  bool nonZero = false, point = false;
  size_t i = 0;
  for (; i < t.size() && t[i] != 'e'; ++i) {
    if (t[i] == '.') {
      point = true;
    } else if (t[i] >= '1' && t[i] <= '9' && !nonZero) {
      nonZero = true;
      if (!point) ++lead;
    } else if (t[i] >= '0' && t[i] <= '9') {
      if (nonZero && !point) ++lead;
      if (!nonZero && point) --lead;
    }
  }
  if (!nonZero) return false;
  int64_t exp = 0;
  bool expNegative = false;
  for (++i; i < t.size(); ++i) {
    if (t[i] == '-')
      expNegative = true;
    else if (t[i] >= '0' && t[i] <= '9' && exp < 1'000'000'000)
      exp = exp * 10 + (t[i] - '0');
  }
  return lead + (expNegative ? -exp : exp) > 0;
}

}  // namespace vessa::json_detail
