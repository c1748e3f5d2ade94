// The tests' small file helpers: a file's bytes, writing bytes, a file's SHA1.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tests/support/ShellRun.h"

namespace vessa::test {

/// The bytes of the file at path; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// Writes text as the whole of the file at path.
inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// The SHA1 of the file at path in lower-case hex, as sha1sum gives it.
inline std::string Sha1Of(const std::filesystem::path& path) {
  std::string out = RunShell("sha1sum '" + path.string() + "'").out;
  return out.substr(0, out.find(' '));
}

}  // namespace vessa::test
