// The running program: where it is, running another in its place, its standard streams.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vessa {

/// The absolute path of the running program's file; empty when the system does not say.
std::string RunningProgramPath();

/// Whether path names a file this process may run.
bool IsRunnable(const std::string& path);

/// Runs the program at path in place of this process with args (args[0] first, ended
/// by a null). Returns only when that fails, with the system's error number.
int RunInPlace(const std::string& path, char* const* args);

/// A number of the user this process runs as, for names of what each user keeps apart
/// (the user id; on Windows the session, which holds one user).
unsigned long CurrentUserNumber();

/// The number of this process (its process id).
unsigned long CurrentProcessNumber();

/// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);

/// Writes all of bytes to standard output, past its buffer, resuming when a signal
/// interrupts. 0, or the system's error number (EIO when nothing could be written).
int WriteStandardOutput(std::string_view bytes);

}  // namespace vessa
