// The running program: where it is, running another in its place, its standard streams.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vessa {

/// The characters that end a folder's name in a path.
#ifdef _WIN32
inline constexpr char kFolderSeparators[] = "/\\";
#else
inline constexpr char kFolderSeparators[] = "/";
#endif

/// The absolute path of the running program's file; empty when the system does not say.
std::string RunningProgramPath();

/// Whether path names a file this process may run.
bool IsRunnable(const std::string& path);

/// Runs the program at path in place of this process with args (args[0] first, ended
/// by a null). Returns only when that fails, with the system's error number. On Windows,
/// which cannot replace a process, the program runs as a child on the same standard
/// streams and this process ends with its exit status once it has ended.
int RunInPlace(const std::string& path, char* const* args);

/// Called first in main: argv becomes the arguments as UTF-8 and the standard streams
/// carry bytes unchanged. On Windows the arguments come from the wide command line, no
/// wildcard expanded, and the streams leave binary mode's CR LF alone; elsewhere nothing
/// changes.
void TakeProgramArguments(int& argc, char**& argv);

/// A number of the user this process runs as, for names of what each user keeps apart
/// (the user id; on Windows the session, which holds one user).
unsigned long CurrentUserNumber();

/// The number of this process (its process id).
unsigned long CurrentProcessNumber();

/// Whether a write to stream that failed with errno error failed because its reader
/// closed the pipe: EPIPE; on Windows, whose C runtime does not say so, any failed write
/// to a pipe.
bool FailedOnClosedPipe(std::FILE* stream, int error);

/// Ends the program as a write to a closed pipe does when nothing catches it: on Linux
/// killed by SIGPIPE (also where it is ignored or blocked), on Windows, which has no such
/// signal, with exit status 0, as where the signal does not end it. Writes nothing.
[[noreturn]] void EndAsByClosedPipe();

/// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);

/// Writes all of bytes to standard output, past its buffer, resuming when a signal
/// interrupts. 0, or the system's error number (EIO when nothing could be written).
int WriteStandardOutput(std::string_view bytes);

}  // namespace vessa
