// Reading the inputs of the commands that resolve links.
#include "cli/LinkInput.h"

#include <cstdio>

namespace vessa::cli {

namespace {

// One byte of standard input without the stream's lock: only the input thread reads it.
int NextInputByte() {
#ifdef _WIN32
  return _getc_nolock(stdin);
#else
  return getc_unlocked(stdin);
#endif
}

}  // namespace

// Reads one line of standard input without its line break; false at the end of input.
// A line longer than kMaxLineBytes is read to its end and comes back empty, too long set.
bool ReadLine(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  int c;
  while ((c = NextInputByte()) != EOF && c != '\n') {
    if (line.size() < kMaxLineBytes)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (c == EOF && line.empty() && !tooLong) return false;
  if (tooLong) line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace vessa::cli
