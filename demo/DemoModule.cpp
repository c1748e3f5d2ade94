// The demo module (vessa-demo.so): the demo service behind DemoTable.
#include "demo/DemoModule.h"

#include "demo/DemoService.h"

namespace {

using vessa::demo::DemoService;

// Hides a demo service behind an opaque pointer for callers that hold just the table: Start hands
// over ownership, HostPort reads through the pointer and Stop deletes it.
struct Running {
  DemoService Demo;
  std::string HostPort;
};

void* Start(const char* host, int port) {
  auto running = std::make_unique<Running>();
  if (!running->Demo.Start(host, port)) return nullptr;
  // Stored beside the service so that the pointer HostPort returns outlives the call.
  running->HostPort = running->Demo.HostPort();
  return running.release();
}

const char* HostPort(void* service) {
  return static_cast<Running*>(service)->HostPort.c_str();
}

void Stop(void* service) {
  delete static_cast<Running*>(service);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* vessa_demo_table() {
  static const vessa::demo::DemoTable table{vessa::demo::kDemoTableVersion, &Start, &HostPort, &Stop};
  return &table;
}
