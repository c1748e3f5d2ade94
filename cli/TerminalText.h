// Outside text made safe for a terminal, and checked writes to standard output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vessa::cli {

/// The UTF-8 text with every terminal control character shown as an escape: C0 codes
/// and DEL as \xHH (tab, line feed and carriage return too), C1 codes (U+0080 to
/// U+009F) as \u00HH, bidirectional controls (IsBidiControl) as \u20HH. Everything
/// else, malformed bytes included, stays as it is.
std::string VisibleText(std::string_view utf8);
std::string VisibleText(std::u16string_view text);

/// Writes the bytes to out; false when they could not all be written. A reader that went
/// away (EPIPE) ends the program through EndOnClosedPipe instead.
bool WriteAll(std::FILE* out, std::string_view bytes);

/// Flushes standard output; when that or an earlier write failed, says so on standard
/// error under the program's name and returns false. A closed pipe ends the program
/// through EndOnClosedPipe instead.
bool FlushStandardOutput(std::string_view program);

/// Ends the program as SIGPIPE ends a filter whose reader went away (`| head -1`):
/// killed by that signal, without a message, also where the signal was ignored (by the
/// parent, or by a library such as the stand-in's HTTP server). Should the signal not
/// end it, the program exits with status 0.
[[noreturn]] void EndOnClosedPipe();

}  // namespace vessa::cli
