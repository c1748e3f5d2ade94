// Runs vessa-cli as a child process with a given standard input and collects its
// standard output, standard error and exit status.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vessa::test {

struct CliResult {
  int status = -1;  ///< the exit status, -1 when the program did not exit normally
  std::string out, err;
};

inline std::string CliPath() {
  return std::string(VESSA_BINARY_DIR) + "/cli/vessa-cli";
}

/// Standard input, output and error go through files, so no pipe can fill up.
inline CliResult RunCli(std::initializer_list<std::string> args, const std::string& input = {}) {
  static std::atomic<int> serial{0};
  const std::string base =
      ::testing::TempDir() + "vessa-cli-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  const std::string in = base + ".in", out = base + ".out", err = base + ".err";
  std::ofstream(in, std::ios::binary) << input;

  std::vector<std::string> words{CliPath()};
  words.insert(words.end(), args);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  CliResult result;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  auto slurp = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  result.out = slurp(out);
  result.err = slurp(err);
  for (const std::string& p : {in, out, err}) std::filesystem::remove(p);
  return result;
}

}  // namespace vessa::test
