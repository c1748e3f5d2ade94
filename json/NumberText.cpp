// Shortest round-trip digits from std::to_chars, laid out as JavaScript's Number to
// String conversion does.
#include "json/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vessa {

namespace {

// digits (no point) and the decimal exponent n with value = 0.digits * 10^n.
int Layout(const char* digits, int k, int n, bool negative, char* out) noexcept {
  char* p = out;
  if (negative) *p++ = '-';
  if (k <= n && n <= 21) {
    std::memcpy(p, digits, k);
    p += k;
    std::memset(p, '0', n - k);
    p += n - k;
  } else if (0 < n && n <= 21) {
    std::memcpy(p, digits, n);
    p += n;
    *p++ = '.';
    std::memcpy(p, digits + n, k - n);
    p += k - n;
  } else if (-6 < n && n <= 0) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', -n);
    p += -n;
    std::memcpy(p, digits, k);
    p += k;
  } else {
    *p++ = digits[0];
    if (k > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, k - 1);
      p += k - 1;
    }
    *p++ = 'e';
    const int e = n - 1;
    *p++ = e < 0 ? '-' : '+';
    p = std::to_chars(p, p + 8, e < 0 ? -e : e).ptr;
  }
  return static_cast<int>(p - out);
}

template <class F>
int FormatFloating(F d, char* out) noexcept {
  if (std::isnan(d)) {
    std::memcpy(out, "NaN", 3);
    return 3;
  }
  if (std::isinf(d)) {
    if (d < 0) {
      std::memcpy(out, "-Infinity", 9);
      return 9;
    }
    std::memcpy(out, "Infinity", 8);
    return 8;
  }
  if (d == 0) {
    out[0] = '0';
    return 1;
  }
  const bool negative = d < 0;
  // From 1e-6 up to where the type's integers stop being exact (2^53, 2^24) the layout
  // is plain decimal, and the shortest fraction that reads back (to_chars' fixed form)
  // has the shortest digits: one call does it all.
  constexpr F kExactIntegers = F(uint64_t{1} << std::numeric_limits<F>::digits);
  const F magnitude = negative ? -d : d;
  if (magnitude >= F(1e-6) && magnitude < kExactIntegers)
    return static_cast<int>(std::to_chars(out, out + kNumberTextMax, d, std::chars_format::fixed).ptr - out);
  // Scientific form: "d[.ddd]e[+-]xx", shortest digits that read back to d.
  char sci[40];
  const auto r = std::to_chars(sci, sci + sizeof sci, negative ? -d : d, std::chars_format::scientific);
  char digits[24];
  int k = 0;
  const char* p = sci;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[k++] = *p;
  int exp = 0;
  ++p;  // 'e'
  const bool expNegative = *p == '-';
  ++p;
  std::from_chars(p, r.ptr, exp);
  if (expNegative) exp = -exp;
  return Layout(digits, k, exp + 1, negative, out);
}

}  // namespace

int FormatDouble(double d, char* out) noexcept {
  return FormatFloating(d, out);
}
int FormatSingle(float f, char* out) noexcept {
  return FormatFloating(f, out);
}

int FormatInteger(int64_t v, char* out) noexcept {
  return static_cast<int>(std::to_chars(out, out + kNumberTextMax, v).ptr - out);
}

}  // namespace vessa
