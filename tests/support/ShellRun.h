// Test helper: a command line run through the shell, its status and its output.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace vessa::test {

struct ShellOutcome {
  int status = -1;  ///< the exit status; -1 when it did not exit normally
  std::string out;  ///< what the command wrote to the pipe (add 2>&1 for standard error)
};

inline ShellOutcome RunShell(const std::string& command) {
  ShellOutcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace vessa::test
