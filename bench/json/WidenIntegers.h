// The corpus as every parser in these benchmarks gets it: integers outside the 32-bit
// range read as an overflow here, so they get ".0" appended.
#pragma once

#include <cstring>
#include <string>

namespace {

// Appends ".0" to integers outside the 32-bit range (outside strings).
std::string WidenLargeIntegers(const std::string& in) {
  std::string out;
  out.reserve(in.size() + in.size() / 16);
  for (size_t i = 0; i < in.size();) {
    const char c = in[i];
    if (c == '"') {
      const size_t start = i++;
      while (i < in.size() && in[i] != '"') i += in[i] == '\\' ? 2 : 1;
      out.append(in, start, ++i - start);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t start = i;
      while (i < in.size() && std::strchr("+-0123456789.eE", in[i]) && in[i] != '\0') ++i;
      const std::string token = in.substr(start, i - start);
      out += token;
      if (token.find_first_of(".eE") == std::string::npos &&
          (std::stod(token) > 2147483647.0 || std::stod(token) < -2147483648.0))
        out += ".0";
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace
