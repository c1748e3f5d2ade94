// Children ended without waiting for them: the caller goes on at once, and the child ends
// on the signal, or is killed after the deadline when it ignores it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/os/ChildProcess.h"

namespace vessa {
namespace {

using namespace std::chrono_literals;

// Whether the process is gone (ended and reaped) within timeout.
bool GoneWithin(long id, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (::kill(static_cast<pid_t>(id), 0) == 0)
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    else
      std::this_thread::sleep_for(10ms);
  return true;
}

TEST(ChildProcessTest, EndChildLaterReturnsAtOnceAndTheChildStillEnds) {
  const std::string sh = FindProgram("sh");
  ASSERT_FALSE(sh.empty());
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      // Takes its time over its orderly end, as aria2 writing its session does.
      {"slow to end", "trap 'sleep 1; exit 0' TERM; while :; do sleep 0.05; done"},
      // Ignores the signal: the kill after the deadline ends it.
      {"deaf", "trap '' TERM; while :; do sleep 0.05; done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildStart child = StartChild(sh, {sh, "-c", c.script});
    ASSERT_NE(child.Id, 0) << child.Error;
    std::this_thread::sleep_for(100ms);  // the trap is set
    const auto start = std::chrono::steady_clock::now();
    EndChildLater(child.Id, 500ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_TRUE(GoneWithin(child.Id, 10s)) << "the child was not ended and reaped";
  }
}

}  // namespace
}  // namespace vessa
