// Runs vessa-cli as a child process with a given standard input and collects its
// standard output, standard error and exit status; or with pipes, fed while it runs.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vessa::test {

struct CliResult {
  int status = -1;  ///< the exit status, -1 when the program did not exit normally
  int signal = 0;   ///< the signal that ended the program, 0 when it exited
  std::string out, err;
};

inline std::string CliPath() {
  return std::string(VESSA_BINARY_DIR) + "/cli/vessa-cli";
}

inline std::string StandInPath() {
  return std::string(VESSA_BINARY_DIR) + "/tools/vessa-standin";
}

struct RunOptions {
  std::string Input;                ///< standard input
  std::vector<std::string> Env;     ///< set in the environment, "NAME=value"
  std::string Output;               ///< a file for standard output instead of a collected one
  std::size_t AddressLimitKiB = 0;  ///< when not 0, the program's address-space limit (ulimit -v)
  bool ClosedPipe = false;          ///< standard output a pipe whose reader is gone (instead of Output)
  bool IgnoreSigpipe = false;       ///< the program starts with SIGPIPE ignored, as some parents leave it
};

// The address and thread sanitizers reserve more address space than an address limit
// leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESSA_SHADOW_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VESSA_SHADOW_SANITIZER 1
#endif
#endif

inline std::string TempName(const std::string& what) {
  static std::atomic<int> serial{0};
  return ::testing::TempDir() + "vessa-" + what + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(serial++);
}

/// The words of a command line, held with the argv array that points into them.
struct CommandLineWords {
  CommandLineWords(const std::string& path, const std::vector<std::string>& args) : words{path} {
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
  std::vector<std::string> words;
  std::vector<char*> argv;
};

/// Runs a program; standard input, output and error go through files, so no pipe can
/// fill up.
inline CliResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
  const std::string base = TempName("cli");
  const std::string in = base + ".in", err = base + ".err";
  const std::string out = options.Output.empty() ? base + ".out" : options.Output;
  std::ofstream(in, std::ios::binary) << options.Input;

  // A limit or an ignored signal is set by the shell, which then becomes the program.
  const bool shell = options.AddressLimitKiB || options.IgnoreSigpipe;
  std::vector<std::string> words;
  if (shell)
    words = {"-c",
             std::string(options.IgnoreSigpipe ? "trap '' PIPE && " : "") + "ulimit -v \"$0\" && exec \"$@\"",
             options.AddressLimitKiB ? std::to_string(options.AddressLimitKiB) : "unlimited", path};
  words.insert(words.end(), args.begin(), args.end());
  CommandLineWords line(shell ? "/bin/sh" : path, words);
  std::vector<char*>& argv = line.argv;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  // A pipe whose read end is closed before the program starts: its first write fails.
  int pipeEnds[2] = {-1, -1};
  if (options.ClosedPipe && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
    ::close(pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  CliResult result;
  pid_t pid = 0;
  std::vector<std::string> envWords(options.Env);
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    const bool overridden =
        std::any_of(options.Env.begin(), options.Env.end(), [entry](const std::string& w) {
          return entry.substr(0, entry.find('=') + 1) == w.substr(0, w.find('=') + 1);
        });
    if (!overridden) envWords.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& w : envWords) envp.push_back(w.data());
  envp.push_back(nullptr);
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  auto slurp = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  if (options.Output.empty() && !options.ClosedPipe) {
    result.out = slurp(out);
    std::filesystem::remove(out);
  }
  result.err = slurp(err);
  for (const std::string& p : {in, err}) std::filesystem::remove(p);
  return result;
}

inline CliResult RunCli(const std::vector<std::string>& args, const std::string& input = {}) {
  return RunProgram(CliPath(), args, {input, {}, {}});
}
inline CliResult RunCli(std::initializer_list<std::string> args, const std::string& input = {}) {
  return RunCli(std::vector<std::string>(args), input);
}

/// vessa-cli with pipes on standard input and output, for tests that feed input while
/// the program runs; standard error goes to a file. The child is killed if still running
/// at the end.
class CliProcess {
 public:
  explicit CliProcess(const std::vector<std::string>& args) {
    m_err = TempName("cli-pipe") + ".err";
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    CommandLineWords line(CliPath(), args);
    std::vector<char*>& argv = line.argv;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      m_pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~CliProcess() {
    CloseInput();
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
    if (m_out >= 0) ::close(m_out);
    std::filesystem::remove(m_err);
  }

  void Write(const std::string& text) {
    if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "write";
  }
  /// Sends the program a signal (Ctrl+C: SIGINT).
  void Signal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
  }
  void CloseInput() {
    if (m_in >= 0) ::close(m_in);
    m_in = -1;
  }
  /// Output read so far, reading until it holds at least the given number of lines or
  /// the deadline passes (then what there is).
  const std::string& ReadLines(std::size_t lines, int deadlineMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (m_lines < lines) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(m_out, buffer, sizeof buffer);
      if (n <= 0) break;
      m_text.append(buffer, n);
      m_lines += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
    }
    return m_text;
  }
  /// Waits for the exit (after reading the rest of the output); its status, -1 when killed.
  int Wait() {
    if (m_pid <= 0) return m_status;
    ReadLines(SIZE_MAX);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = 0;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
  }
  std::string Errors() const {
    std::ifstream f(m_err, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  pid_t m_pid = 0;
  int m_in = -1, m_out = -1, m_status = -1;
  std::string m_err, m_text;
  std::size_t m_lines = 0;  // in m_text
};

}  // namespace vessa::test
