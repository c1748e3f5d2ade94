// Monitor power: the DPMS sequence through a test double, and a real Xvfb, which has no
// DPMS extension.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/automation/MonitorPower.h"
#include "tests/support/XvfbServer.h"

namespace vessa {
namespace {

class FakeDpms : public DpmsCalls {
 public:
  bool display = true, extension = true, capable = true, enableOk = true;
  std::vector<std::string> calls;

  bool Open(const std::string& name) override {
    calls.push_back("Open " + name);
    return display;
  }
  bool QueryExtension() override { return Log("QueryExtension", extension); }
  bool Capable() override { return Log("Capable", capable); }
  bool Enable() override { return Log("Enable", enableOk); }
  bool ForceOff() override { return Log("ForceOff", true); }
  void Close() override { calls.push_back("Close"); }

 private:
  bool Log(const char* name, bool result) {
    calls.push_back(name);
    return result;
  }
};

TEST(MonitorPowerTest, ForcesOffOnlyAfterCheckingAndEnablingDpms) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    void (*setup)(FakeDpms&);
    MonitorPowerResult result;
    V calls;
  } cases[] = {
      {"capable", [](FakeDpms&) {}, MonitorPowerResult::Off,
       V{"Open :7", "QueryExtension", "Capable", "Enable", "ForceOff", "Close"}},
      {"no display", [](FakeDpms& f) { f.display = false; }, MonitorPowerResult::NoDisplay, V{"Open :7"}},
      {"no extension", [](FakeDpms& f) { f.extension = false; }, MonitorPowerResult::NoExtension,
       V{"Open :7", "QueryExtension", "Close"}},
      {"not capable", [](FakeDpms& f) { f.capable = false; }, MonitorPowerResult::NotCapable,
       V{"Open :7", "QueryExtension", "Capable", "Close"}},
      {"enable fails", [](FakeDpms& f) { f.enableOk = false; }, MonitorPowerResult::Failed,
       V{"Open :7", "QueryExtension", "Capable", "Enable", "Close"}},
  };
  for (const Case& c : cases) {
    FakeDpms fake;
    c.setup(fake);
    EXPECT_EQ(MonitorPowerOff(fake, ":7"), c.result) << c.name;
    EXPECT_EQ(fake.calls, c.calls) << c.name;
  }
}

using Xvfb = test::XvfbServer;

TEST(MonitorPowerTest, RealXvfbHasNoDpmsExtension) {
  Xvfb server;
  if (server.Display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  X11DpmsCalls calls;
  EXPECT_EQ(MonitorPowerOff(calls, server.Display()), MonitorPowerResult::NoExtension);
}

TEST(MonitorPowerTest, MissingDisplayIsHarmless) {
  X11DpmsCalls calls;
  EXPECT_EQ(MonitorPowerOff(calls, ":65000"), MonitorPowerResult::NoDisplay);
}

}  // namespace
}  // namespace vessa
