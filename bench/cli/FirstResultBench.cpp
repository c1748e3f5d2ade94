// Time from writing the first link into a resolve that streams from a pipe to its
// first complete result (five lines), against the stand-in service on loopback.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/StandIn.h"

extern char** environ;

namespace {

void BM_FirstResultLine(benchmark::State& state) {
  vessa::standin::Service service;
  if (!service.Start()) {
    state.SkipWithError("cannot start the stand-in");
    return;
  }
  std::vector<std::string> words{VESSA_CLI,          "resolve", "--api-host",
                                 service.HostPort(), "--jobs",  std::to_string(state.range(0))};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) return state.SkipWithError("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid;
    // The clock starts before the process does: start-up counts.
    const auto start = std::chrono::steady_clock::now();
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    const char link[] = "vessademo1\n";
    if (write(in[1], link, sizeof link - 1) < 0) return state.SkipWithError("write");
    std::string text;
    char buffer[4096];
    while (std::count(text.begin(), text.end(), '\n') < 5) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, n);
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    close(in[1]);  // the end of input ends the program
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    if (std::count(text.begin(), text.end(), '\n') < 5) return state.SkipWithError("no result");
  }
  service.Stop();
}
BENCHMARK(BM_FirstResultLine)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
